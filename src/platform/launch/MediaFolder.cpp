#include "MediaFolder.h"

#include <QCollator>
#include <QFile>
#include <QLocale>
#include <QMimeDatabase>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace launch {

namespace {

// Letters without regard to case and digits by their value, as file managers sort; the C locale's
// collation knows no numbers, so English stands in for it.
const QCollator& NameCollator()
{
    static const QCollator collator = [] {
        const QLocale system = QLocale::system();
        QCollator c(system.language() == QLocale::C ? QLocale(QLocale::English) : system);
        c.setNumericMode(true);
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return collator;
}

// The content type of a regular file, from its name and, where that leaves a doubt, its bytes.
std::string ContentType(const std::string& path, const std::string& name)
{
    static const QMimeDatabase database;
    const QString shownName = QString::fromStdString(name);
    QFile file;
    // Opened by its bytes, which need not be UTF-8; a file that cannot be read is judged by its name.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0)
            close(fd);
        return database.mimeTypeForFile(shownName, QMimeDatabase::MatchExtension).name().toStdString();
    }
    return database.mimeTypeForFileNameAndData(shownName, &file).name().toStdString();
}

std::string Joined(const std::string& folder, const std::string& name)
{
    return folder + (folder.back() == '/' ? "" : "/") + name;
}

struct DirectoryCloser {
    void operator()(DIR* d) const { closedir(d); }
};

} // namespace

bool MediaFolder::NameBefore(const std::string& a, const std::string& b)
{
    const int order = NameCollator().compare(QString::fromStdString(a), QString::fromStdString(b));
    return order != 0 ? order < 0 : a < b;
}

bool MediaFolder::IsMediaType(const std::string& type)
{
    static const QMimeDatabase database;
    const QMimeType mime = database.mimeTypeForName(QString::fromStdString(type));
    // Playlists are text (M3U, M4U, PLS), XML (ASX) or a few binary ones of their own.
    const bool playlist = mime.inherits("text/plain") || mime.inherits("application/xml")
        || type == "audio/x-scpls" || type == "audio/x-ms-asx" || type == "audio/x-iriver-pla";
    const bool media = type.rfind("video/", 0) == 0 || type.rfind("audio/", 0) == 0 || type == "image/gif";
    return media && !playlist;
}

std::vector<std::string> MediaFolder::Files(const std::string& folder)
{
    const std::unique_ptr<DIR, DirectoryCloser> directory(opendir(folder.c_str()));
    if (!directory)
        throw std::runtime_error(std::strerror(errno));
    std::vector<std::string> names;
    errno = 0;
    while (const dirent* entry = readdir(directory.get())) {
        const std::string name = entry->d_name;
        if (name.empty() || name[0] == '.')
            continue;
        const std::string path = Joined(folder, name);
        struct stat info {};
        if (stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && IsMediaType(ContentType(path, name)))
            names.push_back(name);
        errno = 0;
    }
    if (errno != 0)
        throw std::runtime_error(std::strerror(errno));
    std::sort(names.begin(), names.end(), NameBefore);
    std::vector<std::string> files;
    for (const std::string& name : names)
        files.push_back(Joined(folder, name));
    return files;
}

} // namespace launch
