/*
 * The list is a text file of process ids, one a line, and the last living one has the desktop. The
 * constructor appends this process and the destructor removes it; both rewrite the file, which
 * wakes the watcher of each other holder into reread(). There the last living id is compared with
 * our own, and m_changed hears of it when the answer differs from the one before. A lock on the
 * file keeps readers from seeing it half written.
 */
#include "DesktopStack.h"

#include "Connection.h"

#include <QCryptographicHash>
#include <QSocketNotifier>
#include <QStandardPaths>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sstream>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace wayland {

namespace {

// Signal 0 delivers nothing and just tests for the process; EPERM means that it exists under
// another user. Zero and negative ids must be ruled out first, since kill() takes them for process
// groups.
bool Alive(pid_t pid)
{
    return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM);
}

// Keeps the file's order, so back() is the one on top: "120 340 560" with 560 ended gives 120,
// 340, and 340 is on top. Parsing stops at the first thing that is no number.
std::vector<pid_t> Holders(const std::string& text)
{
    std::vector<pid_t> pids;
    std::istringstream lines(text);
    for (long pid = 0; lines >> pid;)
        if (Alive(static_cast<pid_t>(pid)))
            pids.push_back(static_cast<pid_t>(pid));
    return pids;
}

std::string ReadAll(int fd)
{
    std::string text;
    char chunk[512];
    lseek(fd, 0, SEEK_SET);
    for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;)
        text.append(chunk, static_cast<std::size_t>(n));
    return text;
}

} // namespace

DesktopStack::DesktopStack(const std::string& displayName, std::function<void(bool covered)> changed)
    : m_changed(std::move(changed))
{
    // One list per compositor: the socket's own name, where it lies included.
    const QByteArray key = QCryptographicHash::hash(QByteArray::fromStdString(displayName), QCryptographicHash::Sha1).toHex().left(16);
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QStringLiteral("/tmp");
    m_path = (folder + QStringLiteral("/loopwall-desktop-") + QString::fromLatin1(key)).toStdString();
    // The file must exist before reread() adds it to the watcher, which cannot watch a missing
    // path.
    rewrite(true);
    QObject::connect(&m_watcher, &QFileSystemWatcher::fileChanged, [this] { reread(); });
    reread();
}

DesktopStack::~DesktopStack()
{
    m_topGone.reset();
    if (m_topFd >= 0)
        close(m_topFd);
    rewrite(false);
}

// Our own line is dropped before it is appended again, so it moves to the end without a duplicate:
// for process 120, the list 120, 340 becomes 340, 120.
void DesktopStack::rewrite(bool withSelf)
{
    const int fd = open(m_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        qCWarning(lcWayland, "desktop holders' list %s: %s", m_path.c_str(), std::strerror(errno));
        return;
    }
    flock(fd, LOCK_EX);
    std::string text;
    for (pid_t pid : Holders(ReadAll(fd)))
        if (pid != getpid())
            text += std::to_string(pid) + "\n";
    if (withSelf)
        text += std::to_string(getpid()) + "\n";
    if (ftruncate(fd, 0) == 0) {
        // Reading left the offset at the old end; writing from there would put a gap of zero bytes
        // before the text.
        lseek(fd, 0, SEEK_SET);
        (void)!write(fd, text.data(), text.size());
    }
    flock(fd, LOCK_UN);
    close(fd);
}

void DesktopStack::reread()
{
    // Editors of the list write it in place; a watch lost to a removed file is set again.
    if (!m_watcher.files().contains(QString::fromStdString(m_path)))
        m_watcher.addPath(QString::fromStdString(m_path));
    pid_t top = 0;
    if (const int fd = open(m_path.c_str(), O_RDONLY | O_CLOEXEC); fd >= 0) {
        flock(fd, LOCK_SH);
        const std::vector<pid_t> holders = Holders(ReadAll(fd));
        flock(fd, LOCK_UN);
        close(fd);
        if (!holders.empty())
            top = holders.back();
    }
    const bool covered = top != 0 && top != getpid();
    if (top != m_top) {
        m_top = top;
        // The notifier goes before the descriptor it listens on is closed.
        m_topGone.reset();
        if (m_topFd >= 0)
            close(m_topFd);
        m_topFd = -1;
        // A holder that ends without a word (killed) leaves its line: its end is an event too.
        if (covered && (m_topFd = static_cast<int>(syscall(SYS_pidfd_open, top, 0))) >= 0) {
            m_topGone = std::make_unique<QSocketNotifier>(m_topFd, QSocketNotifier::Read);
            QObject::connect(m_topGone.get(), &QSocketNotifier::activated, [this] {
                // A pidfd stays readable once its process has ended, so the notifier would fire
                // again and again. The reread is queued because it destroys this very notifier,
                // which is still emitting.
                m_topGone->setEnabled(false);
                QMetaObject::invokeMethod(&m_watcher, [this] { reread(); }, Qt::QueuedConnection);
            });
        }
    }
    // The top can pass from one other holder to another: the new one is watched from now on, but
    // we stay covered and there is nothing to report.
    if (covered == m_covered)
        return;
    m_covered = covered;
    qCInfo(lcWayland, covered ? "the desktop: another instance (%d) took it last, ours gives way"
                              : "the desktop: ours is on top again", static_cast<int>(top));
    m_changed(covered);
}

} // namespace wayland
