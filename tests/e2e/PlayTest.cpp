// Playing as a user does: files chosen in the real dialog, the picture on the desktop beneath every
// window or in the window's panel, the list looping, and the desktop given back.

#include "Session.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <csignal>

using namespace e2e;
using testsupport::Dominant;
using testsupport::Rgb;
using testsupport::ScreenPixel;

namespace {

// Matches the 0x336699 that SetUp paints on the root, so a pixel of this value means the user's
// own background shows again. Change both together.
constexpr Rgb UserColour{0x33, 0x66, 0x99};
constexpr int DockWidth = 60;

class PlayTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { media = RedAndGreenClips(); }
    static void TearDownTestSuite() { media.reset(); }

    // The root colour and the dock come before the program, so that it starts on the colour it has
    // to give back and on a work area already narrowed by 60 pixels. A skip or a failed ASSERT
    // here leaves out the test body, yet TearDown still runs.
    void SetUp() override
    {
        if (!getenv("DISPLAY"))
            GTEST_SKIP() << "needs an X display";
        x = std::make_unique<XSession>();
        x->setRootColour(0x336699);
        dock = x->makeLeftDock(DockWidth);
        // The window manager answers the dock's strut in its own time. _NET_WORKAREA lists x, y,
        // width and height for each desktop, so item 0 is the left edge of the first one, 60 once
        // the dock counts.
        ASSERT_TRUE(WaitUntil([&] {
            const auto area = x->rootProperty("_NET_WORKAREA");
            return area.size() >= 4 && area[0] == DockWidth;
        })) << "the window manager did not shrink the work area";
        program = std::make_unique<Program>(std::map<std::string, std::string>{}, media->path().string());
        WaitUntil([&] {
            for (Window w : x->windowsOf(program->pid()))
                if (x->title(w) == "Form1")
                    main = w;
            return main != 0;
        });
        ASSERT_NE(main, 0u);
        // Out of the way of the points the tests look at.
        Xdotool({"windowmove", std::to_string(main), "560", "380"});
        // The move is only a request to the window manager. The client area may end up right of
        // 560 by the width of a frame border, hence >= and not ==.
        ASSERT_TRUE(WaitUntil([&] { return x->clientGeometry(main).x >= 560; }));
    }

    void TearDown() override
    {
        if (dock)
            XDestroyWindow(x->display(), dock);
        if (x)
            XSync(x->display(), False);
    }

    Geometry client() { return x->clientGeometry(main); }

    void click(int cx, int cy) { clickOn(main, cx, cy); }

    void clickOn(Window w, int cx, int cy)
    {
        // Read afresh for each click, as the window moves and grows during a test. With the client
        // area at (560, 380), the point (264, 242) becomes (824, 622) on the screen.
        const Geometry g = x->clientGeometry(w);
        Xdotool({"mousemove", std::to_string(g.x + cx), std::to_string(g.y + cy), "click", "1"});
    }

    /// Clicks "追加", types the names into the dialog and confirms.
    void addFiles(const std::string& typed) { addFilesTo(*program, main, typed); }

    // AddFiles checks with ASSERT, which on failure leaves only AddFiles: the failure is recorded,
    // but the calling test goes on to its next line.
    void addFilesTo(Program& to, Window window, const std::string& typed) { AddFiles(*x, to, window, typed); }

    /// Another instance of the program, its window moved to (left, top); returns its main window.
    Window startAnother(std::unique_ptr<Program>& another, int left, int top)
    {
        // The caller's pointer owns the process even when no window shows up and 0 is returned, so
        // it is ended either way.
        another = std::make_unique<Program>(std::map<std::string, std::string>{}, media->path().string());
        Window window = 0;
        WaitUntil([&] {
            for (Window w : x->windowsOf(another->pid()))
                if (x->title(w) == "Form1")
                    window = w;
            return window != 0;
        });
        if (window) {
            Xdotool({"windowmove", std::to_string(window), std::to_string(left), std::to_string(top)});
            WaitUntil([&] { return x->clientGeometry(window).x >= left; });
        }
        return window;
    }

    char dominantAt(int sx, int sy) { return Dominant(ScreenPixel(sx, sy)); }

    static std::unique_ptr<testsupport::TempDir> media;
    // Declared before program, hence destroyed after it: a program still running at the end of a
    // test is killed first, and the connection closes last.
    std::unique_ptr<XSession> x;
    std::unique_ptr<Program> program;
    Window dock = 0;
    Window main = 0;
};

std::unique_ptr<testsupport::TempDir> PlayTest::media;

TEST_F(PlayTest, WallpaperVideoCoversTheWorkAreaBoxBeneathEveryWindowAndLoops)
{
    addFiles("\"red.mp4\" \"green.mp4\"");

    // 320 x 240 on a 964 x 768 work area: (-30, 0, 1024, 768) from the screen's origin, so the last
    // 30 columns stay uncovered and show the key colour.
    ASSERT_TRUE(WaitUntil([&] { return dominantAt(400, 100) == 'r'; })) << "no picture on the desktop";
    // The picture reaches from -30 to -30 + 1024 = 994, so column 990 is still inside it and 1010
    // is past its edge. That is why the other tests look for the key colour at 1010.
    EXPECT_EQ(dominantAt(990, 100), 'r');
    EXPECT_EQ(ScreenPixel(1010, 100), KeyColour);
    EXPECT_EQ(ScreenPixel(1023, 700), KeyColour);
    EXPECT_EQ(ScreenPixel(10, 100), (Rgb{255, 255, 255})) << "the dock stays above the picture";
    const Geometry g = client();
    EXPECT_EQ(ScreenPixel(g.x + 185, g.y + 120), KeyColour) << "the panel stays empty in wallpaper mode";
    EXPECT_NE(dominantAt(g.x + 340, g.y + 242), 'r') << "the window stays above the picture";
    EXPECT_EQ(x->windowUnderPointer(400, 100), static_cast<Window>(None)) << "clicks reach the desktop";

    // The second file follows the first, and the list wraps.
    std::string seen;
    // Equal neighbours are merged: a second of red, sampled about every 20 ms, adds one r, not
    // fifty. Four turns of one-second clips fit well within the eight seconds.
    WaitUntil([&] {
        const char c = dominantAt(400, 100);
        if (c != '?' && (seen.empty() || seen.back() != c))
            seen += c;
        return seen.size() >= 4;
    }, std::chrono::seconds(8));
    EXPECT_EQ(seen.substr(0, 4), "rgrg");

    // Unticking: the desktop comes back, the picture moves into the panel, the window follows it.
    click(264, 242);
    ASSERT_TRUE(WaitUntil([&] { return ScreenPixel(1010, 100) == UserColour; })) << "desktop not restored";
    // 328 is the height with the grown panel, which starts at 20, is 278 high and ends at 298,
    // leaving 30 for the row with the play button.
    EXPECT_TRUE(WaitUntil([&] { return client().height == 328; })) << client().height;
    const Geometry h = client();
    EXPECT_EQ(h.width, 371);
    EXPECT_TRUE(WaitUntil([&] {
        const char c = dominantAt(h.x + 185, h.y + 160);
        return c == 'r' || c == 'g';
    })) << "no picture in the panel";
    EXPECT_TRUE(WaitUntil([&] { return ScreenPixel(400, 100) == UserColour; })) << "picture left on the desktop";

    x->requestClose(main);
    EXPECT_EQ(program->waitExit(), std::optional<int>(0));
    // Read once, without waiting: the colour has to be back by the time the process has ended.
    EXPECT_EQ(ScreenPixel(1010, 100), UserColour);
}

TEST_F(PlayTest, TerminationWhileTheDesktopIsTakenOverRestoresIt)
{
    addFiles("\"green.mp4\"");
    ASSERT_TRUE(WaitUntil([&] { return ScreenPixel(1010, 100) == KeyColour; })) << "no takeover";
    program->signal(SIGTERM);
    // waitExit would give 128 + 15 = 143 if the signal itself had ended the process; 0 shows that
    // the program caught it and exited normally.
    EXPECT_EQ(program->waitExit(), std::optional<int>(0));
    EXPECT_TRUE(WaitUntil([&] { return ScreenPixel(1010, 100) == UserColour; }));
    EXPECT_EQ(ScreenPixel(400, 100), UserColour) << "picture left behind";
}

TEST_F(PlayTest, TwoInstancesGiveTheDesktopBackOnlyWhenTheLastOneCloses)
{
    addFiles("\"green.mp4\"");
    ASSERT_TRUE(WaitUntil([&] { return ScreenPixel(1010, 100) == KeyColour; })) << "no takeover";
    std::unique_ptr<Program> second;
    const Window secondMain = startAnother(second, 560, 40);
    ASSERT_NE(secondMain, 0u);
    addFilesTo(*second, secondMain, "\"red.mp4\"");
    ASSERT_TRUE(WaitUntil([&] { return dominantAt(400, 100) == 'r'; })) << "no picture of the second";

    // The first closes: the second still shows its picture on the desktop it holds.
    x->requestClose(main);
    EXPECT_EQ(program->waitExit(), std::optional<int>(0));
    // A single read right after the first process has ended: the key colour must still be there,
    // since the second instance holds the desktop.
    EXPECT_EQ(ScreenPixel(1010, 100), KeyColour);
    x->requestClose(secondMain);
    EXPECT_EQ(second->waitExit(), std::optional<int>(0));
    EXPECT_TRUE(WaitUntil([&] { return ScreenPixel(1010, 100) == UserColour; })) << "the user's colour is lost";
    EXPECT_EQ(ScreenPixel(400, 100), UserColour);
}

TEST_F(PlayTest, AKilledInstancesTakeoverIsUndoneByTheNextStart)
{
    addFiles("\"green.mp4\"");
    ASSERT_TRUE(WaitUntil([&] { return ScreenPixel(1010, 100) == KeyColour; })) << "no takeover";
    program->signal(SIGKILL);
    // SIGKILL cannot be caught, so no cleanup runs in the program. The wait also reaps the child,
    // after which the destructor leaves its pid alone.
    program->waitExit();
    EXPECT_EQ(ScreenPixel(1010, 100), KeyColour) << "nothing runs that could put it back";

    std::unique_ptr<Program> next;
    const Window nextMain = startAnother(next, 560, 380);
    ASSERT_NE(nextMain, 0u);
    EXPECT_TRUE(WaitUntil([&] { return ScreenPixel(1010, 100) == UserColour; })) << "not put back at the start";
    // A second takeover and close shows that the colour handed back is the user's, not the key
    // colour the killed instance left on the root.
    addFilesTo(*next, nextMain, "\"red.mp4\"");
    ASSERT_TRUE(WaitUntil([&] { return ScreenPixel(1010, 100) == KeyColour; })) << "no takeover";
    x->requestClose(nextMain);
    EXPECT_EQ(next->waitExit(), std::optional<int>(0));
    EXPECT_TRUE(WaitUntil([&] { return ScreenPixel(1010, 100) == UserColour; })) << "the user's colour is lost";
}

TEST_F(PlayTest, WindowModePlaysInThePanelPausesAndClears)
{
    click(264, 242); // untick before anything plays: nothing changes on the desktop
    EXPECT_EQ(ScreenPixel(1010, 100), UserColour);
    addFiles("\"green.mp4\"");
    EXPECT_TRUE(WaitUntil([&] { return client().height == 328; }));
    const Geometry g = client();
    ASSERT_TRUE(WaitUntil([&] { return dominantAt(g.x + 185, g.y + 160) == 'g'; }));
    EXPECT_EQ(ScreenPixel(1010, 100), UserColour);

    // y is 313, the middle of the 30 pixels under the panel. The second click undoes the first, so
    // the picture must still be there afterwards.
    click(15, 20 + 278 + 15); // the play/pause button, below the grown panel
    click(15, 20 + 278 + 15);
    EXPECT_EQ(dominantAt(g.x + 185, g.y + 160), 'g');
    // The main window alone gives 1. The screen is saved before the expectation fails, while the
    // extra window can still be seen.
    if (x->windowsOf(program->pid()).size() != 1u)
        testsupport::Run({"sh", "-c", "xwd -root -silent | convert xwd:- \"${TMPDIR:-/tmp}/e2e-failure.png\""});
    EXPECT_EQ(x->windowsOf(program->pid()).size(), 1u) << "an error box appeared";
}

} // namespace
