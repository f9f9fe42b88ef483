/*
 * Takes MCI commands through send(), which copies the parameter block into a record, finds the
 * device by id, checks the flags against a table and passes the command to run(). Open and close
 * change the map that owns the devices; the other commands act on a device found there. The
 * parameter block carries answers as well as input: a successful open writes the new id into it,
 * and the status, capability and where queries write their results. The outcome goes to the media
 * log and back to the caller as an error code.
 */
#include "MciRouter.h"

#include "MediaLog.h"

#include <exception>

namespace mci {

namespace {

// Flags each command takes; other known flags are refused as unsupported, unknown ones as unrecognised.
struct FlagRule {
    UINT message;
    DWORD_PTR supported;
    DWORD_PTR unsupported;
    DWORD_PTR required;
};

constexpr DWORD_PTR kCommon = MCI_NOTIFY | MCI_WAIT;

// A message without a row is refused by CheckFlags() before run() sees it, so a new case in run()
// needs a row here too.
constexpr FlagRule kRules[] = {
    {MCI_OPEN, kCommon | MCI_OPEN_ELEMENT, MCI_OPEN_TYPE | MCI_OPEN_SHAREABLE | MCI_OPEN_ALIAS, MCI_OPEN_ELEMENT},
    {MCI_CLOSE, kCommon, 0, 0},
    // A waiting play would block the GUI thread until the end of the medium.
    {MCI_PLAY, MCI_NOTIFY, MCI_WAIT | MCI_FROM | MCI_TO, 0},
    {MCI_PAUSE, kCommon, 0, 0},
    {MCI_STATUS, kCommon | MCI_STATUS_ITEM, 0, MCI_STATUS_ITEM},
    {MCI_WHERE, kCommon | MCI_DGV_WHERE_DESTINATION, MCI_DGV_WHERE_SOURCE, MCI_DGV_WHERE_DESTINATION},
    {MCI_PUT, kCommon | MCI_DGV_RECT | MCI_DGV_PUT_DESTINATION, MCI_DGV_PUT_SOURCE,
        MCI_DGV_RECT | MCI_DGV_PUT_DESTINATION},
    {MCI_WINDOW, kCommon | MCI_DGV_WINDOW_HWND, 0, MCI_DGV_WINDOW_HWND},
    {MCI_GETDEVCAPS, kCommon | MCI_GETDEVCAPS_ITEM, 0, MCI_GETDEVCAPS_ITEM},
};

const FlagRule* RuleFor(UINT message)
{
    for (const auto& rule : kRules)
        if (rule.message == message)
            return &rule;
    return nullptr;
}

// The order of the tests decides which error is reported when several apply: an unknown bit first,
// then an unsupported one, then a missing one. MCI_PLAY with MCI_WAIT gives
// MCIERR_UNSUPPORTED_FUNCTION; MCI_PUT with MCI_DGV_PUT_DESTINATION but without MCI_DGV_RECT
// passes the first two tests and gives MCIERR_MISSING_PARAMETER.
MCIERROR CheckFlags(UINT message, DWORD_PTR flags)
{
    const FlagRule* rule = RuleFor(message);
    if (!rule)
        return MCIERR_UNRECOGNIZED_COMMAND;
    if (flags & ~(rule->supported | rule->unsupported))
        return MCIERR_UNRECOGNIZED_KEYWORD;
    if (flags & rule->unsupported)
        return MCIERR_UNSUPPORTED_FUNCTION;
    if ((flags & rule->required) != rule->required)
        return MCIERR_MISSING_PARAMETER;
    return MMSYSERR_NOERROR;
}

// Nothing in param tells its type: the caller must have ruled out zero and picked Block to match
// the message.
template <typename Block>
Block& BlockAt(DWORD_PTR param)
{
    return *reinterpret_cast<Block*>(param);
}

} // namespace

MciRouter::MciRouter(std::unique_ptr<DeviceFactory> factory)
    : m_factory(std::move(factory))
{
}

MciRouter::~MciRouter()
{
    closeAll();
}

void MciRouter::closeAll()
{
    // Devices may refer to the factory; they go first.
    while (!m_devices.empty())
        m_devices.erase(m_devices.begin());
}

MCIERROR MciRouter::send(MCIDEVICEID device, UINT message, DWORD_PTR flags, DWORD_PTR param)
{
    CommandRecord record = CommandRecord::Sent(device, message, flags, param);
    MCIERROR result = MMSYSERR_NOERROR;
    try {
        if (param != 0)
            record.readBlock(param); // before anything can fail
        MciDevice* target = nullptr;
        // An open has no device yet, so the id passed with it is ignored and target stays null;
        // run() does not touch its device for that message.
        if (message != MCI_OPEN) {
            const auto it = m_devices.find(device);
            target = it == m_devices.end() ? nullptr : it->second.get();
        }
        // An unknown id is reported ahead of a null block, and both ahead of wrong flags.
        if (message != MCI_OPEN && !target) {
            result = MCIERR_INVALID_DEVICE_ID;
        } else if (param == 0) {
            result = MCIERR_NULL_PARAMETER_BLOCK;
        } else {
            result = CheckFlags(message, flags);
            if (result == MMSYSERR_NOERROR)
                result = run(target, record, flags, param);
        }
    } catch (const std::exception&) {
        // A standard exception from a device or the factory ends here as an error code, since the
        // caller expects only an MCIERROR.
        result = MCIERR_INTERNAL;
    }
    record.result = result;
    qCDebug(lcMedia, "%s", record.Describe().c_str());
    return result;
}

MCIERROR MciRouter::run(MciDevice* device, CommandRecord& record, DWORD_PTR flags, DWORD_PTR param)
{
    MCIERROR result = MMSYSERR_NOERROR;
    switch (record.message) {
    case MCI_OPEN:
        return open(record, flags, BlockAt<MCI_OPEN_PARMSA>(param));
    case MCI_CLOSE: {
        // Read before close(), which destroys the device; the notification still has to name it.
        const MCIDEVICEID id = device->id();
        close(*device);
        if (flags & MCI_NOTIFY)
            PostNotify(record.callback, MCI_NOTIFY_SUCCESSFUL, id);
        return MMSYSERR_NOERROR;
    }
    case MCI_PLAY:
        device->supersedePending();
        // The callback is registered before play() starts, so that it is in place whenever the end
        // comes; a play that fails takes it back below.
        if (flags & MCI_NOTIFY)
            device->expectEnd(record.callback);
        result = device->play();
        if (result != MMSYSERR_NOERROR)
            device->dropPending();
        return result; // its notification comes when the play ends
    case MCI_PAUSE:
        device->abortPending();
        result = device->pause();
        break;
    case MCI_STATUS:
    case MCI_GETDEVCAPS:
    case MCI_WHERE:
        result = answer(*device, record, param);
        if (result == MCIERR_UNSUPPORTED_FUNCTION)
            return result;
        break;
    case MCI_PUT:
        result = device->putDestination(record.rect);
        break;
    case MCI_WINDOW:
        result = device->setWindow(record.window);
        break;
    default:
        return MCIERR_UNRECOGNIZED_COMMAND;
    }
    // Commands that finish at once notify here. A failed one posts nothing: its return value is
    // the whole answer.
    if (result == MMSYSERR_NOERROR && (flags & MCI_NOTIFY))
        PostNotify(record.callback, MCI_NOTIFY_SUCCESSFUL, device->id());
    return result;
}

// An item that is not handled leaves dwReturn as the caller set it. Each answer is also copied
// into the record, which send() logs afterwards.
MCIERROR MciRouter::answer(const MciDevice& device, CommandRecord& record, DWORD_PTR param)
{
    switch (record.message) {
    case MCI_STATUS: {
        auto& block = BlockAt<MCI_STATUS_PARMS>(param);
        switch (block.dwItem) {
        case MCI_STATUS_MODE:
            block.dwReturn = static_cast<DWORD>(device.mode());
            break;
        case MCI_STATUS_POSITION:
            block.dwReturn = device.position();
            break;
        case MCI_STATUS_LENGTH:
            block.dwReturn = device.length();
            break;
        default:
            return MCIERR_UNSUPPORTED_FUNCTION;
        }
        record.returned = block.dwReturn;
        return MMSYSERR_NOERROR;
    }
    case MCI_GETDEVCAPS: {
        auto& block = BlockAt<MCI_GETDEVCAPS_PARMS>(param);
        if (block.dwItem != MCI_GETDEVCAPS_HAS_VIDEO)
            return MCIERR_UNSUPPORTED_FUNCTION;
        block.dwReturn = device.hasVideo() ? 1 : 0;
        record.returned = block.dwReturn;
        return MMSYSERR_NOERROR;
    }
    default: { // MCI_WHERE
        auto& block = BlockAt<MCI_DGV_RECT_PARMS>(param);
        block.rc = device.destination();
        record.rect = block.rc;
        return MMSYSERR_NOERROR;
    }
    }
}

MCIERROR MciRouter::open(CommandRecord& record, DWORD_PTR flags, MCI_OPEN_PARMSA& block)
{
    if (!m_factory)
        return MCIERR_HARDWARE;
    std::unique_ptr<MciDevice> device = m_factory->create(record.element);
    const MCIERROR result = device->open(record.element);
    if (result != MMSYSERR_NOERROR)
        return result;
    // An id is used up only by a successful open: if the first file is refused, its device is
    // destroyed on return and the next success still gets 1. Closing does not give an id back.
    const MCIDEVICEID id = m_nextId++;
    device->setId(id);
    m_devices.emplace(id, std::move(device));
    block.wDeviceID = id;
    record.returned = id;
    if (flags & MCI_NOTIFY)
        PostNotify(record.callback, MCI_NOTIFY_SUCCESSFUL, id);
    return MMSYSERR_NOERROR;
}

// The map owns the device, so the reference is dead once erase() returns; callers must take what
// they need from it first.
void MciRouter::close(MciDevice& device)
{
    device.abortPending();
    m_devices.erase(device.id());
}

} // namespace mci
