// The X11 root-window desktop on a real X server: colours, wallpapers (ours and another program's),
// the work area. Reads back from the server and the screen, never from the backend's memory.

#include "user32/DesktopBackend.h"
#include "user32/memory/MemoryDesktop.h"
#include "user32/x11/X11RootDesktop.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

using namespace user32;
using testsupport::Rgb;
using testsupport::ScreenPixel;

namespace {

// Points of the 1024x768 screen checked for what the root shows: both halves, corners included.
constexpr int LeftX = 100, RightX = 900, MidY = 384;

// COLORREF keeps red in the lowest byte, so {1, 2, 3} becomes 0x00030201. Pixel values for the
// server are built the other way round, with red on top, as PublishOtherPixmap does.
COLORREF Colorref(const Rgb& c)
{
    return static_cast<COLORREF>(c.r | (c.g << 8) | (c.b << 16));
}

std::string Hash(const Rgb& c)
{
    // Eight bytes hold the hash sign, six hex digits and the terminating null. That is exact as
    // long as each component fits two hex digits.
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", c.r, c.g, c.b);
    return text;
}

// The takeover as the program does it; returns the saved wallpaper and colour.
std::pair<std::string, COLORREF> TakeOver()
{
    // The buffer has one byte more than the size passed on and starts zeroed, so it still ends in
    // a null if all MAX_PATH characters are filled.
    char buffer[MAX_PATH + 1] = {};
    SystemParametersInfoA(SPI_GETDESKWALLPAPER, MAX_PATH, buffer, 0);
    // Colour and wallpaper are both read before either is changed; read later, they would be the
    // takeover's own values and Restore would have nothing to bring back.
    const COLORREF color = GetSysColor(COLOR_BACKGROUND);
    char empty[] = "";
    SystemParametersInfoA(SPI_SETDESKWALLPAPER, 0, empty, 0);
    const int element = COLOR_BACKGROUND;
    // The key colour has red 0x10 and blue 0x10, which the tests look for on the screen as Rgb{16,
    // 0, 16}.
    const COLORREF key = 0x00100010;
    SetSysColors(1, &element, &key);
    return {buffer, color};
}

// The path is taken by value because the call wants a pointer to writable characters; the copy
// lives until the call has returned.
BOOL SetWallpaper(std::string path)
{
    return SystemParametersInfoA(SPI_SETDESKWALLPAPER, 0, path.data(), 0);
}

void SetColor(COLORREF color)
{
    const int element = COLOR_BACKGROUND;
    SetSysColors(1, &element, &color);
}

// Expects the pair TakeOver returned. The wallpaper goes first and the colour second, the same
// order in which TakeOver replaced them.
void Restore(const std::pair<std::string, COLORREF>& saved)
{
    SetWallpaper(saved.first);
    SetColor(saved.second);
}

// The root as another process sees it, over a connection of the test's own.
class RootView {
public:
    // m_display must stay declared before m_root: members are initialised in that order, and
    // DefaultRootWindow reads the open display. A reachable server is a precondition, which is why
    // the fixture creates the view only once DISPLAY is known to be set.
    RootView()
        : m_display(XOpenDisplay(nullptr))
        , m_root(DefaultRootWindow(m_display))
    {
    }
    ~RootView() { XCloseDisplay(m_display); }

    Atom atom(const char* name) { return XInternAtom(m_display, name, False); }

    // Returns nothing when the property is missing, has another type or is not made of 32-bit
    // items, so callers can treat an empty result as "not set". At most 64 items are read. Xlib
    // hands out 32-bit items as an array of C longs, even where a long has 64 bits, hence the cast
    // to unsigned long.
    std::vector<unsigned long> longs(const char* name, Atom type)
    {
        Atom actual = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        std::vector<unsigned long> values;
        XGetWindowProperty(m_display, m_root, atom(name), 0, 64, False, type, &actual, &format, &count, &after, &data);
        if (data && format == 32)
            values.assign(reinterpret_cast<unsigned long*>(data), reinterpret_cast<unsigned long*>(data) + count);
        if (data)
            XFree(data);
        return values;
    }

    // Takes longs for the same reason as longs() returns them. The XSync makes sure the server has
    // processed the change before the backend or another process, on a connection of its own,
    // looks at the property.
    void setLongs(const char* name, Atom type, const std::vector<unsigned long>& values)
    {
        XChangeProperty(m_display, m_root, atom(name), type, 32, PropModeReplace,
            reinterpret_cast<const unsigned char*>(values.data()), static_cast<int>(values.size()));
        XSync(m_display, False);
    }

    // Deleting a property that is not there is no error in X, so ClearRoot can go through all its
    // names without asking first.
    void remove(const char* name)
    {
        XDeleteProperty(m_display, m_root, atom(name));
        XSync(m_display, False);
    }

    std::optional<unsigned long> rootPixmap()
    {
        const std::vector<unsigned long> ids = longs("_XROOTPMAP_ID", XA_PIXMAP);
        return ids.empty() ? std::nullopt : std::optional<unsigned long>(ids[0]);
    }

    // Asking for the geometry of a freed id raises an X error, and Xlib's default handler would
    // end the test process. The handler is swapped for a silent one during the request and put
    // back after the XSync, when no error of this request can still be on its way. The handler is
    // process-wide, not per connection. A window's id counts as existing too, since it is also a
    // drawable.
    bool exists(unsigned long pixmap)
    {
        const XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        Window root;
        int x, y;
        unsigned w, h, border, depth;
        const Status found = XGetGeometry(m_display, pixmap, &root, &x, &y, &w, &h, &border, &depth);
        XSync(m_display, False);
        XSetErrorHandler(previous);
        return found != 0;
    }

    // XKillClient takes down the whole client that created the resource, not just the one id. For
    // a client that closed its connection with its resources retained, this is how they are freed.
    void kill(unsigned long resource)
    {
        XKillClient(m_display, resource);
        XSync(m_display, False);
    }

    Display* display() { return m_display; }

private:
    Display* m_display;
    Window m_root;
};

// A root pixmap as another wallpaper setter leaves it: left half one colour, right half another,
// retained after its connection closed, shown and published in _XROOTPMAP_ID only.
unsigned long PublishOtherPixmap(const Rgb& left, const Rgb& right)
{
    Display* d = XOpenDisplay(nullptr);
    const int screen = DefaultScreen(d);
    const Window root = RootWindow(d, screen);
    const Pixmap pixmap = XCreatePixmap(d, root, 1024, 768, static_cast<unsigned>(DefaultDepth(d, screen)));
    GC gc = XCreateGC(d, pixmap, 0, nullptr);
    for (const auto& [colour, x] : {std::pair{left, 0}, std::pair{right, 512}}) {
        // The pixel is composed as 0xRRGGBB, which assumes a true-colour screen with red in the
        // high byte. {250, 10, 10} becomes 0xfa0a0a.
        XSetForeground(d, gc, static_cast<unsigned long>((colour.r << 16) | (colour.g << 8) | colour.b));
        XFillRectangle(d, pixmap, gc, x, 0, 512, 768);
    }
    XFreeGC(d, gc);
    XSetWindowBackgroundPixmap(d, root, pixmap);
    XClearWindow(d, root);
    XChangeProperty(d, root, XInternAtom(d, "_XROOTPMAP_ID", False), XA_PIXMAP, 32, PropModeReplace,
        reinterpret_cast<const unsigned char*>(&pixmap), 1);
    // This has to come before the connection closes. Otherwise the server frees the pixmap
    // together with the client, and the published id would name nothing. XCloseDisplay also sends
    // what is still buffered, so the root is painted when the function returns.
    XSetCloseDownMode(d, RetainPermanent);
    XCloseDisplay(d);
    return pixmap;
}

// Each test starts from a root without the listed properties and with a new X11RootDesktop behind
// the user32 functions. Tests act through those functions or through other programs, and check
// through m_view, the screen and further backend instances.
class X11Root : public testing::Test {
protected:
    void SetUp() override
    {
        const char* display = std::getenv("DISPLAY");
        // GTEST_SKIP returns from here with m_view still empty. TearDown runs all the same and
        // takes the empty view as the sign that there is nothing to undo.
        if (!display || !*display)
            GTEST_SKIP() << "no X display";
        m_view.emplace();
        // The work area is remembered before a test can change it, and the root is cleared before
        // the backend is created, so the backend finds nothing left by an earlier test.
        m_workArea = m_view->longs("_NET_WORKAREA", XA_CARDINAL);
        ClearRoot();
        UseDesktopBackend(std::make_unique<X11RootDesktop>());
    }

    void TearDown() override
    {
        if (!m_view)
            return;
        // The backend is swapped first, so that X11RootDesktop is no longer the one in use when
        // the pixmaps are killed and the properties deleted.
        UseDesktopBackend(std::make_unique<MemoryDesktop>());
        // The check comes first because killing by an id that no longer exists is an X error,
        // which would end the process.
        for (const unsigned long pixmap : m_others)
            if (m_view->exists(pixmap))
                m_view->kill(pixmap);
        // Our own pixmaps are found through the property that names them, so this must happen
        // before ClearRoot deletes it; afterwards their ids would be lost and the pixmaps would
        // stay in the server.
        for (const unsigned long pixmap : m_view->longs("_LOOPWALL_WALLPAPER_PIXMAP", XA_PIXMAP))
            if (m_view->exists(pixmap))
                m_view->kill(pixmap);
        ClearRoot();
        if (m_workArea.empty())
            m_view->remove("_NET_WORKAREA");
        else
            m_view->setLongs("_NET_WORKAREA", XA_CARDINAL, m_workArea);
    }

    void ClearRoot()
    {
        for (const char* name : {"_XROOTPMAP_ID", "ESETROOT_PMAP_ID", "_LOOPWALL_WALLPAPER", "_LOOPWALL_WALLPAPER_PIXMAP",
                 "_LOOPWALL_DESKTOP_COLOR", "_LOOPWALL_HOLDERS", "_LOOPWALL_SAVED", "_LOOPWALL_SAVED_WALLPAPER",
                 "_LOOPWALL_SAVED_PATH"})
            m_view->remove(name);
    }

    // Notes the id so that TearDown frees the pixmap. A test that kills its pixmap itself calls
    // PublishOtherPixmap directly.
    unsigned long OtherPixmap(const Rgb& left, const Rgb& right)
    {
        m_others.push_back(PublishOtherPixmap(left, right));
        return m_others.back();
    }

    // A failed assertion leaves this helper but not the test that called it; the test goes on and
    // is reported as failed.
    static void Xsetroot(const Rgb& c) { ASSERT_EQ(testsupport::Run({"xsetroot", "-solid", Hash(c)}), 0); }

    // What a process that starts now reads: nothing of the backend in use carries over.
    static COLORREF FreshColor() { return X11RootDesktop().getSysColor(COLOR_BACKGROUND); }
    // A failed read becomes a marker text, so it cannot pass for a desktop without a wallpaper.
    static std::string FreshWallpaper() { return X11RootDesktop().wallpaper().value_or("<failed>"); }

    // Empty when SetUp skipped the test for want of a display.
    std::optional<RootView> m_view;
    std::vector<unsigned long> m_workArea;
    std::vector<unsigned long> m_others;
};

TEST_F(X11Root, TakeoverPaintsTheKeyColourAndRestoreBringsBackAColourSetElsewhere)
{
    // Three different components, so that a mixed-up byte order shows: 0x20, 0x40, 0x80 must be
    // read back as 0x00804020.
    const Rgb user{0x20, 0x40, 0x80};
    Xsetroot(user);

    const auto saved = TakeOver();
    EXPECT_EQ(saved.first, "");
    EXPECT_EQ(saved.second, 0x00804020u) << "red in the low byte";
    EXPECT_EQ(ScreenPixel(LeftX, MidY), (Rgb{16, 0, 16}));
    EXPECT_EQ(FreshColor(), 0x00804020u) << "another instance reads the user's colour, never the takeover's";

    Restore(saved);
    EXPECT_EQ(ScreenPixel(RightX, MidY), user);
    EXPECT_EQ(FreshColor(), 0x00804020u);
    EXPECT_EQ(FreshWallpaper(), "");
}

TEST_F(X11Root, ColourReadsWhoeverPaintedTheRootLast)
{
    // The order covers another program after us, us after another program, and us twice in a row.
    // In the third step our colour from the second is out of date, so {9, 8, 7} can come out right
    // only if the later painter is noticed.
    const struct {
        bool ours; // else xsetroot from another process
        Rgb colour;
    } steps[] = {{false, {1, 2, 3}}, {true, {200, 100, 50}}, {false, {9, 8, 7}}, {true, {0, 255, 0}}, {true, {7, 0, 9}}};
    for (const auto& step : steps) {
        if (step.ours)
            SetColor(Colorref(step.colour));
        else
            Xsetroot(step.colour);
        EXPECT_EQ(ScreenPixel(LeftX, MidY), step.colour) << Hash(step.colour);
        EXPECT_EQ(FreshColor(), Colorref(step.colour)) << Hash(step.colour);
    }
}

// A plain override-redirect window of the test's own, mapped over part of the root.
class Cover {
public:
    Cover(RootView& view, int x, int y, unsigned width, unsigned height)
        : m_display(view.display())
    {
        XSetWindowAttributes a{};
        // Keeps a window manager from intercepting, moving or framing the window, so it covers
        // exactly the given rectangle.
        a.override_redirect = True;
        // Magenta, unlike the colours the test sets, so a reading taken from the cover instead of
        // the root is noticed.
        a.background_pixel = 0x00ff00ff;
        a.event_mask = StructureNotifyMask;
        m_window = XCreateWindow(m_display, DefaultRootWindow(m_display), x, y, width, height, 0, CopyFromParent,
            InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel | CWEventMask, &a);
        XMapWindow(m_display, m_window);
        XEvent event;
        // Waits until the window is really mapped. MapNotify arrives because StructureNotifyMask
        // was selected above; without that mask this loop would not end.
        do
            XNextEvent(m_display, &event);
        while (event.type != MapNotify);
        XSync(m_display, False);
    }
    ~Cover()
    {
        XDestroyWindow(m_display, m_window);
        XSync(m_display, False);
    }

private:
    Display* m_display;
    Window m_window;
};

TEST_F(X11Root, ColourIsReadWhereNoWindowCoversTheRoot)
{
    // The first window reaches from -10 to 590 and leaves the right part of the root free. The
    // second ends at x = 1023 and leaves a single column of pixels. The third leaves nothing to
    // read from the screen, so there the colour has to be one we set ourselves.
    const struct {
        const char* name;
        int x, y;
        unsigned width, height;
        bool ours; // else xsetroot
    } cases[] = {
        {"covering the corner and the left", -10, -10, 600, 800, false},
        {"covering all but the right edge", 0, 0, 1023, 768, false},
        {"covering everything: what we set holds", 0, 0, 1024, 768, true},
    };
    for (const auto& c : cases) {
        const Rgb colour{0x31, 0x62, 0x93};
        Cover cover(*m_view, c.x, c.y, c.width, c.height);
        if (c.ours)
            SetColor(Colorref(colour));
        else
            Xsetroot(colour);
        EXPECT_EQ(FreshColor(), Colorref(colour)) << c.name;
        // All cases use the same colour. Setting black in between keeps the value of one case from
        // making the next one pass.
        SetColor(0);
    }
}

TEST_F(X11Root, RestorePutsBackTheVeryPixmapAnotherProgramSet)
{
    const Rgb left{250, 10, 10}, right{10, 10, 250};
    const unsigned long pixmap = OtherPixmap(left, right);

    const auto saved = TakeOver();
    // Another program's pixmap has no file name, so the saved wallpaper is a token made from its
    // id. Restore hands it back like a path.
    EXPECT_EQ(saved.first, X11RootDesktop::PixmapToken(pixmap));
    EXPECT_EQ(m_view->rootPixmap(), std::nullopt);
    EXPECT_TRUE(m_view->exists(pixmap)) << "another program's pixmap must never be freed";
    EXPECT_EQ(ScreenPixel(RightX, MidY), (Rgb{16, 0, 16}));

    Restore(saved);
    EXPECT_EQ(m_view->rootPixmap(), pixmap);
    EXPECT_TRUE(m_view->longs("ESETROOT_PMAP_ID", XA_PIXMAP).empty()) << "put back as it was: the setter published none";
    EXPECT_EQ(ScreenPixel(LeftX, MidY), left);
    EXPECT_EQ(ScreenPixel(RightX, MidY), right);
    EXPECT_EQ(FreshWallpaper(), saved.first);
    EXPECT_EQ(FreshColor(), saved.second) << "the colour waits behind the wallpaper";
}

TEST_F(X11Root, PixmapPropertyLeftBehindByASolidColourIsNoWallpaper)
{
    OtherPixmap({250, 10, 10}, {10, 10, 250});
    const Rgb solid{0x12, 0x34, 0x56};
    // The root now shows a plain colour although a pixmap was published before it. The property
    // alone must not count as a wallpaper; what the root shows decides.
    Xsetroot(solid);

    EXPECT_EQ(FreshWallpaper(), "");
    EXPECT_EQ(FreshColor(), Colorref(solid));
}

TEST_F(X11Root, ImageFileShowsAndIsReplacedAndRemoved)
{
    testsupport::TempDir dir;
    // A name that is no UTF-8: the bytes must reach the file system as they are.
    const std::string green = (dir / "gr\xfcn.png").string(), blue = (dir / "blue.png").string();
    // ImageMagick's "green" is 0, 128, 0, hence the 128 in the checks below. Both images are
    // smaller than the screen, so the two corner pixels show that the picture fills it.
    ASSERT_EQ(testsupport::Run({"convert", "-size", "64x64", "xc:green", green}), 0);
    ASSERT_EQ(testsupport::Run({"convert", "-size", "48x32", "xc:blue", blue}), 0);
    SetColor(0x00203040);

    ASSERT_EQ(SetWallpaper(green), TRUE);
    const std::optional<unsigned long> first = m_view->rootPixmap();
    ASSERT_TRUE(first);
    EXPECT_EQ(ScreenPixel(0, 0), (Rgb{0, 128, 0}));
    EXPECT_EQ(ScreenPixel(1023, 767), (Rgb{0, 128, 0}));
    EXPECT_EQ(FreshWallpaper(), green);

    SetColor(0x00100010);
    EXPECT_EQ(ScreenPixel(LeftX, MidY), (Rgb{0, 128, 0})) << "a colour never paints over the wallpaper";
    EXPECT_EQ(FreshColor(), 0x00100010u);

    ASSERT_EQ(SetWallpaper(blue), TRUE);
    EXPECT_EQ(ScreenPixel(RightX, MidY), (Rgb{0, 0, 255}));
    EXPECT_EQ(FreshWallpaper(), blue);
    EXPECT_FALSE(m_view->exists(*first)) << "our replaced pixmap is freed";

    // A takeover hides our wallpaper without freeing it; the restore shows the very pixmap again.
    const std::optional<unsigned long> second = m_view->rootPixmap();
    // Replacing a wallpaper by another file frees the old pixmap, but a takeover must keep it. The
    // ids are compared after the restore, so an identical picture loaded again from the file would
    // fail.
    const auto saved = TakeOver();
    EXPECT_EQ(saved.first, blue);
    EXPECT_EQ(ScreenPixel(RightX, MidY), (Rgb{16, 0, 16}));
    EXPECT_EQ(m_view->rootPixmap(), std::nullopt);
    EXPECT_TRUE(m_view->longs("ESETROOT_PMAP_ID", XA_PIXMAP).empty());
    EXPECT_TRUE(m_view->exists(*second));
    EXPECT_EQ(FreshWallpaper(), blue) << "another instance reads the user's wallpaper";
    Restore(saved);
    EXPECT_EQ(m_view->rootPixmap(), second);
    EXPECT_EQ(ScreenPixel(RightX, MidY), (Rgb{0, 0, 255}));
    EXPECT_EQ(FreshWallpaper(), blue);
}

TEST_F(X11Root, RefusedWallpapersChangeNothing)
{
    testsupport::TempDir dir;
    const std::string text = (dir / "notes.png").string();
    ASSERT_EQ(testsupport::Run({"sh", "-c", "echo hello > '" + text + "'"}), 0);
    // The freed one second: its id would be handed out again to the next pixmap's client.
    const unsigned long shown = OtherPixmap({250, 10, 10}, {10, 250, 10});
    // Publishing this pixmap replaces both the root's background and the property, so after it is
    // killed the first one is set again through its token. All refusals below are measured against
    // that state.
    const unsigned long gone = PublishOtherPixmap({1, 1, 1}, {1, 1, 1});
    m_view->kill(gone);
    ASSERT_EQ(SystemParametersInfoA(SPI_SETDESKWALLPAPER, 0, X11RootDesktop::PixmapToken(shown).data(), 0), TRUE);

    // In turn: no such file, a text file with an image's name, a pixmap already freed, an id of
    // the wrong kind, and a token whose number cannot be read.
    const std::string refused[] = {
        (dir / "missing.png").string(),
        text,
        X11RootDesktop::PixmapToken(gone),
        X11RootDesktop::PixmapToken(DefaultRootWindow(m_view->display())), // a window, not a pixmap
        "x11-root-pixmap:0xzz",
    };
    for (const std::string& path : refused) {
        EXPECT_EQ(SetWallpaper(path), FALSE) << path;
        EXPECT_EQ(m_view->rootPixmap(), shown) << path;
        EXPECT_EQ(ScreenPixel(RightX, MidY), (Rgb{10, 250, 10})) << path;
    }
    EXPECT_EQ(FreshWallpaper(), X11RootDesktop::PixmapToken(shown));
}

TEST_F(X11Root, NullWallpaperPointerLeavesTheDesktop)
{
    const unsigned long pixmap = OtherPixmap({250, 10, 10}, {10, 250, 10});
    // A null pointer counts as success and leaves property and screen alone, unlike the call in
    // TakeOver, which passes a pointer and removes the wallpaper.
    EXPECT_EQ(SystemParametersInfoA(SPI_SETDESKWALLPAPER, 0, nullptr, 0), TRUE);
    EXPECT_EQ(m_view->rootPixmap(), pixmap);
    EXPECT_EQ(ScreenPixel(LeftX, MidY), (Rgb{250, 10, 10}));
}

TEST_F(X11Root, WorkAreaFollowsTheWindowManagersProperty)
{
    // The property holds x, y, width and height for each desktop, while RECT holds edges: 24 + 744
    // gives bottom 768, and 60 + 964 gives right 1024. Without the property the area is the whole
    // screen.
    const struct {
        std::vector<unsigned long> property; // empty: no property
        RECT area;
    } cases[] = {
        {{0, 24, 1024, 744}, {0, 24, 1024, 768}},
        {{60, 0, 964, 768, 0, 0, 10, 10}, {60, 0, 1024, 768}}, // the first desktop's
        {{}, {0, 0, 1024, 768}},
    };
    for (const auto& c : cases) {
        // xprop changes the property from a process of its own, as a window manager would, so a
        // value the backend had kept would show up as a wrong area.
        if (c.property.empty()) {
            ASSERT_EQ(testsupport::Run({"xprop", "-root", "-remove", "_NET_WORKAREA"}), 0);
        } else {
            std::string values;
            for (const unsigned long v : c.property)
                values += (values.empty() ? "" : ",") + std::to_string(v);
            ASSERT_EQ(testsupport::Run({"xprop", "-root", "-f", "_NET_WORKAREA", "32c", "-set", "_NET_WORKAREA", values}), 0);
        }
        RECT area{};
        ASSERT_EQ(SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0), TRUE);
        // The edges are copied into vectors, which compare element by element and print their
        // values on failure.
        EXPECT_EQ((std::vector<LONG>{area.left, area.top, area.right, area.bottom}),
            (std::vector<LONG>{c.area.left, c.area.top, c.area.right, c.area.bottom}));
    }
}

} // namespace
