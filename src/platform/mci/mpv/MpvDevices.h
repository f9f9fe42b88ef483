#pragma once
// The factory of libmpv devices, each handle's picture shown through the picture outputs it is given.

#include "mci/DeviceFactory.h"
#include "mci/mpv/MpvHandOver.h"
#include "mci/mpv/MpvHandle.h"
#include "mci/mpv/PictureOutput.h"

#include <memory>

namespace mci {

/// Makes libmpv devices; a device opened right after another closed takes over its player.
class MpvDevices : public DeviceFactory {
public:
    /// outputs: the session's picture output, which also names the video output every handle starts with.
    explicit MpvDevices(std::shared_ptr<PictureOutputs> outputs);
    /// Releases a player that a closed device left.
    ~MpvDevices() override;
    std::unique_ptr<MciDevice> create(const std::string& element) override;

private:
    std::shared_ptr<PictureOutputs> m_outputs;
    MpvOptions m_options;
    std::shared_ptr<MpvHandOver> m_handOver;
};

} // namespace mci
