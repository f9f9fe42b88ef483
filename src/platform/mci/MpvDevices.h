#pragma once
// The factory of libmpv devices. The video output is chosen once, from what the display offers:
// vo=gpu (gpu-context=x11egl, hardware decoding) when a GPU drives it (a DRI render node and the
// DRI3 extension), vo=x11 otherwise; on Mesa's software GL (Xvfb, say) vo=x11 costs a fraction of
// vo=gpu. The choice goes to the loopwall.media log.

#include "DeviceFactory.h"
#include "MpvHandOver.h"
#include "MpvHandle.h"

#include <memory>

namespace mci {

/// Makes libmpv devices; a device opened right after another closed takes over its player.
class MpvDevices : public DeviceFactory {
public:
    MpvDevices();
    /// Releases a player that a closed device left.
    ~MpvDevices() override;
    std::unique_ptr<MciDevice> create(const std::string& element) override;

    /// The options every handle starts with (without its window).
    const MpvOptions& options() const { return m_options; }

private:
    MpvOptions m_options;
    std::shared_ptr<MpvHandOver> m_handOver;
};

} // namespace mci
