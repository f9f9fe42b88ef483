/*
 * Stores a takeover's record as a GLib key file: one group for the version and schema, then one
 * group per key. Load is strict and turns anything it doesn't recognise into an exception, so a
 * caller sees a whole record, no record or an error. save builds the text in memory, writes it to
 * a temporary file, syncs that, renames it over the old record and syncs the folder, in that
 * order. Failures of system calls are reported from errno, which is why messages are built before
 * any cleanup.
 */
#include "user32/gsettings/RecoveryRecord.h"

#include <glib.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace user32 {

namespace {

constexpr char TakeoverGroup[] = "Takeover";
// The setting's name follows the prefix, so a key "picture-uri" has the group [Key picture-uri].
constexpr char KeyGroupPrefix[] = "Key ";
constexpr int FormatVersion = 1;

struct KeyFileFree {
    void operator()(GKeyFile* file) const { g_key_file_free(file); }
};
using KeyFile = std::unique_ptr<GKeyFile, KeyFileFree>;

struct GFree {
    void operator()(void* memory) const { g_free(memory); }
};

struct StrvFree {
    void operator()(gchar** strings) const { g_strfreev(strings); }
};

// Takes the error's message and frees it.
std::string Message(GError* error)
{
    std::string text = error ? error->message : "unknown error";
    g_clear_error(&error);
    return text;
}

std::runtime_error Malformed(const std::string& path, const std::string& why)
{
    return std::runtime_error("The desktop recovery record " + path + " is malformed: " + why);
}

// Reads errno as the last failed call left it, so nothing that may change it can come between that
// call and this one.
std::runtime_error SystemError(const std::string& what, const std::string& path)
{
    return std::runtime_error(what + " " + path + ": " + std::strerror(errno));
}

std::string Folder(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// A rename or unlink lasts only once the folder itself reaches the disk.
void SyncFolder(const std::string& folder)
{
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        throw SystemError("Cannot open the folder", folder);
    const int result = fsync(fd);
    // close may overwrite errno, which SystemError reads below for a failed fsync.
    const int saved = errno;
    close(fd);
    errno = saved;
    if (result != 0)
        throw SystemError("Cannot sync the folder", folder);
}

void WriteAll(int fd, const char* data, std::size_t size)
{
    // write may take only part of the data: of 100 bytes with 60 written, the next round starts at
    // byte 60 with 40 left. A signal before anything was written just repeats the call.
    while (size > 0) {
        const ssize_t written = write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            throw std::runtime_error(std::strerror(errno));
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

// A missing or unreadable entry throws, while an empty one comes back as an empty string; Load
// rejects that itself for the schema.
std::string Text(GKeyFile* file, const char* group, const char* key, const std::string& path)
{
    GError* error = nullptr;
    std::unique_ptr<gchar, GFree> value(g_key_file_get_string(file, group, key, &error));
    if (!value)
        throw Malformed(path, Message(error));
    return value.get();
}

} // namespace

// The pointer leads into the keys vector, so adding or removing keys can leave it dangling.
RecoveryRecord::Key* RecoveryRecord::find(const std::string& name)
{
    for (Key& key : keys) {
        if (key.name == name)
            return &key;
    }
    return nullptr;
}

std::string RecoveryRecord::DefaultPath()
{
    std::string state;
    const char* xdg = std::getenv("XDG_STATE_HOME");
    // A relative XDG_STATE_HOME is ignored like an unset one, so the record's place doesn't depend
    // on the working directory.
    if (xdg && xdg[0] == '/') {
        state = xdg;
    } else {
        const char* home = std::getenv("HOME");
        state = std::string(home && *home ? home : g_get_home_dir()) + "/.local/state";
    }
    return state + "/loopwall/desktop-recovery.ini";
}

std::optional<RecoveryRecord> RecoveryRecord::Load(const std::string& path)
{
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        // Only a missing file means there is no record. Another failure, such as a folder without
        // search permission, throws, so that a takeover still on record isn't taken for none.
        if (errno == ENOENT)
            return std::nullopt;
        throw SystemError("Cannot read the desktop recovery record", path);
    }

    KeyFile file(g_key_file_new());
    GError* error = nullptr;
    if (!g_key_file_load_from_file(file.get(), path.c_str(), G_KEY_FILE_NONE, &error))
        throw Malformed(path, Message(error));

    if (!g_key_file_has_group(file.get(), TakeoverGroup))
        throw Malformed(path, "no [Takeover] group");
    // The getter returns 0 on failure as well as for a stored 0, so the error and not the value
    // tells whether the entry could be read.
    const gint version = g_key_file_get_integer(file.get(), TakeoverGroup, "Version", &error);
    if (error)
        throw Malformed(path, Message(error));
    if (version != FormatVersion)
        throw Malformed(path, "unknown version " + std::to_string(version));

    RecoveryRecord record;
    record.schema = Text(file.get(), TakeoverGroup, "Schema", path);
    if (record.schema.empty())
        throw Malformed(path, "no schema");

    std::unique_ptr<gchar*, StrvFree> groups(g_key_file_get_groups(file.get(), nullptr));
    for (gchar** group = groups.get(); *group; ++group) {
        const std::string name = *group;
        if (name == TakeoverGroup)
            continue;
        // The prefix must stand at the start and a name must follow it: a group of just the four
        // prefix characters is refused like an unknown one.
        if (name.rfind(KeyGroupPrefix, 0) != 0 || name.size() == std::strlen(KeyGroupPrefix))
            throw Malformed(path, "unknown group [" + name + "]");
        Key key;
        key.name = name.substr(std::strlen(KeyGroupPrefix));
        if (record.find(key.name))
            throw Malformed(path, "key " + key.name + " twice");
        key.original = Text(file.get(), *group, "Original", path);
        // A failed read also gives false, which would pass for a key at its default, hence the
        // check of error.
        key.userSet = g_key_file_get_boolean(file.get(), *group, "UserSet", &error);
        if (error)
            throw Malformed(path, Message(error));
        gsize count = 0;
        std::unique_ptr<gchar*, StrvFree> written(
            g_key_file_get_string_list(file.get(), *group, "Written", &count, &error));
        if (error)
            throw Malformed(path, Message(error));
        // The strings are copied, as the list is freed at the end of this round.
        for (gsize i = 0; i < count; ++i)
            key.written.emplace_back(written.get()[i]);
        record.keys.push_back(std::move(key));
    }
    return record;
}

void RecoveryRecord::save(const std::string& path) const
{
    KeyFile file(g_key_file_new());
    g_key_file_set_integer(file.get(), TakeoverGroup, "Version", FormatVersion);
    g_key_file_set_string(file.get(), TakeoverGroup, "Schema", schema.c_str());
    for (const Key& key : keys) {
        const std::string group = KeyGroupPrefix + key.name;
        g_key_file_set_string(file.get(), group.c_str(), "Original", key.original.c_str());
        g_key_file_set_boolean(file.get(), group.c_str(), "UserSet", key.userSet);
        std::vector<const gchar*> written;
        for (const std::string& value : key.written)
            written.push_back(value.c_str());
        // The closing null is not part of the list: the length passed below is that of
        // key.written, so two values make an array of three pointers and a length of 2.
        written.push_back(nullptr);
        g_key_file_set_string_list(file.get(), group.c_str(), "Written", written.data(), key.written.size());
    }
    gsize size = 0;
    std::unique_ptr<gchar, GFree> data(g_key_file_to_data(file.get(), &size, nullptr));

    const std::string folder = Folder(path);
    if (g_mkdir_with_parents(folder.c_str(), 0700) != 0)
        throw SystemError("Cannot create the folder", folder);

    // The temporary file lies in the record's own folder, and so on the same file system, which
    // rename needs to replace the old record in one step.
    std::string temporary = path + ".XXXXXX";
    const int fd = g_mkstemp_full(temporary.data(), O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0)
        throw SystemError("Cannot write the desktop recovery record", path);
    try {
        WriteAll(fd, data.get(), size);
        // The data must reach the disk before the rename does; otherwise a crash could leave the
        // record's name on an incomplete file.
        if (fsync(fd) != 0)
            throw std::runtime_error(std::strerror(errno));
    } catch (const std::exception& e) {
        close(fd);
        unlink(temporary.c_str());
        // The exception already carries the error's text, so the close and unlink above can't
        // spoil the message.
        throw std::runtime_error("Cannot write the desktop recovery record " + path + ": " + e.what());
    }
    close(fd);
    if (rename(temporary.c_str(), path.c_str()) != 0) {
        const std::runtime_error failure = SystemError("Cannot write the desktop recovery record", path);
        unlink(temporary.c_str());
        throw failure;
    }
    // If this throws, the new record is already in place under its name; only its lasting through
    // a crash is in doubt.
    SyncFolder(folder);
}

void RecoveryRecord::Remove(const std::string& path)
{
    // With no file there is no change to the folder, so that case returns without syncing it.
    if (unlink(path.c_str()) != 0) {
        if (errno == ENOENT)
            return;
        throw SystemError("Cannot remove the desktop recovery record", path);
    }
    SyncFolder(Folder(path));
}

} // namespace user32
