/*
 * Defines the log category, with warnings and above enabled by default.
 */
#include "Logging.h"

namespace vcl {

Q_LOGGING_CATEGORY(lcVcl, "loopwall.vcl", QtWarningMsg)

} // namespace vcl
