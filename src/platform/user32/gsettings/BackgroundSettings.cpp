/*
 * Gives access to one GSettings background schema: it matches a schema id to a known layout, opens
 * the schema if installed and moves values between GVariant, string and text form. The object
 * works in delayed mode from construction on, so set and putBack only queue changes until apply
 * sends them. Text from a recovery record passes through parse, which checks type and range,
 * before it becomes a value. GSettings aborts the program on a key the schema lacks, so a key must
 * be known to exist before it is read or written.
 */
#include "user32/gsettings/BackgroundSettings.h"

#include <algorithm>
#include <string_view>

namespace user32 {

const BackgroundLayout* BackgroundLayout::Of(const std::string& schemaId)
{
    // Static storage, because callers keep the returned pointer.
    static constexpr BackgroundLayout layouts[] = {
        {GnomeSchema, "picture-uri", WallpaperForm::Uri},
        {CinnamonSchema, "picture-uri", WallpaperForm::Uri},
        {MateSchema, "picture-filename", WallpaperForm::Path},
    };
    for (const BackgroundLayout& layout : layouts) {
        if (schemaId == layout.schema)
            return &layout;
    }
    return nullptr;
}

Variant TakeVariant(GVariant* value)
{
    // g_variant_take_ref sinks a floating value and takes over a full reference as it is, so the
    // one unref in Variant balances both.
    return Variant(value ? g_variant_take_ref(value) : nullptr);
}

std::string PrintVariant(GVariant* value)
{
    gchar* text = g_variant_print(value, FALSE);
    std::string result = text;
    g_free(text);
    return result;
}

std::unique_ptr<BackgroundSettings> BackgroundSettings::Open(const BackgroundLayout& layout)
{
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    GSettingsSchema* schema = source ? g_settings_schema_source_lookup(source, layout.schema, TRUE) : nullptr;
    if (!schema)
        return nullptr;
    return std::unique_ptr<BackgroundSettings>(new BackgroundSettings(layout, schema));
}

BackgroundSettings::BackgroundSettings(const BackgroundLayout& layout, GSettingsSchema* schema)
    : m_schema(schema)
    , m_settings(g_settings_new_full(schema, nullptr, nullptr))
{
    g_settings_delay(m_settings);
    const char* keys[] = {layout.wallpaperKey, DarkKey, ColorKey, OptionsKey, ShadingKey};
    for (const char* key : keys) {
        // A Path layout never gets the dark key, even when its schema has one.
        const bool dark = std::string_view(key) == DarkKey;
        if (g_settings_schema_has_key(schema, key) && (!dark || layout.form == WallpaperForm::Uri))
            m_touched.emplace_back(key);
    }
}

BackgroundSettings::~BackgroundSettings()
{
    g_object_unref(m_settings);
    g_settings_schema_unref(m_schema);
}

bool BackgroundSettings::has(const std::string& key) const
{
    return g_settings_schema_has_key(m_schema, key.c_str());
}

bool BackgroundSettings::isTouched(const std::string& key) const
{
    return std::find(m_touched.begin(), m_touched.end(), key) != m_touched.end();
}

Variant BackgroundSettings::value(const std::string& key) const
{
    return TakeVariant(g_settings_get_value(m_settings, key.c_str()));
}

std::string BackgroundSettings::string(const std::string& key) const
{
    gchar* text = g_settings_get_string(m_settings, key.c_str());
    std::string result = text;
    g_free(text);
    return result;
}

bool BackgroundSettings::userSet(const std::string& key) const
{
    // A null user value means the key shows its default; one set to the same value as the default
    // still counts as set.
    return static_cast<bool>(TakeVariant(g_settings_get_user_value(m_settings, key.c_str())));
}

bool BackgroundSettings::writable(const std::string& key) const
{
    return g_settings_is_writable(m_settings, key.c_str());
}

Variant BackgroundSettings::parse(const std::string& key, const std::string& text) const
{
    GSettingsSchemaKey* schemaKey = g_settings_schema_get_key(m_schema, key.c_str());
    // Without an end pointer, text left over after the value makes the parse fail.
    Variant value = TakeVariant(g_variant_parse(g_settings_schema_key_get_value_type(schemaKey), text.c_str(),
        nullptr, nullptr, nullptr));
    const bool fits = value && g_settings_schema_key_range_check(schemaKey, value.get());
    g_settings_schema_key_unref(schemaKey);
    return fits ? std::move(value) : nullptr;
}

bool BackgroundSettings::takes(const std::string& key, const std::string& value) const
{
    // Printing quotes the string, so none becomes 'none', which parse reads as a string and checks
    // against the key's range.
    return has(key) && parse(key, PrintVariant(TakeVariant(g_variant_new_string(value.c_str())).get()));
}

std::optional<std::string> BackgroundSettings::original(const RecoveryRecord& record, const std::string& key) const
{
    for (const RecoveryRecord::Key& saved : record.keys) {
        if (saved.name != key)
            continue;
        const Variant value = parse(key, saved.original);
        if (!value)
            return std::nullopt;
        return std::string(g_variant_get_string(value.get(), nullptr));
    }
    return std::nullopt;
}

void BackgroundSettings::set(const std::string& key, GVariant* value)
{
    g_settings_set_value(m_settings, key.c_str(), value);
}

void BackgroundSettings::putBack(const RecoveryRecord::Key& key)
{
    if (!key.userSet) {
        // A reset removes the user value, where writing the default would leave the key set.
        g_settings_reset(m_settings, key.name.c_str());
    } else if (Variant original = parse(key.name, key.original)) {
        set(key.name, original.get());
    }
}

void BackgroundSettings::putBackWritten(const RecoveryRecord& record, const std::vector<std::string>& keep)
{
    for (const RecoveryRecord::Key& key : record.keys) {
        // An empty written list means the takeover left the key alone, so its present value stays.
        if (!key.written.empty() && std::find(keep.begin(), keep.end(), key.name) == keep.end())
            putBack(key);
    }
    apply();
}

void BackgroundSettings::apply()
{
    g_settings_apply(m_settings);
    // Callers remove the recovery record after putBackWritten, so the writes must have gone out by
    // then.
    g_settings_sync();
}

} // namespace user32
