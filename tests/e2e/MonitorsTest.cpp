// The wallpaper video on a screen of several RandR monitors: the primary's box is laid out by that
// monitor's own work area from its own top-left corner, and every other monitor shows the same
// picture in a box of its own. Runs on the server of with-monitors.sh.

#include "Session.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using namespace e2e;
using testsupport::Dominant;
using testsupport::Rgb;
using testsupport::ScreenPixel;

namespace {


struct Box {
    int x, y, width, height;
};

struct Layout {
    const char* name;
    std::vector<std::vector<std::string>> monitors; // xrandr --setmonitor arguments, in order
    Box primary, primaryBox; // the monitor, and the 16:9 picture's box on it
    Box other, otherBox;
};

const Layout layouts[] = {
    {"PrimaryOnTheLeft",
        {{"LEFT", "1280/339x800/212+0+0", "screen"}, {"RIGHT", "1024/271x768/203+1280+0", "none"}},
        {0, 0, 1280, 800}, {-71, 0, 1422, 800}, {1280, 0, 1024, 768}, {1110, 0, 1365, 768}},
    {"PrimaryOnTheRight",
        {{"RIGHT", "1024/271x768/203+0+0", "none"}, {"*LEFT", "1280/339x800/212+1024+0", "screen"}},
        {1024, 0, 1280, 800}, {953, 0, 1422, 800}, {0, 0, 1024, 768}, {-170, 0, 1365, 768}},
};

void PrintTo(const Layout& layout, std::ostream* out)
{
    *out << layout.name;
}

int MonitorCount()
{
    int count = 0;
    FILE* list = popen("xrandr --listmonitors", "r");
    if (!list)
        return 0;
    char line[256];
    if (fgets(line, sizeof line, list))
        sscanf(line, "Monitors: %d", &count);
    pclose(list);
    return count;
}

class MonitorsTest : public ::testing::TestWithParam<Layout> {
protected:
    static void SetUpTestSuite()
    {
        media = std::make_unique<testsupport::TempDir>();
        // Red on the left quarter, blue on the rest: where they meet shows where the box lies and
        // how wide it is.
        ASSERT_EQ(testsupport::Run({"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                      "color=c=red:s=160x360:r=25:d=2[l];color=c=blue:s=480x360:r=25:d=2[r];[l][r]hstack", "-c:v",
                      "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", (*media / "quarter.mp4").string()}),
            0);
        // Black, then white from column 1392 of 1430, losslessly: the step's place on a monitor,
        // to a fraction of a pixel, tells the box the picture covers there.
        ASSERT_EQ(testsupport::Run({"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                      "color=c=black:s=1392x1072:r=25:d=2[l];color=c=white:s=38x1072:r=25:d=2[r];[l][r]hstack",
                      "-c:v", "libx264", "-preset", "ultrafast", "-qp", "0", "-pix_fmt", "yuv420p",
                      (*media / "step.mp4").string()}),
            0);
        testsupport::MakeClip(*media / "blink.mp4", {.colour = "red", .width = 640, .height = 360, .seconds = 4.0,
            .blink = "lime"});
    }
    static void TearDownTestSuite() { media.reset(); }

    void SetUp() override
    {
        if (!getenv("DISPLAY") || MonitorCount() < 2)
            GTEST_SKIP() << "needs an X display split into two monitors";
        x = std::make_unique<XSession>();
        for (const char* name : {"LEFT", "RIGHT"})
            testsupport::Run({"xrandr", "--delmonitor", name});
        for (const auto& monitor : GetParam().monitors) {
            std::vector<std::string> argv{"xrandr", "--setmonitor"};
            argv.insert(argv.end(), monitor.begin(), monitor.end());
            ASSERT_EQ(testsupport::Run(argv), 0);
        }
    }

    void TearDown() override
    {
        if (program) {
            program->signal(SIGTERM);
            EXPECT_EQ(program->waitExit(), std::optional<int>(0));
        }
        for (const char* name : {"LEFT", "RIGHT"})
            testsupport::Run({"xrandr", "--delmonitor", name});
        for (const auto& monitor : layouts[0].monitors)
            testsupport::Run({"xrandr", "--setmonitor", monitor[0], monitor[1], monitor[2]});
    }

    char at(int px, int py) { return Dominant(ScreenPixel(px, py)); }

    void start(const std::string& clip, const std::vector<std::string>& options = {})
    {
        std::vector<std::string> args = options;
        args.push_back((*media / clip).string());
        program = std::make_unique<Program>(args, std::map<std::string, std::string>{}, media->path().string());
    }

    // Starts the program on clip with the media log's debug lines on its standard error, in log.
    void startLogged(const std::string& clip)
    {
        const std::string path = (*media / "log").string();
        program = std::make_unique<Program>(std::vector<std::string>{(*media / clip).string()},
            std::map<std::string, std::string>{{"QT_LOGGING_RULES", "loopwall.media.debug=true"}},
            media->path().string(), [path] {
                const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                dup2(fd, 2);
            });
    }

    // How often the log has said text so far.
    int logged(const std::string& text)
    {
        std::ifstream in(*media / "log");
        int count = 0;
        for (std::string line; std::getline(in, line);)
            count += line.find(text) != std::string::npos;
        return count;
    }

    // The colours at two points read in one request, which the server answers from one moment.
    std::pair<char, char> together(int y, int x1, int x2)
    {
        XImage* image = XGetImage(x->display(), x->root(), 0, y, 2304, 1, AllPlanes, ZPixmap);
        if (!image)
            return {'?', '?'};
        const auto colour = [&](int px) {
            const unsigned long p = XGetPixel(image, px, 0);
            return Dominant({static_cast<int>((p >> 16) & 0xff), static_cast<int>((p >> 8) & 0xff),
                static_cast<int>(p & 0xff)});
        };
        const std::pair<char, char> both{colour(x1), colour(x2)};
        XDestroyImage(image);
        return both;
    }

    // Every corner of the monitor m covered, the quarter's edge where box puts it (near the top,
    // above the main window, which opens in the middle of the primary).
    bool covered(const Box& m, const Box& box)
    {
        const int quarter = box.x + box.width / 4;
        return at(m.x + 2, m.y + 2) == 'r' && at(m.x + 2, m.y + m.height - 3) == 'r'
            && at(m.x + m.width - 3, m.y + 2) == 'b' && at(m.x + m.width - 3, m.y + m.height - 3) == 'b'
            && at(quarter - 4, m.y + 40) == 'r' && at(quarter + 3, m.y + 40) == 'b';
    }

    static inline std::unique_ptr<testsupport::TempDir> media;
    std::unique_ptr<XSession> x;
    std::unique_ptr<Program> program;
};

TEST_P(MonitorsTest, EachMonitorsBoxCoversItFromItsOwnCorner)
{
    start("quarter.mp4");
    const Layout& layout = GetParam();
    const Box p = layout.primary, o = layout.other;
    ASSERT_TRUE(WaitUntil([&] { return at(p.x + 2, p.y + 2) == 'r'; }, std::chrono::seconds(20))) << "no picture";
    // A box laid out by the whole screen's width left the primary's bottom uncovered and the
    // other monitor without a picture of its own; one stretched to a monitor puts the edge elsewhere.
    EXPECT_TRUE(WaitUntil([&] { return covered(p, layout.primaryBox); })) << "the primary";
    EXPECT_TRUE(WaitUntil([&] { return covered(o, layout.otherBox); })) << "the other monitor";
    // Below the shorter monitor lies no monitor: nothing of ours there.
    EXPECT_EQ(ScreenPixel(o.x + o.width / 2, 797), KeyColour);
}

// Where the grey level of row y crosses the middle between black and white, left to right, in
// pixels from the screen's left edge (pixel centres at half pixels); nullopt without a crossing.
std::optional<double> StepAt(Display* display, Window root, int y, int from, int to)
{
    XImage* image = XGetImage(display, root, from, y, static_cast<unsigned>(to - from), 1, AllPlanes, ZPixmap);
    if (!image)
        return std::nullopt;
    const auto grey = [&](int px) { return static_cast<double>((XGetPixel(image, px - from, 0) >> 8) & 0xff); };
    std::optional<double> step;
    for (int px = from + 1; px < to && !step; ++px)
        if (grey(px - 1) < 127.5 && grey(px) >= 127.5)
            step = px - 0.5 + (127.5 - grey(px - 1)) / (grey(px) - grey(px - 1));
    XDestroyImage(image);
    return step;
}

TEST_P(MonitorsTest, TheOtherMonitorsBoxIsLaidOutFromThePicturesOwnSize)
{
    // 1430 x 1072 covers the 1024 x 768 monitor exactly; the primary's box, 1280 x 959 (cut to
    // whole pixels), has the proportions of a 1025 pixels wide box there, which puts the step a
    // pixel further right.
    start("step.mp4");
    const Box o = GetParam().other;
    const double expected = o.x + 1392.0 * 1024 / 1430; // 996.79 from the monitor's edge
    std::optional<double> step;
    EXPECT_TRUE(WaitUntil([&] {
        step = StepAt(x->display(), x->root(), o.y + 300, o.x + 900, o.x + 1024);
        return step && std::abs(*step - expected) < 0.45;
    }, std::chrono::seconds(20))) << "the step at " << step.value_or(0) << ", not " << expected;
}

TEST_P(MonitorsTest, EveryMonitorShowsTheSameFrames)
{
    start("blink.mp4");
    const Box p = GetParam().primary, o = GetParam().other;
    std::string primary, other;
    const auto add = [](std::string& seen, char c) {
        if ((c == 'r' || c == 'g') && (seen.empty() || seen.back() != c))
            seen += c;
    };
    WaitUntil([&] {
        const auto [a, b] = together(40, p.x + p.width - 40, o.x + 40);
        add(primary, a);
        add(other, b);
        return primary.size() >= 5 && other.size() >= 5;
    }, std::chrono::seconds(30));
    EXPECT_GE(primary.size(), 5u) << primary;
    EXPECT_EQ(other.substr(0, 5), primary.substr(0, 5));
}

TEST_P(MonitorsTest, ThePictureFollowsMonitorsThatGoComeAndChange)
{
    start("quarter.mp4");
    const Layout& layout = GetParam();
    const Box p = layout.primary, o = layout.other;
    ASSERT_TRUE(WaitUntil([&] { return covered(o, layout.otherBox); }, std::chrono::seconds(20)));

    // Gone: nothing of ours stays where it was.
    ASSERT_EQ(testsupport::Run({"xrandr", "--delmonitor", "RIGHT"}), 0);
    const int far = o.x < p.x ? o.x + 2 : o.x + o.width - 3;
    EXPECT_TRUE(WaitUntil([&] { return ScreenPixel(far, o.y + o.height / 2) == KeyColour; }))
        << "a picture stayed on the monitor that went";

    // Back at a size of its own: its own box for it.
    ASSERT_EQ(testsupport::Run({"xrandr", "--setmonitor", "RIGHT", "800/212x600/159+" + std::to_string(o.x) + "+0",
                  "none"}), 0);
    EXPECT_TRUE(WaitUntil([&] { return covered({o.x, 0, 800, 600}, {o.x - 133, 0, 1066, 600}); }))
        << "the monitor that came";

    // The primary itself changes: its box is laid out again for its new work area, the file
    // playing on.
    ASSERT_EQ(testsupport::Run({"xrandr", "--delmonitor", "LEFT"}), 0);
    // Marked primary, as it would come after the other one in the list otherwise.
    ASSERT_EQ(testsupport::Run({"xrandr", "--setmonitor", "*LEFT", "1024/271x768/203+" + std::to_string(p.x) + "+0",
                  "screen"}), 0);
    EXPECT_TRUE(WaitUntil([&] { return covered({p.x, 0, 1024, 768}, {p.x - 170, 0, 1365, 768}); }))
        << "the primary after its change";
}

// The user's background before the start: a colour, or a pixmap of two colours in stripes 256
// pixels wide, which the root tiles from its own corner (so that a monitor at 1280 starts halfway).
enum class UserBackground { Colour, Stripes };

TEST_P(MonitorsTest, WithThePrimaryOnlyTheOtherMonitorShowsTheUsersBackground)
{
    const Layout& layout = GetParam();
    const Box p = layout.primary, o = layout.other;
    Display* d = x->display();
    for (const UserBackground background : {UserBackground::Colour, UserBackground::Stripes}) {
        SCOPED_TRACE(background == UserBackground::Colour ? "a colour" : "a pixmap");
        Pixmap stripes = None;
        if (background == UserBackground::Colour) {
            x->setRootColour(0x336699);
        } else {
            const int screen = DefaultScreen(d);
            stripes = XCreatePixmap(d, x->root(), 512, 800, static_cast<unsigned>(DefaultDepth(d, screen)));
            GC gc = XCreateGC(d, stripes, 0, nullptr);
            for (const auto& [colour, left] : {std::pair{0x336699ul, 0}, std::pair{0x996633ul, 256}}) {
                XSetForeground(d, gc, colour);
                XFillRectangle(d, stripes, gc, left, 0, 256, 800);
            }
            XFreeGC(d, gc);
            XSetWindowBackgroundPixmap(d, x->root(), stripes);
            XClearWindow(d, x->root());
            XChangeProperty(d, x->root(), XInternAtom(d, "_XROOTPMAP_ID", False), XA_PIXMAP, 32, PropModeReplace,
                reinterpret_cast<const unsigned char*>(&stripes), 1);
            XSync(d, False);
        }
        // Points on the other monitor on both sides of a stripe's edge, one next to the primary
        // where its box overhangs, and one on the primary, all above the main window.
        const int near = o.x < p.x ? o.x + o.width - 3 : o.x + 2;
        const std::vector<std::pair<int, int>> points{{near, o.y + 40}, {o.x + 250, o.y + 300},
            {o.x + 260, o.y + 300}, {o.x + o.width / 2, o.y + o.height - 3}, {p.x + 20, p.y + 20}};
        std::vector<Rgb> before;
        for (const auto& [px, py] : points)
            before.push_back(ScreenPixel(px, py));

        start("quarter.mp4", {"--primary-only"});
        ASSERT_TRUE(WaitUntil([&] { return covered(p, layout.primaryBox); }, std::chrono::seconds(20)));
        for (std::size_t i = 0; i + 1 < points.size(); ++i) {
            const auto [px, py] = points[i];
            EXPECT_TRUE(WaitUntil([&] { return ScreenPixel(px, py) == before[i]; }))
                << "at " << px << "," << py << " the key colour or the picture shows";
        }

        // After the end, everything as it was.
        program->signal(SIGTERM);
        EXPECT_EQ(program->waitExit(), std::optional<int>(0));
        program.reset();
        for (std::size_t i = 0; i < points.size(); ++i) {
            const auto [px, py] = points[i];
            EXPECT_TRUE(WaitUntil([&] { return ScreenPixel(px, py) == before[i]; })) << "at " << px << "," << py;
        }
        if (stripes) {
            EXPECT_EQ(x->rootProperty("_XROOTPMAP_ID"), std::vector<long>{static_cast<long>(stripes)});
            x->setRootColour(0);
            XDeleteProperty(d, x->root(), XInternAtom(d, "_XROOTPMAP_ID", False));
            XFreePixmap(d, stripes);
            XSync(d, False);
        }
    }
}

TEST_P(MonitorsTest, CoveredOnOneMonitorThePicturePlaysOnTheOtherCoveredOnBothItIsHidden)
{
    startLogged("blink.mp4");
    const Box p = GetParam().primary, o = GetParam().other;
    const int ox = o.x + o.width / 2, oy = o.y + o.height / 2;
    ASSERT_TRUE(WaitUntil([&] { return at(ox, oy) == 'r'; }, std::chrono::seconds(20))) << "no picture";
    // A window over the whole primary and the picture's overhang beside it.
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = 0x336699;
    const Window cover = XCreateWindow(x->display(), x->root(), p.x - 100, p.y, p.width + 200, p.height, 0, CopyFromParent,
        InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(x->display(), cover);
    XSync(x->display(), False);
    ASSERT_TRUE(WaitUntil([&] { return ScreenPixel(p.x + 40, p.y + 40) == (testsupport::Rgb{0x33, 0x66, 0x99}); }));
    // Counted as hidden, the picture paused on the colour it had.
    std::string seen;
    WaitUntil([&] {
        const char c = at(ox, oy);
        if ((c == 'r' || c == 'g') && (seen.empty() || seen.back() != c))
            seen += c;
        return seen.size() >= 3;
    }, std::chrono::seconds(15));
    EXPECT_GE(seen.size(), 3u) << seen;
    // The other monitor covered too: nothing of the picture shows anywhere. Without a compositor
    // the server counted the surface, redirected for the mirrors, as never covered.
    const int before = logged("picture hidden: covered by other windows");
    const Window second = XCreateWindow(x->display(), x->root(), o.x, o.y, o.width, o.height, 0, CopyFromParent,
        InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(x->display(), second);
    XSync(x->display(), False);
    EXPECT_TRUE(WaitUntil([&] { return logged("picture hidden: covered by other windows") > before; }))
        << "not counted as hidden";
    // Uncovered, it shows and plays again.
    const int shown = logged("picture visible");
    XDestroyWindow(x->display(), second);
    XDestroyWindow(x->display(), cover);
    XSync(x->display(), False);
    EXPECT_TRUE(WaitUntil([&] { return logged("picture visible") > shown; })) << "not counted as visible again";
    seen.clear();
    WaitUntil([&] {
        const char c = at(p.x + p.width / 2, p.y + 40);
        if ((c == 'r' || c == 'g') && (seen.empty() || seen.back() != c))
            seen += c;
        return seen.size() >= 3;
    }, std::chrono::seconds(15));
    EXPECT_GE(seen.size(), 3u) << seen;
}

INSTANTIATE_TEST_SUITE_P(Monitors, MonitorsTest, ::testing::ValuesIn(layouts),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
