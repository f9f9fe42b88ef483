#pragma once
// Why a file cannot be opened, in the command API's errors.

#include "mci/mci.h"
#include "mci/mpv/FileIdentity.h"

#include <mpv/client.h>

#include <string>

namespace mci {

/// What mpv's end of a file being loaded means for the open.
MCIERROR LoadError(const mpv_event_end_file& end);
/// The element as a local file to open: why it cannot be, or its absolute path and identity.
MCIERROR ReadableFile(const std::string& element, std::string& path, FileIdentity& file);

} // namespace mci
