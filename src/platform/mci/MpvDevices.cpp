#include "MpvDevices.h"

namespace mci {

namespace {

// FIXME: placeholder until the libmpv device lands: every open fails with a device error.
class UnavailableDevice : public MciDevice {
public:
    MCIERROR open(const std::string&) override { return MCIERR_HARDWARE; }
    MCIERROR play() override { return MCIERR_HARDWARE; }
    MCIERROR pause() override { return MCIERR_HARDWARE; }
    DeviceMode mode() const override { return DeviceMode::NotReady; }
    DWORD position() const override { return 0; }
    DWORD length() const override { return 0; }
    bool hasVideo() const override { return false; }
    RECT destination() const override { return {}; }
    MCIERROR putDestination(const RECT&) override { return MCIERR_HARDWARE; }
    MCIERROR setWindow(HWND) override { return MCIERR_HARDWARE; }
};

} // namespace

MpvDevices::MpvDevices() = default;

std::unique_ptr<MciDevice> MpvDevices::create(const std::string&)
{
    return std::make_unique<UnavailableDevice>();
}

} // namespace mci
