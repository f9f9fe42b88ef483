#pragma once
// The seam between the command layer and the devices: one factory is chosen at start (or by a test).

#include "MciDevice.h"

#include <memory>
#include <string>

namespace mci {

/// Makes devices for elements.
class DeviceFactory {
public:
    virtual ~DeviceFactory() = default;

    /// A new, not yet opened device for the element.
    virtual std::unique_ptr<MciDevice> create(const std::string& element) = 0;
};

} // namespace mci
