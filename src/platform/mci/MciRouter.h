#pragma once
// The command layer behind mciSendCommandA: checks each command's flags and parameter block, routes
// it by device id, and keeps the open devices.

#include "CommandRecord.h"
#include "DeviceFactory.h"
#include "MciCommands.h"
#include "mci.h"

#include <map>
#include <memory>

namespace mci {

/// Routes commands to the open devices, which its factory makes; on the GUI thread. Ids start at 1.
class MciRouter : public MciCommands {
public:
    /// factory: what opens the devices (null: nothing, every open fails).
    explicit MciRouter(std::unique_ptr<DeviceFactory> factory);
    /// Closes every device first: devices may refer to the factory.
    ~MciRouter() override;

    void closeAll() override;
    MCIERROR send(MCIDEVICEID device, UINT message, DWORD_PTR flags, DWORD_PTR param) override;

private:
    MCIERROR run(MciDevice* device, CommandRecord& record, DWORD_PTR flags, DWORD_PTR param);
    /// Status, device capabilities and where: what the device answers, into the block.
    static MCIERROR answer(const MciDevice& device, CommandRecord& record, DWORD_PTR param);
    MCIERROR open(CommandRecord& record, DWORD_PTR flags, MCI_OPEN_PARMSA& block);
    void close(MciDevice& device);

    std::unique_ptr<DeviceFactory> m_factory;
    std::map<MCIDEVICEID, std::unique_ptr<MciDevice>> m_devices;
    MCIDEVICEID m_nextId = 1;
};

} // namespace mci
