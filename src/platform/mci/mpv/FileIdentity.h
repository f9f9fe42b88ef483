#pragma once
// What tells one version of a file from another: a file changed in place, replaced, or still being
// written differs from what it was when it was opened.

#include <sys/stat.h>

namespace mci {

/// The device, inode, size and modification time of a regular file.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    long long modifiedSeconds = 0;
    long modifiedNanoseconds = 0;

    /// The identity of the file that info describes.
    static FileIdentity of(const struct stat& info)
    {
        return {info.st_dev, info.st_ino, info.st_size, static_cast<long long>(info.st_mtim.tv_sec),
                info.st_mtim.tv_nsec};
    }
    /// True for the identity of no file.
    bool empty() const { return size < 0; }
    bool operator==(const FileIdentity&) const = default;
};

} // namespace mci
