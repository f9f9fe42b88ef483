#pragma once
// The media layer's log category, silent unless QT_LOGGING_RULES turns it on
// ("loopwall.media=true" or "loopwall.*=true").

#include <QLoggingCategory>

namespace mci {

/// The category of the video output chosen, every command with its result, and the picture's place.
Q_DECLARE_LOGGING_CATEGORY(lcMedia)
/// Every frame the render-API output puts on the screen ("loopwall.media.frames"): what the
/// benchmarks time hand-overs by.
Q_DECLARE_LOGGING_CATEGORY(lcFrames)

} // namespace mci
