#pragma once
// The factory of libmpv devices.

#include "DeviceFactory.h"

namespace mci {

/// Makes libmpv devices.
class MpvDevices : public DeviceFactory {
public:
    MpvDevices();
    std::unique_ptr<MciDevice> create(const std::string& element) override;
};

} // namespace mci
