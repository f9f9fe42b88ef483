/*
 * Keeps one locked file per holding process in the record's folder, and tells whether another
 * holder lives by trying to lock its file. A Guard comes first: it creates the folder that join
 * and othersHold work in, and its lock keeps a sweep from meeting a file that join has created but
 * not yet locked. join sets m_fd and m_ownFile together and leave, which the destructor runs,
 * clears both.
 */
#include "user32/gsettings/RecordHolders.h"

#include <glib.h>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <stdexcept>
#include <sys/file.h>
#include <unistd.h>

namespace user32 {

namespace {

constexpr char HolderPrefix[] = "holder-";

// "/a/b.ini" gives "/a", "/b.ini" gives "/" and a bare "b.ini" gives ".".
std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::runtime_error Failure(const std::string& what, const std::string& path)
{
    return std::runtime_error(what + " " + path + ": " + std::strerror(errno));
}

// A signal can interrupt the wait for a lock, so EINTR tries again; with LOCK_NB a lock held
// elsewhere fails at once and is returned.
int Flock(int fd, int operation)
{
    int result;
    do
        result = flock(fd, operation);
    while (result != 0 && errno == EINTR);
    return result;
}

} // namespace

RecordHolders::RecordHolders(std::string recordPath)
    : m_folder(FolderOf(recordPath))
{
}

RecordHolders::~RecordHolders()
{
    leave();
}

RecordHolders::Guard::Guard(const RecordHolders& holders)
{
    if (g_mkdir_with_parents(holders.m_folder.c_str(), 0700) != 0)
        throw Failure("Cannot create the folder", holders.m_folder);
    const std::string path = holders.m_folder + "/desktop.lock";
    m_fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd < 0)
        throw Failure("Cannot open the lock", path);
    if (Flock(m_fd, LOCK_EX) != 0) {
        // The message is built first, since close may change errno.
        const std::runtime_error failure = Failure("Cannot lock", path);
        close(m_fd);
        throw failure;
    }
}

RecordHolders::Guard::~Guard()
{
    // Closing the descriptor releases the lock; the file stays, so that later Guards lock the same
    // one.
    close(m_fd);
}

bool RecordHolders::othersHold() const
{
    DIR* folder = opendir(m_folder.c_str());
    if (!folder)
        return false;
    bool others = false;
    while (const dirent* entry = readdir(folder)) {
        const std::string name = entry->d_name;
        // Our own file is skipped: a second open of it would conflict with our own lock and count
        // as another holder.
        if (name.rfind(HolderPrefix, 0) != 0 || name == m_ownFile)
            continue;
        const std::string path = m_folder + "/" + name;
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        if (Flock(fd, LOCK_EX | LOCK_NB) == 0)
            unlink(path.c_str()); // nobody holds it: its holder is dead
        else
            others = true;
        close(fd);
    }
    closedir(folder);
    return others;
}

void RecordHolders::join()
{
    if (holding())
        return;
    std::string path = m_folder + "/" + HolderPrefix + "XXXXXX";
    // Not inherited: a child that outlived us would keep the lock, and the takeover with it.
    const int fd = g_mkstemp_full(path.data(), O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0)
        throw Failure("Cannot create the holder file", path);
    if (Flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const std::runtime_error failure = Failure("Cannot lock", path);
        close(fd);
        unlink(path.c_str());
        throw failure;
    }
    m_fd = fd;
    m_ownFile = path.substr(m_folder.size() + 1);
}

void RecordHolders::leave()
{
    if (!holding())
        return;
    // The name goes while the lock is still held, so no sweep finds the file unlocked.
    unlink((m_folder + "/" + m_ownFile).c_str());
    close(m_fd);
    m_fd = -1;
    m_ownFile.clear();
}

} // namespace user32
