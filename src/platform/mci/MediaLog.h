#pragma once
// The media layer's log category, silent unless QT_LOGGING_RULES turns it on
// ("loopwall.media=true" or "loopwall.*=true").

#include <QLoggingCategory>

namespace mci {

/// The category of the video output chosen, every command with its result, and the picture's place.
Q_DECLARE_LOGGING_CATEGORY(lcMedia)

} // namespace mci
