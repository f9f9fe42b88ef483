#pragma once
// The component library's log category, silent unless QT_LOGGING_RULES turns it on
// ("loopwall.vcl=true" or "loopwall.*=true").

#include <QLoggingCategory>

namespace vcl {

/// The category of everything the component library logs.
Q_DECLARE_LOGGING_CATEGORY(lcVcl)

} // namespace vcl
