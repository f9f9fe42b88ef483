/*
 * Takes over a desktop background, keeps the user's own values in memory and in a recovery record,
 * and puts them back. Both setters turn their argument into Change lists for write, which takes
 * the holders' guard, begins a takeover if none runs, saves the record and only then applies the
 * settings. The end of a takeover is judged in setBackgroundColor, so a restore sets the wallpaper
 * first and the colour after it. Instances with the same record path agree through RecordHolders
 * on who may undo the takeover.
 */
#include "user32/gsettings/GSettingsDesktop.h"

#include "user32/gsettings/BackgroundSettings.h"

#include <gio/gio.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <stdexcept>
#include <unistd.h>

namespace user32 {

namespace {

const struct {
    const char* name; // lower case, without "X-"
    const char* schema;
} Sessions[] = {
    {"gnome", GnomeSchema},
    {"budgie", GnomeSchema},
    {"unity", GnomeSchema},
    {"pantheon", GnomeSchema},
    {"cinnamon", CinnamonSchema},
    {"mate", MateSchema},
};

void Warn(const std::string& text)
{
    std::fprintf(stderr, "loopwall: %s\n", text.c_str());
}

void DropRecord(const std::string& path)
{
    try {
        RecoveryRecord::Remove(path);
    } catch (const std::exception& e) {
        Warn(e.what());
    }
}

std::string Listed(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& name : names)
        text += (text.empty() ? "" : ", ") + name;
    return text;
}

std::string Lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string_view Trim(std::string_view text)
{
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
    while (!text.empty() && space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && space(text.back()))
        text.remove_suffix(1);
    return text;
}

std::optional<unsigned> Hex(std::string_view digits)
{
    unsigned value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    // from_chars stops at the first character that does not fit, so the end is compared too: 1g is
    // refused and not read as 1.
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return value;
}

std::optional<COLORREF> Rgb(unsigned r, unsigned g, unsigned b)
{
    // A part above 255 would spill into the next channel. Red sits in the low byte: 255, 128, 0
    // gives 0x0080FF.
    if (r > 255 || g > 255 || b > 255)
        return std::nullopt;
    return r | (g << 8) | (b << 16);
}

} // namespace

/// The state saved at the first write of a takeover.
struct GSettingsDesktop::Takeover {
    RecoveryRecord record;
    /// The wallpaper and colour as they read then.
    std::string wallpaper;
    COLORREF color = 0;
};

std::vector<std::string> GSettingsDesktop::SchemasFor(std::string_view currentDesktop)
{
    std::vector<std::string> schemas;
    // Takes one name per round: X-Cinnamon:GNOME gives the Cinnamon schema and then the GNOME one,
    // and ubuntu:GNOME only the GNOME one, as unlisted names are passed over.
    while (!currentDesktop.empty()) {
        const std::size_t colon = currentDesktop.find(':');
        std::string name = Lower(Trim(currentDesktop.substr(0, colon)));
        currentDesktop = colon == std::string_view::npos ? std::string_view() : currentDesktop.substr(colon + 1);
        if (name.rfind("x-", 0) == 0)
            name.erase(0, 2);
        for (const auto& session : Sessions) {
            if (name == session.name && std::find(schemas.begin(), schemas.end(), session.schema) == schemas.end())
                schemas.emplace_back(session.schema);
        }
    }
    return schemas;
}

bool GSettingsDesktop::SchemaInstalled(const std::string& schemaId)
{
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    GSettingsSchema* schema = source ? g_settings_schema_source_lookup(source, schemaId.c_str(), TRUE) : nullptr;
    if (!schema)
        return false;
    g_settings_schema_unref(schema);
    return true;
}

std::optional<COLORREF> GSettingsDesktop::ParseColor(std::string_view text)
{
    text = Trim(text);
    // A single digit stands for itself doubled, and 17 is 0x11: #f80 gives 255, 136, 0.
    if (text.size() == 4 && text[0] == '#') {
        const auto r = Hex(text.substr(1, 1));
        const auto g = Hex(text.substr(2, 1));
        const auto b = Hex(text.substr(3, 1));
        if (r && g && b)
            return Rgb(*r * 17, *g * 17, *b * 17);
        return std::nullopt;
    }
    if (text.size() == 7 && text[0] == '#') {
        const auto r = Hex(text.substr(1, 2));
        const auto g = Hex(text.substr(3, 2));
        const auto b = Hex(text.substr(5, 2));
        if (r && g && b)
            return Rgb(*r, *g, *b);
        return std::nullopt;
    }
    if (Lower(text.substr(0, 4)) == "rgb(" && text.back() == ')') {
        // For rgb(255, 128, 0) this leaves 255, 128, 0 without the brackets. The size is at least
        // 5 here, as the text both starts with rgb( and ends in a different character.
        std::string_view rest = text.substr(4, text.size() - 5);
        unsigned parts[3] = {};
        for (int i = 0; i < 3; ++i) {
            const std::size_t comma = rest.find(',');
            // The first two parts need a comma after them and the last must have none, so 1,2 and
            // 1,2,3,4 both fail.
            if ((i < 2) != (comma != std::string_view::npos))
                return std::nullopt;
            const std::string_view part = Trim(rest.substr(0, comma));
            const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), parts[i]);
            if (part.empty() || error != std::errc() || end != part.data() + part.size())
                return std::nullopt;
            rest = i < 2 ? rest.substr(comma + 1) : std::string_view();
        }
        return Rgb(parts[0], parts[1], parts[2]);
    }
    return std::nullopt;
}

std::string GSettingsDesktop::FormatColor(COLORREF color)
{
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
    return text;
}

void GSettingsDesktop::RecoverTakeover(const std::string& recordPath)
{
    // Without a record there is nothing to undo, and nothing is created.
    if (access(recordPath.c_str(), F_OK) != 0 && errno == ENOENT)
        return;
    RecordHolders holders(recordPath);
    try {
        RecordHolders::Guard guard(holders);
        if (holders.othersHold())
            return;
        RecoverUnlocked(recordPath);
    } catch (const std::exception& e) {
        Warn(e.what());
    }
}

// Takes no guard itself: the caller holds it and has found no other holder. It opens settings of
// its own, since the record may be for another schema than the caller's.
void GSettingsDesktop::RecoverUnlocked(const std::string& recordPath)
{
    std::optional<RecoveryRecord> record;
    try {
        record = RecoveryRecord::Load(recordPath);
    } catch (const std::exception& e) {
        Warn(std::string(e.what()) + "; ignored and removed");
        DropRecord(recordPath);
        return;
    }
    if (!record)
        return;

    const auto malformed = [&](const std::string& why) {
        Warn("The desktop recovery record " + recordPath + " is malformed: " + why + "; ignored and removed");
        DropRecord(recordPath);
    };
    const BackgroundLayout* layout = BackgroundLayout::Of(record->schema);
    if (!layout)
        return malformed("unknown schema " + record->schema);
    const std::unique_ptr<BackgroundSettings> settings = BackgroundSettings::Open(*layout);
    if (!settings) {
        Warn("The desktop recovery record " + recordPath + " is for " + record->schema
            + ", which is not installed; kept for a later start");
        return;
    }

    // Key by key: one the user set since the takeover keeps the user's value.
    std::vector<std::string> changed;
    std::size_t written = 0;
    // This loop only reads. Nothing is put back until every key has passed, so a malformed entry
    // found late leaves the settings untouched.
    for (const RecoveryRecord::Key& key : record->keys) {
        if (!settings->isTouched(key.name))
            return malformed("key " + key.name + " is not one a takeover writes");
        const Variant original = settings->parse(key.name, key.original);
        if (!original)
            return malformed("bad value " + key.original + " for " + key.name);
        const Variant current = settings->value(key.name);
        // Values are compared parsed, so different spellings of one value match. The current value
        // is known when it is the original or any value the takeover recorded, because a crash can
        // leave either; a key never written cannot count as changed.
        bool known = key.written.empty() || g_variant_equal(current.get(), original.get());
        for (const std::string& text : key.written) {
            const Variant value = settings->parse(key.name, text);
            if (!value)
                return malformed("bad value " + text + " for " + key.name);
            known = known || g_variant_equal(current.get(), value.get());
        }
        written += key.written.empty() ? 0 : 1;
        if (!known)
            changed.push_back(key.name);
    }

    // Only written keys can be in changed, so equal counts mean that the user has replaced them
    // all. With two written and both changed everything stays; with one changed the other goes
    // back.
    if (changed.size() == written && written > 0) {
        Warn("The desktop background changed since an earlier run took it over (" + Listed(changed)
            + "); left as it is");
    } else {
        settings->putBackWritten(*record, changed);
        Warn("Put back the desktop background that an earlier run left taken over"
            + (changed.empty() ? std::string() : ", but for what changed since: " + Listed(changed)));
    }
    DropRecord(recordPath);
}

// m_recordPath is declared before m_holders, which is built from it after the parameter has been
// moved away. The order of the members must stay so.
GSettingsDesktop::GSettingsDesktop(
    const std::string& schemaId, std::unique_ptr<SettingsDesktop> screen, std::string recordPath)
    : m_schemaId(schemaId)
    , m_screen(std::move(screen))
    , m_recordPath(std::move(recordPath))
    , m_layout(BackgroundLayout::Of(schemaId))
    , m_holders(std::make_unique<RecordHolders>(m_recordPath))
{
    if (!m_layout)
        throw std::runtime_error("No desktop background is known in the settings schema " + schemaId);
    if (!m_screen)
        throw std::logic_error("GSettingsDesktop needs a screen for the work area");
    m_settings = BackgroundSettings::Open(*m_layout);
    if (!m_settings || !m_settings->has(m_layout->wallpaperKey) || !m_settings->has(ColorKey))
        throw std::runtime_error("The settings schema " + schemaId + " is not installed");
    RecoverTakeover(m_recordPath);
}

GSettingsDesktop::~GSettingsDesktop() = default;

std::optional<std::string> GSettingsDesktop::wallpaper()
{
    // With a takeover of its own the instance answers the live setting, which the restore checks
    // in setBackgroundColor and finishIfRestored rely on. Without one it looks past other holders
    // to the user's original, and falls back to the live setting when the record has none that
    // fits.
    if (!m_takeover) {
        if (const std::optional<RecoveryRecord> shared = heldByOthers())
            if (const std::optional<std::string> original = m_settings->original(*shared, m_layout->wallpaperKey))
                return readForm(*original);
    }
    return readForm(m_settings->string(m_layout->wallpaperKey));
}

std::string GSettingsDesktop::readForm(const std::string& stored) const
{
    if (m_layout->form == WallpaperForm::Path || stored.empty())
        return stored;
    gchar* hostname = nullptr;
    // Percent escapes are decoded, so a%20b.png in a file URI reads as a b.png; a URI that names a
    // host fills hostname and stays as stored.
    gchar* path = g_filename_from_uri(stored.c_str(), &hostname, nullptr);
    // Any URI that is not a plain local file reads as itself, so that it can be put back as it was.
    std::string result = path && !hostname ? std::string(path) : stored;
    g_free(path);
    g_free(hostname);
    return result;
}

std::optional<RecoveryRecord> GSettingsDesktop::heldByOthers()
{
    if (access(m_recordPath.c_str(), F_OK) != 0)
        return std::nullopt;
    try {
        RecordHolders::Guard guard(*m_holders);
        if (!m_holders->othersHold())
            return std::nullopt;
        std::optional<RecoveryRecord> record = RecoveryRecord::Load(m_recordPath);
        if (record && record->schema == m_schemaId)
            return record;
    } catch (const std::exception& e) {
        Warn(e.what());
    }
    return std::nullopt;
}

// A failure counts as no other holder. The callers then go on to write, which takes the guard
// itself and refuses when that fails.
bool GSettingsDesktop::othersHold()
{
    try {
        RecordHolders::Guard guard(*m_holders);
        return m_holders->othersHold();
    } catch (const std::exception& e) {
        Warn(e.what());
        return false;
    }
}

std::optional<std::string> GSettingsDesktop::storedWallpaper(const std::string& path) const
{
    if (path.empty())
        return path;
    // Comes before the UTF-8 check because the conversion escapes bytes outside ASCII, so a file
    // name in another encoding can still be stored. /tmp/a b.png becomes a file URI ending in
    // a%20b.png.
    if (m_layout->form == WallpaperForm::Uri && path.front() == '/') {
        gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
        if (!uri)
            return std::nullopt;
        std::string result = uri;
        g_free(uri);
        return result;
    }
    // The settings hold UTF-8 only.
    if (!g_utf8_validate(path.data(), static_cast<gssize>(path.size()), nullptr))
        return std::nullopt;
    if (m_layout->form == WallpaperForm::Uri && !g_uri_peek_scheme(path.c_str()))
        return std::nullopt;
    return path;
}

std::vector<GSettingsDesktop::Change> GSettingsDesktop::wallpaperChanges(
    const std::string& path, const std::string& stored) const
{
    std::vector<Change> changes{{m_layout->wallpaperKey, stored}};
    if (m_settings->isTouched(DarkKey))
        changes.push_back({DarkKey, stored});
    const bool none = path.empty();
    // For a removal, takes fails on a key the schema lacks or an enum without the nick, and that
    // key is then left out.
    for (const auto& [key, plain] : {std::pair{OptionsKey, "none"}, std::pair{ShadingKey, "solid"}}) {
        // Without a wallpaper only the plain colour shows; with one again the user's options return.
        if (!none)
            changes.push_back({key, std::nullopt});
        else if (m_settings->takes(key, plain))
            changes.push_back({key, std::string(plain)});
    }
    return changes;
}

bool GSettingsDesktop::setWallpaper(const std::string& path)
{
    const std::optional<std::string> stored = storedWallpaper(path);
    if (!stored)
        return false;
    // Reset only after the path passed, so a refused one leaves an earlier wallpaper waiting.
    m_pendingWallpaper.reset();
    // A wallpaper back while others hold would undo their takeover: it waits for the colour.
    if (m_takeover && !path.empty() && othersHold()) {
        // True although nothing is written yet: setBackgroundColor decides whether this wallpaper
        // is dropped or written.
        m_pendingWallpaper = path;
        return true;
    }
    return write(wallpaperChanges(path, *stored));
}

COLORREF GSettingsDesktop::backgroundColor()
{
    if (!m_takeover) {
        if (const std::optional<RecoveryRecord> shared = heldByOthers())
            if (const std::optional<std::string> original = m_settings->original(*shared, ColorKey))
                return ParseColor(*original).value_or(0);
    }
    return ParseColor(m_settings->string(ColorKey)).value_or(0);
}

bool GSettingsDesktop::setBackgroundColor(COLORREF color)
{
    if (color > 0xFFFFFF)
        return false;
    if (m_takeover) {
        const std::optional<std::string> pending = std::move(m_pendingWallpaper);
        // A moved-from optional still counts as filled, so it is emptied by hand.
        m_pendingWallpaper.reset();
        const std::string intended = pending ? *pending : wallpaper().value_or("");
        const bool back = SameWallpaper(intended, m_takeover->wallpaper) && color == m_takeover->color;
        // Others still show their takeover, so neither wallpaper nor colour is written. A waiting
        // wallpaper ends this instance's part even when the colour differs from the saved one;
        // back alone covers, for instance, a user who had no wallpaper, since an empty path never
        // waits.
        if ((back || pending) && othersHold()) {
            letGo();
            return true;
        }
        // The others let go meanwhile: the wallpaper that waited goes first.
        if (pending)
            write(wallpaperChanges(*pending, storedWallpaper(*pending).value_or("")));
    }
    const bool written = write({{ColorKey, FormatColor(color)}});
    finishIfRestored();
    return written;
}

// The writes point into the list of changes given to planWrites, which must outlive the plan.
struct GSettingsDesktop::Plan {
    std::vector<std::pair<const Change*, Variant>> writes; // in order; no value puts the key back
    bool grew = false;                                     // the record lists a value it did not before
    bool allWritable = true;
};

bool GSettingsDesktop::write(const std::vector<Change>& changes)
{
    // Held until return, so no other instance can join or save the record between the save and the
    // apply here. The optional lets the guard be built inside the try and outlive it.
    std::optional<RecordHolders::Guard> guard;
    try {
        guard.emplace(*m_holders);
    } catch (const std::exception& e) {
        Warn(std::string(e.what()) + "; the desktop background is left as it is");
        return false;
    }
    const bool fresh = !m_takeover;
    bool adopted = false;
    if (fresh) {
        const std::optional<bool> begun = beginTakeover();
        if (!begun)
            return false;
        adopted = *begun;
    } else {
        // Others may have added what they wrote since.
        try {
            // Saving a stale copy would erase their values, and a recovery would then take those
            // for the user's own changes. If the load fails, the copy in memory serves.
            if (std::optional<RecoveryRecord> onDisk = RecoveryRecord::Load(m_recordPath))
                if (onDisk->schema == m_schemaId)
                    m_takeover->record = *onDisk;
        } catch (const std::exception&) {
        }
    }

    // The record on disk lists every value written before the write itself happens, so a crash in
    // between still finds each key holding a value it knows.
    RecoveryRecord next = m_takeover->record;
    // Planned on a copy, so a failed save leaves the takeover's record without values that never
    // reached the disk.
    Plan plan = planWrites(changes, next);
    // An adopted record is already on disk and is saved only when it grew; a new one is saved in
    // any case.
    if (plan.grew || (fresh && !adopted)) {
        try {
            next.save(m_recordPath);
        } catch (const std::exception& e) {
            Warn(std::string(e.what()) + "; the desktop background is left as it is");
            if (fresh)
                letGo();
            return false;
        }
        m_takeover->record = next;
    }

    // A null value stands for a put-back. planWrites lists only keys it found in the record, so
    // find has an answer here.
    for (const auto& [change, value] : plan.writes) {
        if (value)
            m_settings->set(change->key, value.get());
        else
            m_settings->putBack(*m_takeover->record.find(change->key));
    }
    m_settings->apply();
    return plan.allWritable;
}

std::optional<bool> GSettingsDesktop::beginTakeover()
{
    std::optional<RecoveryRecord> shared;
    // While others hold, the record describes a live takeover, so it is read and not undone.
    if (m_holders->othersHold()) {
        try {
            shared = RecoveryRecord::Load(m_recordPath);
        } catch (const std::exception& e) {
            Warn(e.what());
        }
    } else {
        // A takeover that a killed run left goes back before this one saves the settings.
        RecoverUnlocked(m_recordPath);
    }
    m_takeover = std::make_unique<Takeover>();
    const bool adopted = shared && shared->schema == m_schemaId;
    if (adopted) {
        // The settings show the others' takeover: the user's are those in their record.
        m_takeover->record = *shared;
        const RecoveryRecord& record = m_takeover->record;
        m_takeover->wallpaper = readForm(m_settings->original(record, m_layout->wallpaperKey).value_or(""));
        m_takeover->color = ParseColor(m_settings->original(record, ColorKey).value_or("")).value_or(0);
    } else {
        m_takeover->record.schema = m_schemaId;
        // Keeps each value as GVariant text, which parse reads back, and whether the user had set
        // it, which decides between reset and write in putBack.
        for (const std::string& key : m_settings->touchedKeys())
            m_takeover->record.keys.push_back({key, m_settings->text(key), m_settings->userSet(key), {}});
        m_takeover->wallpaper = readForm(m_settings->string(m_layout->wallpaperKey));
        m_takeover->color = ParseColor(m_settings->string(ColorKey)).value_or(0);
    }
    try {
        // Joins last: none of the new values is written yet, so on failure dropping m_takeover is
        // enough.
        m_holders->join();
    } catch (const std::exception& e) {
        Warn(std::string(e.what()) + "; the desktop background is left as it is");
        m_takeover.reset();
        return std::nullopt;
    }
    return adopted;
}

GSettingsDesktop::Plan GSettingsDesktop::planWrites(const std::vector<Change>& changes, RecoveryRecord& next) const
{
    Plan plan;
    for (const Change& change : changes) {
        RecoveryRecord::Key* key = next.find(change.key);
        if (!key || !m_settings->writable(change.key)) {
            plan.allWritable = false;
            continue;
        }
        if (!change.value) {
            // A key the takeover never wrote is left as it is.
            if (!key->written.empty())
                plan.writes.emplace_back(&change, nullptr);
            continue;
        }
        Variant value = TakeVariant(g_variant_new_string(change.value->c_str()));
        // The list holds each text once: writing '#000000' a second time in a running takeover
        // adds nothing and needs no save.
        const std::string text = PrintVariant(value.get());
        // Even the original value counts: written, it turns a key at its default into a set one.
        if (std::find(key->written.begin(), key->written.end(), text) == key->written.end()) {
            key->written.push_back(text);
            plan.grew = true;
        }
        plan.writes.emplace_back(&change, std::move(value));
    }
    return plan;
}

// A colour write has three outcomes. Wallpaper and colour both match the saved ones: the takeover
// is undone. Another wallpaper shows: the takeover ends and that wallpaper stays. No wallpaper
// shows: the takeover goes on, as after setWallpaper with an empty path and then black over a
// user's picture.
void GSettingsDesktop::finishIfRestored()
{
    if (!m_takeover)
        return;
    const std::string now = wallpaper().value_or("");
    const bool back = SameWallpaper(now, m_takeover->wallpaper) && backgroundColor() == m_takeover->color;
    if (!back && now.empty())
        return;
    try {
        RecordHolders::Guard guard(*m_holders);
        // Holders that remain keep the record and their takeover.
        if (!m_holders->othersHold()) {
            // Without back, the present values become the user's, so only the record goes.
            if (back)
                m_settings->putBackWritten(m_takeover->record);
            DropRecord(m_recordPath);
        }
    } catch (const std::exception& e) {
        Warn(e.what());
    }
    letGo();
}

// Restores without comparing, unlike finishIfRestored, and so also works halfway through a
// takeover.
void GSettingsDesktop::putBackTakeover()
{
    if (!m_takeover)
        return;
    try {
        RecordHolders::Guard guard(*m_holders);
        if (!m_holders->othersHold()) {
            // What others wrote and recorded before they let go goes back too.
            std::optional<RecoveryRecord> record = RecoveryRecord::Load(m_recordPath);
            // The disk copy may list values that only others wrote; the one in memory serves when
            // there is no record for this schema.
            m_settings->putBackWritten(record && record->schema == m_schemaId ? *record : m_takeover->record);
            DropRecord(m_recordPath);
        }
    } catch (const std::exception& e) {
        Warn(e.what());
    }
    letGo();
}

// Writes no settings, so callers put back what they need first. Afterwards reads go through the
// other holders' record again for as long as they hold.
void GSettingsDesktop::letGo()
{
    m_holders->leave();
    m_takeover.reset();
    m_pendingWallpaper.reset();
}

} // namespace user32
