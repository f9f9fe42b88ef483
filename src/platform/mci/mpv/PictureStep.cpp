#include "mci/mpv/PictureStep.h"

#include "mci/MediaLog.h"

#include <cmath>

namespace mci {

namespace {

constexpr int kSettleFrames = 30; // what the lead is once in step: its mean over this many frames
constexpr double kSmoothing = 1.0 / 8;
constexpr double kFrameMs = 34; // a drift of less is not seen
constexpr double kNudge = 0.02;

} // namespace

double PictureStep::frame(double lead)
{
    m_lead = m_frames == 0 ? lead : m_lead + (lead - m_lead) * (m_frames < kSettleFrames ? 1.0 / (m_frames + 1) : kSmoothing);
    if (++m_frames == kSettleFrames)
        m_base = m_lead;
    if (m_frames <= kSettleFrames)
        return m_speed;
    const double drift = m_lead - m_base;
    if (m_speed == 1.0 && std::abs(drift) > kFrameMs) {
        const double speed = drift > 0 ? 1.0 - kNudge : 1.0 + kNudge;
        qCDebug(lcMedia, "the picture drifted %.0f ms from the sound; played at %.2f until it is back", drift, speed);
        return speed;
    }
    if (m_speed != 1.0 && (m_speed < 1.0 ? drift <= 0 : drift >= 0))
        return 1.0;
    return m_speed;
}

} // namespace mci
