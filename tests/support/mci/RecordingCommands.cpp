/*
 * Records each command around its run: send notes the request, lets the router run it, adds the
 * answer and hands the finished record to RecordingDevices. Commands that fail are recorded too,
 * with their error as the result.
 */
#include "mci/RecordingCommands.h"

#include "mci/CommandRecord.h"
#include "mci/RecordingDevices.h"

namespace mci {

namespace {

// What a command that succeeded answered in its block.
void ReadAnswer(CommandRecord& record, DWORD_PTR param)
{
    // After an error the block holds no answer worth reading, and param 0 means that there is no
    // block at all.
    if (record.result != MMSYSERR_NOERROR || param == 0)
        return;
    switch (record.message) {
    case MCI_OPEN:
        record.returned = reinterpret_cast<const MCI_OPEN_PARMSA*>(param)->wDeviceID;
        break;
    case MCI_STATUS:
        record.returned = reinterpret_cast<const MCI_STATUS_PARMS*>(param)->dwReturn;
        break;
    case MCI_GETDEVCAPS:
        record.returned = reinterpret_cast<const MCI_GETDEVCAPS_PARMS*>(param)->dwReturn;
        break;
    case MCI_WHERE:
        record.rect = reinterpret_cast<const MCI_DGV_RECT_PARMS*>(param)->rc;
        break;
    default:
        break;
    }
}

} // namespace

RecordingCommands::RecordingCommands(RecordingDevices& devices, std::unique_ptr<MciRouter> router)
    : m_devices(devices)
    , m_router(std::move(router))
{
}

MCIERROR RecordingCommands::send(MCIDEVICEID device, UINT message, DWORD_PTR flags, DWORD_PTR param)
{
    CommandRecord record = CommandRecord::Sent(device, message, flags, param);
    // Read before the run, because the answer comes back in the same block, as dwReturn does for
    // MCI_STATUS.
    if (param != 0)
        record.readBlock(param);
    record.result = m_router->send(device, message, flags, param);
    ReadAnswer(record, param);
    m_devices.record(record);
    return record.result;
}

} // namespace mci
