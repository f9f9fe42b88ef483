#pragma once
// The factory of libmpv devices.

#include "DeviceFactory.h"
#include "MpvHandle.h"

namespace mci {

/// Makes libmpv devices; the video output is chosen once, when the factory is made.
class MpvDevices : public DeviceFactory {
public:
    MpvDevices();
    std::unique_ptr<MciDevice> create(const std::string& element) override;

    /// The options every handle starts with (without its window).
    const MpvOptions& options() const { return m_options; }

private:
    MpvOptions m_options;
};

} // namespace mci
