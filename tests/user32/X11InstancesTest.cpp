// Several instances on one X11 root, each a process of its own: whatever order they end in, and
// whichever is killed, the user's background comes back pixel for pixel with the properties that
// named it, once no instance holds the desktop. Backgrounds are set by the real tools.

#include "user32/DesktopBackend.h"
#include "user32/memory/MemoryDesktop.h"
#include "user32/x11/X11RootDesktop.h"

#include "Instance.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace user32;
using testsupport::InstanceOrder;
using testsupport::InstanceStep;
using testsupport::Rgb;
using testsupport::ScreenPixel;

namespace {

const Rgb Key{16, 0, 16};

// The program's desktop routines, as an instance serves them: "start", "take", "restore".
int RunInstance()
{
    // Both values live outside the callback because "take" and "restore" arrive as separate
    // commands. A "restore" with no "take" before it would write an empty path and colour 0, which
    // is black.
    std::string saved;
    COLORREF savedColor = 0;
    const int status = testsupport::ServeInstance([&](const std::string& command) {
        if (command == "start") {
            // Installing the backend is a command of its own, so a test can look at what a mere
            // start does to a takeover that a killed instance left behind.
            UseDesktopBackend(std::make_unique<X11RootDesktop>());
        } else if (command == "take") {
            char buffer[MAX_PATH + 1] = {};
            SystemParametersInfoA(SPI_GETDESKWALLPAPER, MAX_PATH, buffer, 0);
            saved = buffer;
            savedColor = GetSysColor(COLOR_BACKGROUND);
            char empty[] = "";
            SystemParametersInfoA(SPI_SETDESKWALLPAPER, 0, empty, 0);
            const int element = COLOR_BACKGROUND;
            const COLORREF key = 0x00100010;
            SetSysColors(1, &element, &key);
        } else if (command == "restore") {
            SystemParametersInfoA(SPI_SETDESKWALLPAPER, 0, saved.data(), 0);
            const int element = COLOR_BACKGROUND;
            SetSysColors(1, &element, &savedColor);
        }
    });
    // Replaces the X11 backend while the process still runs normally. A killed instance never gets
    // here, so its takeover stays on the root for others to deal with.
    UseDesktopBackend(std::make_unique<MemoryDesktop>());
    return status;
}

Atom AtomOf(Display* d, const char* name)
{
    return XInternAtom(d, name, False);
}

std::optional<unsigned long> PixmapProperty(Display* d, const char* name)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::optional<unsigned long> id;
    // Reads at most one 32-bit item of whatever type the property has. Xlib hands format 32 data
    // over as an array of longs, 8 bytes each on 64-bit Linux, hence the cast to unsigned long
    // below.
    XGetWindowProperty(d, DefaultRootWindow(d), AtomOf(d, name), 0, 1, False, AnyPropertyType, &type, &format,
        &count, &after, &data);
    // A missing or empty property, or one of another format, gives nullopt.
    if (data && format == 32 && count == 1)
        id = *reinterpret_cast<unsigned long*>(data);
    if (data)
        XFree(data);
    return id;
}

bool HasProperty(Display* d, const char* name)
{
    int count = 0;
    // Xlib returns null and a count of 0 when the root has no properties, so the loop does not
    // run.
    Atom* atoms = XListProperties(d, DefaultRootWindow(d), &count);
    bool found = false;
    for (int i = 0; i < count; ++i)
        found = found || atoms[i] == AtomOf(d, name);
    if (atoms)
        XFree(atoms);
    return found;
}

/// What the root shows and which properties name its background, as a user's tools see them.
struct RootState {
    std::vector<unsigned long> pixels;
    std::map<std::string, std::optional<unsigned long>> properties;

    static RootState Now()
    {
        Display* d = XOpenDisplay(nullptr);
        RootState state;
        const int width = DisplayWidth(d, DefaultScreen(d)), height = DisplayHeight(d, DefaultScreen(d));
        XImage* image = XGetImage(d, DefaultRootWindow(d), 0, 0, static_cast<unsigned>(width),
            static_cast<unsigned>(height), AllPlanes, ZPixmap);
        for (int y = 0; image && y < height; ++y)
            for (int x = 0; x < width; ++x)
                state.pixels.push_back(XGetPixel(image, x, y) & 0xffffff);
        if (image)
            XDestroyImage(image);
        for (const char* name : {"_XROOTPMAP_ID", "ESETROOT_PMAP_ID", "_XSETROOT_ID", "_LOOPWALL_WALLPAPER_PIXMAP"})
            state.properties[name] = PixmapProperty(d, name);
        XCloseDisplay(d);
        return state;
    }

    /// How many pixels differ from other's.
    std::size_t differences(const RootState& other) const
    {
        // Captures of different size count as wholly different. Their sum cannot be 0, because at
        // most one of two unequal sizes is: an empty capture against 1024 x 768 gives 786432.
        if (pixels.size() != other.pixels.size())
            return pixels.size() + other.pixels.size();
        std::size_t n = 0;
        for (std::size_t i = 0; i < pixels.size(); ++i)
            n += pixels[i] != other.pixels[i];
        return n;
    }
};

// A root pixmap as feh, nitrogen or Esetroot leave it: a picture in a pixmap retained after its
// connection closed, shown and published in both properties.
void PublishRootPixmap()
{
    Display* d = XOpenDisplay(nullptr);
    const int screen = DefaultScreen(d);
    const Window root = RootWindow(d, screen);
    const unsigned width = static_cast<unsigned>(DisplayWidth(d, screen));
    const unsigned height = static_cast<unsigned>(DisplayHeight(d, screen));
    const Pixmap pixmap = XCreatePixmap(d, root, width, height, static_cast<unsigned>(DefaultDepth(d, screen)));
    GC gc = XCreateGC(d, pixmap, 0, nullptr);
    for (unsigned y = 0; y < height; y += 16) {
        // Gives each band of 16 rows its own colour, so a shifted or wrongly tiled restore shows
        // up in the pixel count. At y = 16 red is 80, green 255 - 4 = 251 and blue 64, which makes
        // 0x50fb40. From y = 64 on, red passes 255 and its excess bits fall outside a 24-bit
        // root's depth.
        XSetForeground(d, gc, (y * 5) << 16 | (255 - y / 4) << 8 | 0x40);
        XFillRectangle(d, pixmap, gc, 0, static_cast<int>(y), width, 16);
    }
    XSetForeground(d, gc, 0xffffff);
    // Arc angles are in 64ths of a degree, so 360 * 64 is the full ellipse.
    XFillArc(d, pixmap, gc, 300, 200, 400, 300, 0, 360 * 64);
    XFreeGC(d, gc);
    XSetWindowBackgroundPixmap(d, root, pixmap);
    // Setting a window's background does not repaint it; the clear does.
    XClearWindow(d, root);
    for (const char* name : {"_XROOTPMAP_ID", "ESETROOT_PMAP_ID"})
        XChangeProperty(d, root, AtomOf(d, name), XA_PIXMAP, 32, PropModeReplace,
            reinterpret_cast<const unsigned char*>(&pixmap), 1);
    // Must come before the close, which would otherwise free the pixmap. It then lives on in the
    // server until XKillClient is called on its id, as Reset does.
    XSetCloseDownMode(d, RetainPermanent);
    XCloseDisplay(d);
}

// A named way to set the root's background. The setter is a plain function pointer, so the lambdas
// below cannot capture anything and get the folder for their files as an argument.
struct Background {
    const char* name;
    void (*set)(const testsupport::TempDir& dir);
};

// GoogleTest finds this through the argument's namespace and prints the name in place of the
// struct's raw bytes.
void PrintTo(const Background& b, std::ostream* out)
{
    *out << b.name;
}

const Background Backgrounds[] = {
    {"SolidColour", [](const testsupport::TempDir&) { testsupport::Run({"xsetroot", "-solid", "#336699"}); }},
    {"PublishedPixmap", [](const testsupport::TempDir&) { PublishRootPixmap(); }},
    // Tiled from a pixmap that only _XSETROOT_ID's retained client keeps; the program exits.
    {"ImageMagickDisplay",
        [](const testsupport::TempDir& dir) {
            const std::string image = (dir / "picture.png").string();
            testsupport::Run({"convert", "-size", "240x130", "gradient:#e02020-#2040e0", "-fill", "white", "-draw",
                "circle 120,65 120,20", image});
            testsupport::Run({"display", "-window", "root", image});
        }},
    // A tile that no property names at all.
    {"XsetrootBitmap",
        [](const testsupport::TempDir& dir) {
            const std::string bitmap = (dir / "tile.xbm").string();
            testsupport::Run({"convert", "-size", "24x24", "pattern:checkerboard", bitmap});
            testsupport::Run({"xsetroot", "-bitmap", bitmap, "-fg", "#c03000", "-bg", "#00a0c0"});
        }},
};

// A step names the instance, what happens to it, and whether the takeover must still show
// afterwards. The last step of each order has false there, which is where the user's background
// must be back. A kill leaves true even with no other instance running, since nothing has yet
// undone the takeover.
const InstanceOrder Orders[] = {
    {"AB", {{'A', "take", true}, {'B', "take", true}, {'A', "close", true}, {'B', "close", false}}},
    {"BA", {{'A', "take", true}, {'B', "take", true}, {'B', "close", true}, {'A', "close", false}}},
    {"KillA", {{'A', "take", true}, {'B', "take", true}, {'A', "kill", true}, {'B', "close", false}}},
    {"KillB", {{'A', "take", true}, {'B', "take", true}, {'B', "kill", true}, {'A', "close", false}}},
    {"KillThenStart", {{'A', "take", true}, {'A', "kill", true}, {'B', "start", false}}},
    {"KillThenTakeAndClose", {{'A', "take", true}, {'A', "kill", true}, {'B', "take", true}, {'B', "close", false}}},
    {"Three",
        {{'A', "take", true}, {'B', "take", true}, {'C', "take", true}, {'B', "close", true}, {'A', "kill", true},
            {'C', "close", false}}},
};

class CleanRoot : public testing::Test {
protected:
    void SetUp() override
    {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display)
            GTEST_SKIP() << "no X display";
        Reset();
    }
    void TearDown() override { Reset(); }

    // Frees what the setters retained, and leaves a plain root without any of the properties.
    static void Reset()
    {
        Display* d = XOpenDisplay(nullptr);
        // The ids read below may name resources that are already gone, and Xlib's default handler
        // would end the process on that error. The handler applies to the whole process and stays
        // installed.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        // The ids have to be read before the properties are deleted further down. ESETROOT_PMAP_ID
        // is not in this list because PublishRootPixmap stores the same pixmap in both properties.
        for (const char* name : {"_XROOTPMAP_ID", "_XSETROOT_ID", "_LOOPWALL_WALLPAPER_PIXMAP"})
            if (const std::optional<unsigned long> id = PixmapProperty(d, name))
                XKillClient(d, *id);
        for (const char* name : {"_XROOTPMAP_ID", "ESETROOT_PMAP_ID", "_XSETROOT_ID", "_LOOPWALL_WALLPAPER",
                 "_LOOPWALL_WALLPAPER_PIXMAP", "_LOOPWALL_DESKTOP_COLOR", "_LOOPWALL_HOLDERS", "_LOOPWALL_SAVED",
                 "_LOOPWALL_SAVED_WALLPAPER", "_LOOPWALL_SAVED_PATH"})
            XDeleteProperty(d, DefaultRootWindow(d), AtomOf(d, name));
        // A plain pixel replaces the background pixmap, and the clear makes it visible.
        XSetWindowBackground(d, DefaultRootWindow(d), BlackPixel(d, DefaultScreen(d)));
        XClearWindow(d, DefaultRootWindow(d));
        XSync(d, False);
        XCloseDisplay(d);
    }
};

// Runs each of the 4 backgrounds with each of the 7 orders, 28 tests, with the root reset before
// and after each one.
class X11Instances : public CleanRoot, public testing::WithParamInterface<std::tuple<Background, InstanceOrder>> {};

TEST_P(X11Instances, TheUsersBackgroundComesBackOnceNoInstanceHoldsTheDesktop)
{
    const auto& [background, order] = GetParam();
    testsupport::TempDir dir;
    background.set(dir);
    const RootState user = RootState::Now();
    // Index 512 * 1024 + 100 is the point (100, 512) on a root 1024 wide. It must not have the key
    // colour already, or the checks for a held desktop would pass without a takeover. If the
    // capture failed, at() throws.
    ASSERT_NE(user.pixels.at(512 * 1024 + 100), 0x100010ul);

    testsupport::InstanceRun run;
    for (const InstanceStep& step : order.steps) {
        const std::string what = std::string(1, step.instance) + " " + step.action;
        ASSERT_TRUE(run.perform(step)) << what;
        // While the desktop is held, one pixel is enough to show the key colour. Once it is
        // released, the whole screen and the properties must match the state recorded before the
        // first step.
        if (step.heldAfter) {
            EXPECT_EQ(ScreenPixel(100, 384), Key) << what;
        } else {
            const RootState now = RootState::Now();
            EXPECT_EQ(now.differences(user), 0u) << what << ": pixels differ from the user's background";
            EXPECT_EQ(now.properties, user.properties) << what;
        }
    }
    Display* d = XOpenDisplay(nullptr);
    for (const char* name : {"_LOOPWALL_HOLDERS", "_LOOPWALL_SAVED"})
        EXPECT_FALSE(HasProperty(d, name)) << name << " left behind";
    XCloseDisplay(d);
}

INSTANTIATE_TEST_SUITE_P(Runs, X11Instances, testing::Combine(testing::ValuesIn(Backgrounds), testing::ValuesIn(Orders)),
    [](const testing::TestParamInfo<std::tuple<Background, InstanceOrder>>& info) {
        // Gives names such as SolidColour_AB. GoogleTest accepts just letters, digits and
        // underscores here.
        return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

// Our own wallpaper from an earlier run: an image file in a pixmap of ours, named in our properties too.
const Background LoopwallImage = {"LoopwallImage", [](const testsupport::TempDir& dir) {
    const std::string image = (dir / "ours.png").string();
    testsupport::Run({"convert", "-size", "320x200", "gradient:#20e020-#2020e0", image});
    X11RootDesktop().setWallpaper(image);
}};

// How the next instance finds what a killed one left: at its start, or, running since before the
// kill, at its own takeover (which it then ends).
enum class Next { Starts, TakesAndCloses };

// After a kill the user sets a background of their own.
struct Replacement {
    const char* name;
    const Background& before; // the user's background that the killed instance took over
    const Background& after;  // the one the user set while the takeover was left on show
    Next next = Next::Starts;
};

void PrintTo(const Replacement& r, std::ostream* out)
{
    *out << r.name;
}

class KilledTakeover : public CleanRoot, public testing::WithParamInterface<Replacement> {};

TEST_P(KilledTakeover, TheNextStartKeepsWhatTheUserSetSinceAndBringsBackTheRest)
{
    const Replacement& r = GetParam();
    testsupport::TempDir dir;
    r.before.set(dir);
    const RootState user = RootState::Now();
    testsupport::Instance killed;
    ASSERT_TRUE(killed.say("start"));
    ASSERT_TRUE(killed.say("take"));
    testsupport::Instance next;
    if (r.next == Next::TakesAndCloses) {
        ASSERT_TRUE(next.say("start"));
    }
    killed.kill9();
    r.after.set(dir);
    const RootState chosen = RootState::Now();

    if (r.next == Next::TakesAndCloses) {
        ASSERT_TRUE(next.say("take"));
        EXPECT_EQ(ScreenPixel(100, 384), Key);
        ASSERT_TRUE(next.say("restore") && next.finish());
    } else {
        ASSERT_TRUE(next.say("start"));
    }
    const RootState now = RootState::Now();
    EXPECT_EQ(now.differences(chosen), 0u) << "the root the user painted keeps what they painted";
    // What the user's setter named stays; what it left as the takeover left it comes back.
    for (const auto& [name, id] : now.properties)
        EXPECT_EQ(id, chosen.properties.at(name) ? chosen.properties.at(name) : user.properties.at(name)) << name;
    Display* d = XOpenDisplay(nullptr);
    EXPECT_FALSE(HasProperty(d, "_LOOPWALL_SAVED"));
    XCloseDisplay(d);

    // Read as the user set it: no property of ours brings the takeover's colour back.
    X11RootDesktop fresh;
    const std::optional<unsigned long> shown = chosen.properties.at("_XROOTPMAP_ID");
    EXPECT_EQ(fresh.wallpaper(), shown ? X11RootDesktop::PixmapToken(*shown) : "");
    const unsigned long corner = chosen.pixels.at(0);
    EXPECT_EQ(fresh.getSysColor(COLOR_BACKGROUND), (corner >> 16) | (corner & 0xff00) | ((corner & 0xff) << 16));
}

INSTANTIATE_TEST_SUITE_P(Replacements, KilledTakeover,
    testing::Values(Replacement{"DisplayThenSolidColour", Backgrounds[2], Backgrounds[0]},
        Replacement{"DisplayThenPublishedPixmap", Backgrounds[2], Backgrounds[1]},
        Replacement{"PublishedPixmapThenSolidColour", Backgrounds[1], Backgrounds[0]},
        Replacement{"XsetrootBitmapThenSolidColour", Backgrounds[3], Backgrounds[0]},
        Replacement{"LoopwallImageThenSolidColour", LoopwallImage, Backgrounds[0]},
        Replacement{"LoopwallImageThenPublishedPixmap", LoopwallImage, Backgrounds[1]},
        Replacement{"PublishedPixmapThenSolidColourWhileAnotherRuns", Backgrounds[1], Backgrounds[0], Next::TakesAndCloses},
        Replacement{"DisplayThenPublishedPixmapWhileAnotherRuns", Backgrounds[2], Backgrounds[1], Next::TakesAndCloses}),
    [](const testing::TestParamInfo<Replacement>& info) { return info.param.name; });

} // namespace

int main(int argc, char** argv)
{
    // Decided before GoogleTest starts, so a process launched as an instance runs no tests itself.
    if (testsupport::IsInstance())
        return RunInstance();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
