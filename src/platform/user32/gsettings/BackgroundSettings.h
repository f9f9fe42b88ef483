#pragma once
// One GNOME-family background schema in GSettings: where it keeps what, and its settings with the
// writes held back until they are applied together. Used inside the GSettings backend only.

#include "user32/gsettings/RecoveryRecord.h"

#include <gio/gio.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace user32 {

inline constexpr char GnomeSchema[] = "org.gnome.desktop.background";
inline constexpr char CinnamonSchema[] = "org.cinnamon.desktop.background";
inline constexpr char MateSchema[] = "org.mate.background";

inline constexpr char DarkKey[] = "picture-uri-dark";
inline constexpr char ColorKey[] = "primary-color";
inline constexpr char OptionsKey[] = "picture-options";
inline constexpr char ShadingKey[] = "color-shading-type";

enum class WallpaperForm { Uri, Path };

/// Where a background schema keeps the wallpaper, and in which form.
struct BackgroundLayout {
    const char* schema;
    const char* wallpaperKey;
    WallpaperForm form;

    /// The layout of one of the three schemas; nullptr for any other.
    static const BackgroundLayout* Of(const std::string& schemaId);
};

struct VariantUnref {
    void operator()(GVariant* value) const { g_variant_unref(value); }
};
using Variant = std::unique_ptr<GVariant, VariantUnref>;

/// Owns the value whether or not it came floating.
Variant TakeVariant(GVariant* value);
/// The value as GVariant text.
std::string PrintVariant(GVariant* value);

/// One schema's settings, with every write held back until apply() so the desktop sees a change
/// of several keys at once.
class BackgroundSettings {
public:
    /// The settings of an installed schema of ours; nullptr when it is not installed.
    static std::unique_ptr<BackgroundSettings> Open(const BackgroundLayout& layout);
    ~BackgroundSettings();
    BackgroundSettings(const BackgroundSettings&) = delete;
    BackgroundSettings& operator=(const BackgroundSettings&) = delete;

    /// The keys a takeover may write, in a fixed order.
    const std::vector<std::string>& touchedKeys() const { return m_touched; }
    bool has(const std::string& key) const;
    bool isTouched(const std::string& key) const;

    Variant value(const std::string& key) const;
    std::string text(const std::string& key) const { return PrintVariant(value(key).get()); }
    std::string string(const std::string& key) const;
    bool userSet(const std::string& key) const;
    bool writable(const std::string& key) const;

    /// The GVariant text as a value of the key; null when it is not one the key takes.
    Variant parse(const std::string& key, const std::string& text) const;
    /// True when the key takes this string (an enum key only takes its nicks).
    bool takes(const std::string& key, const std::string& value) const;
    /// The string the record keeps as the key's original value; nullopt when it keeps none that fits.
    std::optional<std::string> original(const RecoveryRecord& record, const std::string& key) const;

    void set(const std::string& key, GVariant* value);
    /// Puts a key back as the record saved it: a key that was at its default goes back to it.
    void putBack(const RecoveryRecord::Key& key);
    /// Puts back every key the record's takeover wrote but those named in keep, and applies.
    void putBackWritten(const RecoveryRecord& record, const std::vector<std::string>& keep = {});
    /// Hands the held-back writes to the settings store and waits until it has them.
    void apply();

private:
    BackgroundSettings(const BackgroundLayout& layout, GSettingsSchema* schema);

    GSettingsSchema* m_schema;
    GSettings* m_settings;
    std::vector<std::string> m_touched;
};

} // namespace user32
