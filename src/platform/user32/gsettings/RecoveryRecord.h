#pragma once
// What a desktop takeover changed in a settings schema, kept on disk while the takeover lasts, so
// that a takeover a crash left behind can be undone at the next start.

#include <optional>
#include <string>
#include <vector>

namespace user32 {

/// The original values of the keys a takeover touches and the values it wrote, as GVariant text.
class RecoveryRecord {
public:
    /// One key of the schema.
    struct Key {
        std::string name;
        /// The value before the takeover.
        std::string original;
        /// False when the key was at its default (it goes back by a reset, not by a write).
        bool userSet = false;
        /// Every value the takeover wrote to the key, oldest first; empty while it wrote none.
        std::vector<std::string> written;

        bool operator==(const Key&) const = default;
    };

    /// The schema id, e.g. org.gnome.desktop.background.
    std::string schema;
    /// The touched keys.
    std::vector<Key> keys;

    bool operator==(const RecoveryRecord&) const = default;

    /// The key of that name; nullptr when the record has none.
    Key* find(const std::string& name);

    /// $XDG_STATE_HOME/loopwall/desktop-recovery.ini, with ~/.local/state when XDG_STATE_HOME is unset
    /// or not absolute (read at every call).
    static std::string DefaultPath();

    /// The record stored at path; nullopt when there is no file. Throws std::runtime_error when the
    /// file cannot be read or is not a record.
    static std::optional<RecoveryRecord> Load(const std::string& path);

    /// Stores the record at path so that a crash at any moment leaves the old file or the new one
    /// whole; creates the folder (mode 0700) when missing. Throws std::runtime_error on failure.
    void save(const std::string& path) const;

    /// Deletes the record at path; a missing file is no error. Throws std::runtime_error on failure.
    static void Remove(const std::string& path);
};

} // namespace user32
