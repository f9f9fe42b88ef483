/*
 * Defines the desktop category with QtWarningMsg as its default threshold, below which messages
 * stay off.
 */
#include "Logging.h"

namespace user32 {

Q_LOGGING_CATEGORY(lcDesktop, "loopwall.desktop", QtWarningMsg)

} // namespace user32
