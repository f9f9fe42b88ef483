#pragma once
// One command as sent through mciSendCommandA: the values of its parameter block and its answer.

#include "mci.h"

#include <string>

namespace mci {

/// A command with the parameter-block values that matter here; unused fields stay zero.
struct CommandRecord {
    MCIDEVICEID device = 0;
    UINT message = 0;
    DWORD_PTR flags = 0;
    bool nullBlock = false;   // the parameter block was missing
    DWORD_PTR callback = 0;   // dwCallback
    std::string element;      // MCI_OPEN: lpstrElementName
    RECT rect;                // MCI_PUT: the rectangle sent; MCI_WHERE: the rectangle answered
    HWND window = 0;          // MCI_WINDOW: hWnd
    DWORD item = 0;           // MCI_STATUS, MCI_GETDEVCAPS: dwItem
    DWORD_PTR returned = 0;   // MCI_OPEN: the new device id; MCI_STATUS, MCI_GETDEVCAPS: dwReturn
    MCIERROR result = MMSYSERR_NOERROR;

    /// A command as sent: its device, message and flags, and whether its parameter block (param)
    /// is missing; what the block carries is read by readBlock.
    static CommandRecord Sent(MCIDEVICEID device, UINT message, DWORD_PTR flags, DWORD_PTR param);
    /// Reads what the parameter block at param carries into the command (which block: message).
    void readBlock(DWORD_PTR param);
    /// A short line for test expectations, e.g. "1 PUT DGV_RECT|DGV_PUT_DESTINATION 0,-14,800,600".
    std::string Describe() const;

    bool operator==(const CommandRecord&) const = default;
};

/// The name of a command ("OPEN", "PLAY", ...) or its number in hex.
std::string CommandName(UINT message);

/// The name of an error code ("FILE_NOT_FOUND", ...) or its number.
std::string ErrorName(MCIERROR error);

} // namespace mci
