#include "mci/mpv/OpenErrors.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace mci {

MCIERROR LoadError(const mpv_event_end_file& end)
{
    if (end.reason == MPV_END_FILE_REASON_REDIRECT)
        return MCIERR_INVALID_FILE; // a playlist, not a medium
    if (end.reason != MPV_END_FILE_REASON_ERROR)
        return MCIERR_HARDWARE;
    switch (end.error) {
    case MPV_ERROR_UNKNOWN_FORMAT:
    case MPV_ERROR_NOTHING_TO_PLAY:
    case MPV_ERROR_LOADING_FAILED:
        return MCIERR_INVALID_FILE;
    default:
        return MCIERR_HARDWARE;
    }
}

MCIERROR ReadableFile(const std::string& element, std::string& path, FileIdentity& file)
{
    if (element.empty())
        return MCIERR_FILENAME_REQUIRED;
    struct stat info {};
    if (stat(element.c_str(), &info) != 0)
        return errno == EACCES ? MCIERR_FILE_READ : MCIERR_FILE_NOT_FOUND;
    if (!S_ISREG(info.st_mode))
        return MCIERR_INVALID_FILE; // a folder would be played as a playlist, a pipe would block
    if (access(element.c_str(), R_OK) != 0)
        return MCIERR_FILE_READ;
    // Always a local path: a name like "http:x" or "-" relative to the working folder stays a file.
    std::error_code failed;
    path = std::filesystem::absolute(element, failed).string();
    if (failed)
        return MCIERR_FILE_NOT_FOUND;
    file = FileIdentity::of(info);
    return MMSYSERR_NOERROR;
}

} // namespace mci
