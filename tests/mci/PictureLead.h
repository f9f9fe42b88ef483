#pragma once
// How far a second handle's picture runs ahead of the sound, for the tests of both picture outputs.

#include "MciCalls.h"

#include "mci/MpvProbe.h"

#include <chrono>

namespace mcitest {

/// The picture's lead over the sound, ms: the mean of samples over 300 ms, as the picture's position
/// moves a frame at a time; 0 without a sample.
inline double PictureLead(const mci::MpvDeviceProbe& device)
{
    double sum = 0;
    int samples = 0;
    const auto from = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - from < std::chrono::milliseconds(300)) {
        const double sound = device.soundPosition(), picture = device.secondPicturePosition();
        if (sound >= 0 && picture >= 0) {
            sum += (picture - sound) * 1000;
            ++samples;
        }
        RunFor(3);
    }
    return samples ? sum / samples : 0.0;
}

} // namespace mcitest
