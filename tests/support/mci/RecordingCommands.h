#pragma once
// The commands as tests see them: each one recorded as sent and answered, then run by a router of
// its own.

#include "mci/MciCommands.h"
#include "mci/MciRouter.h"

#include <memory>

namespace mci {

class RecordingDevices;

/// Runs each command with router and records it, with what its block carried and answered, to devices.
class RecordingCommands : public MciCommands {
public:
    RecordingCommands(RecordingDevices& devices, std::unique_ptr<MciRouter> router);

    MCIERROR send(MCIDEVICEID device, UINT message, DWORD_PTR flags, DWORD_PTR param) override;
    void closeAll() override { m_router->closeAll(); }

private:
    RecordingDevices& m_devices;
    std::unique_ptr<MciRouter> m_router;
};

} // namespace mci
