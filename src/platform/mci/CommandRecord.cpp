/*
 * Turns a command and its parameter block into plain values, and those values into one line of
 * text. Sent takes the arguments, readBlock then picks fields out of the block according to the
 * message, and Describe prints them with names from the tables below. The answer (returned, result
 * and, for MCI_WHERE, rect) is not filled in here, so it has to be set before Describe can show
 * it.
 */
#include "CommandRecord.h"

#include <array>
#include <cstdio>
#include <vector>

namespace mci {

namespace {

struct Named {
    DWORD value;
    const char* name;
};

constexpr std::array<Named, 9> kCommands = {{
    {MCI_OPEN, "OPEN"}, {MCI_CLOSE, "CLOSE"}, {MCI_PLAY, "PLAY"}, {MCI_PAUSE, "PAUSE"},
    {MCI_STATUS, "STATUS"}, {MCI_WHERE, "WHERE"}, {MCI_PUT, "PUT"}, {MCI_WINDOW, "WINDOW"},
    {MCI_GETDEVCAPS, "GETDEVCAPS"},
}};

constexpr std::array<Named, 15> kErrors = {{
    {MCIERR_INVALID_DEVICE_ID, "INVALID_DEVICE_ID"},
    {MCIERR_UNRECOGNIZED_KEYWORD, "UNRECOGNIZED_KEYWORD"},
    {MCIERR_UNRECOGNIZED_COMMAND, "UNRECOGNIZED_COMMAND"},
    {MCIERR_HARDWARE, "HARDWARE"},
    {MCIERR_OUT_OF_MEMORY, "OUT_OF_MEMORY"},
    {MCIERR_MISSING_PARAMETER, "MISSING_PARAMETER"},
    {MCIERR_UNSUPPORTED_FUNCTION, "UNSUPPORTED_FUNCTION"},
    {MCIERR_FILE_NOT_FOUND, "FILE_NOT_FOUND"},
    {MCIERR_DEVICE_NOT_READY, "DEVICE_NOT_READY"},
    {MCIERR_INTERNAL, "INTERNAL"},
    {MCIERR_INVALID_FILE, "INVALID_FILE"},
    {MCIERR_NULL_PARAMETER_BLOCK, "NULL_PARAMETER_BLOCK"},
    {MCIERR_FILENAME_REQUIRED, "FILENAME_REQUIRED"},
    {MCIERR_NO_WINDOW, "NO_WINDOW"},
    {MCIERR_FILE_READ, "FILE_READ"},
}};

constexpr std::array<Named, 3> kStatusItems = {{
    {MCI_STATUS_LENGTH, "LENGTH"}, {MCI_STATUS_POSITION, "POSITION"}, {MCI_STATUS_MODE, "MODE"},
}};

// The same bit means different things for different commands.
std::vector<Named> FlagNames(UINT message)
{
    // These four are tried for every command; the switch adds those that depend on the message.
    // The order of the list is the order of the names in the printed text.
    std::vector<Named> names = {{MCI_NOTIFY, "NOTIFY"}, {MCI_WAIT, "WAIT"}, {MCI_FROM, "FROM"}, {MCI_TO, "TO"}};
    switch (message) {
    case MCI_OPEN:
        names.insert(names.end(), {{MCI_OPEN_SHAREABLE, "OPEN_SHAREABLE"}, {MCI_OPEN_ELEMENT, "OPEN_ELEMENT"},
                                      {MCI_OPEN_ALIAS, "OPEN_ALIAS"}, {MCI_OPEN_TYPE, "OPEN_TYPE"}});
        break;
    case MCI_STATUS:
        names.push_back({MCI_STATUS_ITEM, "STATUS_ITEM"});
        break;
    case MCI_GETDEVCAPS:
        names.push_back({MCI_GETDEVCAPS_ITEM, "GETDEVCAPS_ITEM"});
        break;
    case MCI_WHERE:
        names.insert(names.end(), {{MCI_DGV_WHERE_SOURCE, "DGV_WHERE_SOURCE"},
                                      {MCI_DGV_WHERE_DESTINATION, "DGV_WHERE_DESTINATION"}});
        break;
    case MCI_PUT:
        names.insert(names.end(), {{MCI_DGV_RECT, "DGV_RECT"}, {MCI_DGV_PUT_SOURCE, "DGV_PUT_SOURCE"},
                                      {MCI_DGV_PUT_DESTINATION, "DGV_PUT_DESTINATION"}});
        break;
    case MCI_WINDOW:
        names.push_back({MCI_DGV_WINDOW_HWND, "DGV_WINDOW_HWND"});
        break;
    default:
        break;
    }
    return names;
}

// Searches in table order and gives null for an unknown value, so each caller chooses its own
// fallback number format.
template <std::size_t N>
const char* Find(const std::array<Named, N>& table, DWORD value)
{
    for (const auto& entry : table)
        if (entry.value == value)
            return entry.name;
    return nullptr;
}

std::string Hex(DWORD_PTR value)
{
    // Room enough for "0x", the 16 digits of a 64-bit value and the terminator.
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "0x%llx", static_cast<unsigned long long>(value));
    return buffer;
}

// Joins the names of the set bits with "|" and appends unnamed bits as one hex number. MCI_WAIT
// with MCI_STATUS_ITEM gives "WAIT|STATUS_ITEM" for MCI_STATUS; for MCI_PLAY the second bit has no
// name and follows "WAIT|" in hex.
std::string Flags(UINT message, DWORD_PTR flags)
{
    if (flags == 0)
        return "0";
    std::string text;
    for (const auto& [bit, name] : FlagNames(message)) {
        if (flags & bit) {
            text += text.empty() ? "" : "|";
            text += name;
            // What is named is cleared, so that only unknown bits remain after the loop. The cast
            // comes before the complement to keep the upper bits where DWORD_PTR is wider than
            // DWORD.
            flags &= ~static_cast<DWORD_PTR>(bit);
        }
    }
    if (flags != 0) {
        if (!text.empty())
            text += '|';
        text += Hex(flags);
    }
    return text;
}

std::string Rect(const RECT& r)
{
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + ","
        + std::to_string(r.bottom);
}

} // namespace

std::string CommandName(UINT message)
{
    const char* name = Find(kCommands, message);
    return name ? name : Hex(message);
}

std::string ErrorName(MCIERROR error)
{
    const char* name = Find(kErrors, error);
    return name ? name : std::to_string(error);
}

CommandRecord CommandRecord::Sent(MCIDEVICEID device, UINT message, DWORD_PTR flags, DWORD_PTR param)
{
    CommandRecord record;
    record.device = device;
    record.message = message;
    record.flags = flags;
    record.nullBlock = param == 0;
    return record;
}

// Needs message set first, as it decides which structure param is cast to, and a param that is not
// 0: nothing here checks nullBlock before reading through the pointer.
void CommandRecord::readBlock(DWORD_PTR param)
{
    callback = reinterpret_cast<const MCI_GENERIC_PARMS*>(param)->dwCallback;
    switch (message) {
    case MCI_OPEN: {
        const char* name = reinterpret_cast<const MCI_OPEN_PARMSA*>(param)->lpstrElementName;
        // A std::string must not be built from a null pointer; a missing name becomes the empty
        // string and prints as "".
        element = name ? name : "";
        break;
    }
    case MCI_STATUS:
        item = reinterpret_cast<const MCI_STATUS_PARMS*>(param)->dwItem;
        break;
    case MCI_GETDEVCAPS:
        item = reinterpret_cast<const MCI_GETDEVCAPS_PARMS*>(param)->dwItem;
        break;
    case MCI_PUT:
        rect = reinterpret_cast<const MCI_DGV_RECT_PARMS*>(param)->rc;
        break;
    case MCI_WINDOW:
        window = reinterpret_cast<const MCI_DGV_WINDOW_PARMSA*>(param)->hWnd;
        break;
    // MCI_WHERE ends up here as well, because its rectangle is an answer and not something sent.
    default:
        break;
    }
}

// Builds device, command and flags, then the arguments, then the outcome. Device 1 asked for its
// length and answering 5000 gives "1 STATUS STATUS_ITEM LENGTH -> 5000"; had it failed with
// MCIERR_HARDWARE, the end would be "LENGTH !HARDWARE".
std::string CommandRecord::Describe() const
{
    std::string text = std::to_string(device) + " " + CommandName(message) + " " + Flags(message, flags);
    // Without a block there are no arguments to print, so the line ends with the result at once.
    if (nullBlock)
        return text + " null !" + ErrorName(result);
    if (flags & MCI_NOTIFY)
        text += " callback " + std::to_string(callback);
    // Kept apart from text until the result is known: a failed command shows its error in place of
    // an answer. Commands that leave it empty get no arrow.
    std::string answer;
    switch (message) {
    case MCI_OPEN:
        text += " \"" + element + "\"";
        answer = std::to_string(returned);
        break;
    case MCI_STATUS:
    case MCI_GETDEVCAPS: {
        const char* name = message == MCI_STATUS ? Find(kStatusItems, item)
                                                 : (item == MCI_GETDEVCAPS_HAS_VIDEO ? "HAS_VIDEO" : nullptr);
        text += " ";
        text += name ? name : Hex(item);
        answer = std::to_string(returned);
        break;
    }
    case MCI_WHERE:
        answer = Rect(rect);
        break;
    case MCI_PUT:
        text += ' ';
        text += Rect(rect);
        break;
    case MCI_WINDOW:
        text += ' ';
        text += std::to_string(window);
        break;
    default:
        break;
    }
    if (result != MMSYSERR_NOERROR)
        return text + " !" + ErrorName(result);
    if (!answer.empty())
        text += " -> " + answer;
    return text;
}

} // namespace mci
