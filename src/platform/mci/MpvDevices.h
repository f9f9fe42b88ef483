#pragma once
// The factory of libmpv devices. The picture output, and with it the video output, is chosen once
// when the factory is made, from what the session offers; the choice goes to the loopwall.media log.

#include "DeviceFactory.h"
#include "MpvHandOver.h"
#include "MpvHandle.h"
#include "PictureOutput.h"

#include <memory>

namespace mci {

/// Makes libmpv devices; a device opened right after another closed takes over its player.
class MpvDevices : public DeviceFactory {
public:
    MpvDevices();
    /// Releases a player that a closed device left.
    ~MpvDevices() override;
    std::unique_ptr<MciDevice> create(const std::string& element) override;

    /// The options every handle starts with (without its picture output's own).
    const MpvOptions& options() const { return m_options; }

private:
    std::shared_ptr<PictureOutputs> m_outputs;
    MpvOptions m_options;
    std::shared_ptr<MpvHandOver> m_handOver;
};

} // namespace mci
