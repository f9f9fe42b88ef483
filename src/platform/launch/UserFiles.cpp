/*
 * Finds the user's base folders, reads files whole within a limit and replaces files in one step.
 * Reading reports its outcome in the returned value, while writing throws with the system's
 * reason. That reason is taken from errno when the exception is built, so no step that may
 * overwrite errno can come between the failing call and the throw unless the value is put back.
 */
#include "UserFiles.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace launch {

namespace {

std::string BaseDirectory(const char* variable, const char* underHome)
{
    const char* value = std::getenv(variable);
    // A relative or empty value is passed over, as the XDG base directory rules ask.
    if (value && value[0] == '/')
        return value;
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "") + underHome;
}

std::runtime_error SystemError(const std::string& what, const std::string& path)
{
    return std::runtime_error(what + " " + path + ": " + std::strerror(errno));
}

// mkdir -p, each folder made with mode 0700.
void MakeFolders(const std::string& folder)
{
    // The search starts at 1 to pass over the root slash: /a/b gives /a, then /a/b, the latter
    // when find returns npos and substr takes the whole.
    for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            throw SystemError("cannot make the folder", part);
        if (slash == std::string::npos)
            return;
    }
}

} // namespace

std::string ConfigHome()
{
    return BaseDirectory("XDG_CONFIG_HOME", "/.config");
}

std::string StateHome()
{
    return BaseDirectory("XDG_STATE_HOME", "/.local/state");
}

std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    // /x lies in /, where cutting at the slash would leave an empty string; /a/x gives /a.
    return slash == 0 ? "/" : path.substr(0, slash);
}

FileRead ReadRegularFile(const std::string& path, std::size_t limit)
{
    FileRead read;
    // O_NONBLOCK: opening a pipe for reading would otherwise wait for a writer.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        read.outcome = errno == ENOENT ? FileRead::Outcome::Missing : FileRead::Outcome::Failed;
        read.detail = std::strerror(errno);
        return read;
    }
    struct stat info {};
    // The checks use the open descriptor, not the path, so they apply to the very file that is
    // read below.
    if (fstat(fd, &info) != 0) {
        read.detail = std::strerror(errno);
    } else if (!S_ISREG(info.st_mode)) {
        read.outcome = FileRead::Outcome::NotRegular;
    } else if (static_cast<unsigned long long>(info.st_size) > limit) {
        read.outcome = FileRead::Outcome::TooLarge;
        read.detail = std::to_string(info.st_size);
    } else {
        // One byte more than its size: a file that grew past the limit since fstat shows as too large.
        read.bytes.resize(static_cast<std::size_t>(info.st_size) + 1);
        std::size_t filled = 0;
        ssize_t got = 0;
        // read may give fewer bytes than asked, so it repeats until the buffer is full or it
        // returns 0 at the end of the file.
        while (filled < read.bytes.size()
            && (got = ::read(fd, read.bytes.data() + filled, read.bytes.size() - filled)) != 0) {
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                break;
            filled += static_cast<std::size_t>(got);
        }
        read.bytes.resize(filled);
        read.bytes.shrink_to_fit();
        if (got < 0) {
            read.detail = std::strerror(errno);
            read.bytes.clear();
        } else {
            // With a limit of 100 and a size of 100 the buffer holds 101, and a filled 101 is over
            // the limit.
            read.outcome = filled > limit ? FileRead::Outcome::TooLarge : FileRead::Outcome::Read;
        }
    }
    close(fd);
    return read;
}

void WriteAtomically(const std::string& path, const std::string& bytes)
{
    MakeFolders(FolderOf(path));
    // In the same folder as the target, since rename cannot cross file systems.
    std::string temporary = path + ".XXXXXX";
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        throw SystemError("cannot write", path);
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        written += static_cast<std::size_t>(n);
    }
    // The new file's contents are on the disk before its name replaces the old one.
    const bool whole = written == bytes.size() && fchmod(fd, 0644) == 0 && fsync(fd) == 0;
    // close and unlink may change errno, so the reason is kept here and put back before the throw.
    int error = errno;
    close(fd);
    if (whole && rename(temporary.c_str(), path.c_str()) == 0)
        return;
    // With whole set it was rename that failed, after the value above was saved, so errno is taken
    // anew.
    if (whole)
        error = errno;
    unlink(temporary.c_str());
    errno = error;
    throw SystemError("cannot write", path);
}

} // namespace launch
