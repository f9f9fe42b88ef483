#pragma once
// The desktop background of GNOME-family sessions, kept in GSettings. Those settings persist, so a
// takeover must never lose the user's wallpaper: every key is saved before the first write, on disk
// too, and goes back exactly as it was (a key at its default goes back to the default).

#include "user32/DesktopBackend.h"
#include "user32/gsettings/RecordHolders.h"
#include "user32/gsettings/RecoveryRecord.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace user32 {

struct BackgroundLayout;
class BackgroundSettings;

/// Reads and writes one of the background schemas org.gnome.desktop.background (GNOME, Budgie,
/// Unity, Pantheon), org.cinnamon.desktop.background or org.mate.background.
///
/// Wallpaper: GNOME's and Cinnamon's picture-uri (and picture-uri-dark, which follows it) holds a
/// file URI that reads as the file's path; any other URI reads as itself and is written back as it
/// was. MATE's picture-filename holds the path itself. Removing the wallpaper also sets
/// picture-options "none" (where the schema has it) and color-shading-type "solid", so that the
/// colour alone shows. Colour: primary-color, written as "#rrggbb"; a text it cannot read counts
/// as black.
///
/// The first write after a state where nothing is taken over saves every touched key, in memory and
/// in a recovery record on disk. When a colour write leaves the wallpaper and colour as they were
/// then, every key goes back from the saved copy and the record is removed; a colour write after a
/// different wallpaper was set ends the takeover too, keeping that wallpaper.
///
/// Several instances share the one record: each that takes over is a holder (RecordHolders). One
/// that takes over while others hold takes on their record instead of saving the takeover as the
/// user's settings; while others hold, reads answer the record's original values, and a restore
/// only lets go, leaving the settings to the holders that remain. The last one restores. A start
/// (RecoverTakeover) undoes a record only when no live process holds it.
class GSettingsDesktop : public SettingsDesktop {
public:
    /// The background schemas a session's XDG_CURRENT_DESKTOP value names (a colon-separated list,
    /// any case, "X-" prefixes allowed), in the list's order and without repeats.
    static std::vector<std::string> SchemasFor(std::string_view currentDesktop);

    /// True when the schema is installed in the default schema source.
    static bool SchemaInstalled(const std::string& schemaId);

    /// A colour as the desktops write it: #rgb, #rrggbb or rgb(r,g,b); nullopt for anything else.
    static std::optional<COLORREF> ParseColor(std::string_view text);

    /// The colour as "#rrggbb".
    static std::string FormatColor(COLORREF color);

    /// Undoes the takeover that the record at recordPath describes key by key, then removes the
    /// record: a key that still holds a value the takeover wrote gets its original value back, a key
    /// the user set to anything else since keeps it (named in a warning on stderr). A malformed
    /// record is only removed (with a warning). A record for a schema that is not installed stays
    /// for a later start, and one that a live process still holds stays as it is.
    static void RecoverTakeover(const std::string& recordPath = RecoveryRecord::DefaultPath());

    /// Works on schemaId and answers the work area from screen. First undoes a takeover that an
    /// earlier run left behind (RecoverTakeover). Throws std::runtime_error when the schema is not
    /// one of the three or not installed.
    GSettingsDesktop(const std::string& schemaId, std::unique_ptr<SettingsDesktop> screen,
        std::string recordPath = RecoveryRecord::DefaultPath());
    ~GSettingsDesktop() override;
    GSettingsDesktop(const GSettingsDesktop&) = delete;
    GSettingsDesktop& operator=(const GSettingsDesktop&) = delete;

    /// The schema in use.
    const std::string& schemaId() const { return m_schemaId; }

    std::optional<std::string> wallpaper() override;
    /// False when the path is neither absolute nor a URI, when the settings refuse it, or when the
    /// recovery record cannot be written (then nothing is changed).
    bool setWallpaper(const std::string& path) override;
    COLORREF backgroundColor() override;
    /// False for a colour with a non-zero top byte and for the refusals of setWallpaper.
    bool setBackgroundColor(COLORREF color) override;
    RECT workArea() override { return m_screen->workArea(); }

    /// Ends a takeover that the program cannot restore itself (its display went away): puts every
    /// key back from the record, as the program's restore would, unless other holders remain, and
    /// removes the record. Needs no display; a no-op when nothing is taken over.
    void putBackTakeover();

private:
    struct Takeover;
    /// A new value for a key; none puts the key back as it was before the takeover.
    struct Change {
        std::string key;
        std::optional<std::string> value;
    };

    static void RecoverUnlocked(const std::string& recordPath);
    std::string readForm(const std::string& stored) const;
    std::optional<std::string> storedWallpaper(const std::string& path) const;
    std::optional<RecoveryRecord> heldByOthers();
    bool othersHold();
    std::vector<Change> wallpaperChanges(const std::string& path, const std::string& stored) const;
    /// The writes of one change of the settings.
    struct Plan;

    bool write(const std::vector<Change>& changes);
    /// Records the settings before the first write (or adopts the others' record); whether it
    /// adopted, or none when the holders could not be joined.
    std::optional<bool> beginTakeover();
    /// What writing changes does, and the values it adds to next.
    Plan planWrites(const std::vector<Change>& changes, RecoveryRecord& next) const;
    void finishIfRestored();
    void letGo();

    std::string m_schemaId;
    std::unique_ptr<SettingsDesktop> m_screen;
    std::string m_recordPath;
    const BackgroundLayout* m_layout = nullptr;
    std::unique_ptr<BackgroundSettings> m_settings;
    std::unique_ptr<Takeover> m_takeover;
    std::unique_ptr<RecordHolders> m_holders;
    /// A restore's wallpaper while others hold: decided on with the colour that follows.
    std::optional<std::string> m_pendingWallpaper;
};

} // namespace user32
