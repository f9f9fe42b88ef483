/*
 * Defines the two log categories, both starting at warning level.
 */
#include "MediaLog.h"

namespace mci {

Q_LOGGING_CATEGORY(lcMedia, "loopwall.media", QtWarningMsg)
Q_LOGGING_CATEGORY(lcFrames, "loopwall.media.frames", QtWarningMsg)

} // namespace mci
