#pragma once
// What runs the commands sent through mciSendCommandA: chosen once at start with the devices (or
// by a test), like the devices behind it.

#include "mci.h"

#include <memory>

namespace mci {

/// Runs every command exactly as sent (so that a recording one can see each argument and answer).
class MciCommands {
public:
    virtual ~MciCommands() = default;

    /// Runs one command (mciSendCommandA).
    virtual MCIERROR send(MCIDEVICEID device, UINT message, DWORD_PTR flags, DWORD_PTR param) = 0;
    /// Closes every open device without notifications (shutdown).
    virtual void closeAll() = 0;
};

/// Makes commands the one that runs the commands from now on; the one before goes, and with it
/// every device it had open.
void UseMciCommands(std::unique_ptr<MciCommands> commands);

/// The one in use: until the first choice, a router without devices (every open fails).
MciCommands& CurrentMciCommands();

} // namespace mci
