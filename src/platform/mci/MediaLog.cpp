#include "MediaLog.h"

namespace mci {

Q_LOGGING_CATEGORY(lcMedia, "loopwall.media", QtWarningMsg)

} // namespace mci
