// GIO is loaded when the GNOME family's settings are first looked for, not when the program starts:
// linked, it and the libraries it brings cost every start some 1.6 ms before the main window maps,
// also in the sessions that never read them. The calls the settings make are defined here under
// GIO's own names and forward to the library once it is loaded. Without it no schema is found, and
// the session goes on without the background settings.

#include <gio/gio.h>

#include <dlfcn.h>

namespace {

void* Library()
{
    static void* const library = dlopen("libgio-2.0.so.0", RTLD_LAZY | RTLD_LOCAL);
    return library;
}

// GIO's own definition, or GObject's, which it brings: a lookup in its handle never finds ours.
template <typename Function>
Function* Real(const char* name)
{
    void* const library = Library();
    return library ? reinterpret_cast<Function*>(dlsym(library, name)) : nullptr;
}

// Without the library a call does nothing and gives fallback (void() for a call that gives nothing).
#define LOOPWALL_GIO(name, fallback, ...)                                                                         \
    static auto* const real = Real<decltype(name)>(#name);                                                      \
    return real ? real(__VA_ARGS__) : fallback

} // namespace

extern "C" {

GSettingsSchemaSource* g_settings_schema_source_get_default(void)
{
    LOOPWALL_GIO(g_settings_schema_source_get_default, nullptr);
}

GSettingsSchema* g_settings_schema_source_lookup(GSettingsSchemaSource* source, const gchar* schema_id, gboolean recursive)
{
    LOOPWALL_GIO(g_settings_schema_source_lookup, nullptr, source, schema_id, recursive);
}

void g_settings_schema_unref(GSettingsSchema* schema)
{
    LOOPWALL_GIO(g_settings_schema_unref, void(), schema);
}

gboolean g_settings_schema_has_key(GSettingsSchema* schema, const gchar* name)
{
    LOOPWALL_GIO(g_settings_schema_has_key, FALSE, schema, name);
}

GSettingsSchemaKey* g_settings_schema_get_key(GSettingsSchema* schema, const gchar* name)
{
    LOOPWALL_GIO(g_settings_schema_get_key, nullptr, schema, name);
}

void g_settings_schema_key_unref(GSettingsSchemaKey* key)
{
    LOOPWALL_GIO(g_settings_schema_key_unref, void(), key);
}

const GVariantType* g_settings_schema_key_get_value_type(GSettingsSchemaKey* key)
{
    LOOPWALL_GIO(g_settings_schema_key_get_value_type, nullptr, key);
}

gboolean g_settings_schema_key_range_check(GSettingsSchemaKey* key, GVariant* value)
{
    LOOPWALL_GIO(g_settings_schema_key_range_check, FALSE, key, value);
}

GSettings* g_settings_new_full(GSettingsSchema* schema, GSettingsBackend* backend, const gchar* path)
{
    LOOPWALL_GIO(g_settings_new_full, nullptr, schema, backend, path);
}

void g_settings_delay(GSettings* settings)
{
    LOOPWALL_GIO(g_settings_delay, void(), settings);
}

void g_settings_apply(GSettings* settings)
{
    LOOPWALL_GIO(g_settings_apply, void(), settings);
}

void g_settings_sync(void)
{
    LOOPWALL_GIO(g_settings_sync, void());
}

GVariant* g_settings_get_value(GSettings* settings, const gchar* key)
{
    LOOPWALL_GIO(g_settings_get_value, nullptr, settings, key);
}

GVariant* g_settings_get_user_value(GSettings* settings, const gchar* key)
{
    LOOPWALL_GIO(g_settings_get_user_value, nullptr, settings, key);
}

gchar* g_settings_get_string(GSettings* settings, const gchar* key)
{
    LOOPWALL_GIO(g_settings_get_string, nullptr, settings, key);
}

gboolean g_settings_is_writable(GSettings* settings, const gchar* name)
{
    LOOPWALL_GIO(g_settings_is_writable, FALSE, settings, name);
}

gboolean g_settings_set_value(GSettings* settings, const gchar* key, GVariant* value)
{
    LOOPWALL_GIO(g_settings_set_value, FALSE, settings, key, value);
}

void g_settings_reset(GSettings* settings, const gchar* key)
{
    LOOPWALL_GIO(g_settings_reset, void(), settings, key);
}

void g_object_unref(gpointer object)
{
    LOOPWALL_GIO(g_object_unref, void(), object);
}

} // extern "C"
