#pragma once
// The command layer behind mciSendCommandA: checks each command's flags and parameter block, routes
// it by device id, and keeps the open devices.

#include "DeviceFactory.h"
#include "mci.h"

#include <map>
#include <memory>

namespace mci {

/// Routes commands to the open devices; one per process, on the GUI thread.
class MciRouter {
public:
    /// The process's router.
    static MciRouter& instance();

    /// Closes every device and makes factory the one that opens from now on; ids start again at 1.
    void useFactory(std::unique_ptr<DeviceFactory> factory);
    /// Closes every open device without notifications (shutdown).
    void closeAll();
    /// The open device with this id, or null (tests look at real devices through it).
    MciDevice* device(MCIDEVICEID id) const;
    /// Runs one command (mciSendCommandA).
    MCIERROR send(MCIDEVICEID device, UINT message, DWORD_PTR flags, DWORD_PTR param);

private:
    MciRouter() = default;

    MCIERROR run(MciDevice* device, CommandRecord& record, DWORD_PTR flags, DWORD_PTR param);
    MCIERROR open(CommandRecord& record, DWORD_PTR flags, MCI_OPEN_PARMSA& block);
    void close(MciDevice& device);

    std::unique_ptr<DeviceFactory> m_factory;
    std::map<MCIDEVICEID, std::unique_ptr<MciDevice>> m_devices;
    MCIDEVICEID m_nextId = 1;
};

} // namespace mci
