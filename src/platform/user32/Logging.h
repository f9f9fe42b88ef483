#pragma once
// The desktop layer's log category, silent unless QT_LOGGING_RULES turns it on
// ("loopwall.desktop=true" or "loopwall.*=true").

#include <QLoggingCategory>

namespace user32 {

/// The category of the backend choice, the work area read and every change of the desktop.
Q_DECLARE_LOGGING_CATEGORY(lcDesktop)

} // namespace user32
