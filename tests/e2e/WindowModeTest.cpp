// Window mode as smooth as a player's own loop: in the panel, the picture goes from the last frame of
// one round to the first of the next, or of the next file, with nothing between them, the last
// frame held no longer than its own time and the first frame of every round shown; also once the
// mode has changed while the file played. Seen as a user sees it: the screen's pixels, read by this
// process while the program plays.

#include "Session.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

using namespace e2e;

namespace {

using Clock = std::chrono::steady_clock;

// Seven segments of 300 ms at 30 frames a second: nine frames each.
constexpr double kSegmentMs = 300;
constexpr double kFileMs = 1000;
constexpr double kFrameMs = 1000.0 / 30;
const std::vector<std::string> kSegments = {"red", "lime", "blue", "yellow", "cyan", "magenta", "white"};
// Colours as the three channels above or below the middle; '?' for a pixel of neither kind.
constexpr char kRed = 'r', kWhite = 'w', kBlank = 'k', kOther = '?';

char Classify(int r, int g, int b)
{
    const auto level = [](int v) { return v > 170 ? 1 : v < 80 ? 0 : -1; };
    const int lr = level(r), lg = level(g), lb = level(b);
    if (lr < 0 || lg < 0 || lb < 0)
        return kOther;
    static const char names[] = {kBlank, 'b', 'g', 'c', kRed, 'm', 'y', kWhite};
    return names[lr * 4 + lg * 2 + lb];
}

// A stretch of time in which the pixel showed one colour.
struct Stretch {
    char colour;
    double startMs, endMs; // end: the first sample of the next colour
    double ms() const { return endMs - startMs; }
};

class WindowMode : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        media = std::make_unique<testsupport::TempDir>();
        testsupport::MakeClip(*media / "segments.mp4", {.seconds = kSegmentMs / 1000, .fps = 30, .segments = kSegments});
        testsupport::MakeClip(*media / "red.mp4", {.colour = "red", .seconds = kFileMs / 1000, .fps = 30});
        testsupport::MakeClip(*media / "blue.mp4", {.colour = "blue", .seconds = kFileMs / 1000, .fps = 30});
    }
    static void TearDownTestSuite() { media.reset(); }

    void SetUp() override
    {
        if (!getenv("DISPLAY"))
            GTEST_SKIP() << "needs an X display";
        x = std::make_unique<XSession>();
    }

    // Starts the program in window mode with files, until its picture shows in the panel; the point
    // watched, in the middle of the panel, on the screen.
    std::pair<int, int> start(const std::vector<std::string>& args, char first)
    {
        program = std::make_unique<Program>(args, std::map<std::string, std::string>{}, media->path().string());
        WaitUntil([&] {
            for (const auto& [w, owner] : x->clientWindowsTitled("Form1"))
                if (owner == program->pid())
                    main = w;
            return main != 0;
        });
        EXPECT_NE(main, 0u);
        // The panel grows to the 320 x 240 picture's shape: 371 x 278 below a bar of 24.
        EXPECT_TRUE(WaitUntil([&] { return x->clientGeometry(main).height == 328; }));
        const Geometry g = x->clientGeometry(main);
        const std::pair<int, int> point{g.x + 185, g.y + 24 + 139};
        EXPECT_TRUE(WaitUntil([&] { return colourAt(point) == first; }, std::chrono::seconds(20)))
            << "no picture in the panel";
        return point;
    }

    char colourAt(std::pair<int, int> point)
    {
        XImage* image = XGetImage(x->display(), x->root(), point.first, point.second, 1, 1, AllPlanes, ZPixmap);
        if (!image)
            return kOther;
        const unsigned long pixel = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        return Classify(static_cast<int>((pixel >> 16) & 0xff), static_cast<int>((pixel >> 8) & 0xff),
                        static_cast<int>(pixel & 0xff));
    }

    // What the point showed for ms, as runs of one colour; the last one cut off by the end.
    std::vector<Stretch> watch(std::pair<int, int> point, double ms)
    {
        std::vector<Stretch> runs;
        const Clock::time_point begin = Clock::now();
        for (;;) {
            const double now = std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
            if (now > ms)
                break;
            const char colour = colourAt(point);
            if (!runs.empty())
                runs.back().endMs = now;
            if (runs.empty() || runs.back().colour != colour)
                runs.push_back({colour, now, now});
        }
        if (!runs.empty())
            runs.pop_back();
        return runs;
    }

    // The program's threads: a player made anew for a round starts threads of its own.
    std::set<std::string> threads() const
    {
        std::set<std::string> ids;
        std::error_code ignored;
        for (const auto& entry :
             std::filesystem::directory_iterator("/proc/" + std::to_string(program->pid()) + "/task", ignored))
            ids.insert(entry.path().filename().string());
        return ids;
    }

    void clickTheCheckBox()
    {
        // In the bar along the bottom, whatever height the window has grown to.
        const Geometry g = x->clientGeometry(main);
        Xdotool({"mousemove", std::to_string(g.x + 264), std::to_string(g.y + g.height - 15), "click", "1"});
    }

    void TearDown() override
    {
        if (program && main) {
            x->requestClose(main);
            EXPECT_EQ(program->waitExit(), std::optional<int>(0));
        }
    }

    static std::unique_ptr<testsupport::TempDir> media;
    std::unique_ptr<XSession> x;
    std::unique_ptr<Program> program;
    Window main = 0;
};

std::unique_ptr<testsupport::TempDir> WindowMode::media;

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

std::string Listed(const std::vector<double>& values)
{
    std::string text;
    for (const double v : values)
        text += std::to_string(static_cast<int>(v)) + " ";
    return text;
}

// Anything the point showed after the first picture that is none of the pictures: its runs.
std::string Blanks(const std::vector<Stretch>& runs, const std::string& pictures)
{
    std::string blanks;
    for (const Stretch& run : runs)
        if (pictures.find(run.colour) == std::string::npos)
            blanks += std::string(1, run.colour) + " " + std::to_string(static_cast<int>(run.ms())) + " ms at "
                + std::to_string(static_cast<int>(run.startMs)) + "; ";
    return blanks;
}

struct ModeCase {
    const char* name;
    bool startsAsWallpaper; // ticked off while the first file plays
    bool outAndBack;        // then ticked and ticked off again while it plays
};

void PrintTo(const ModeCase& c, std::ostream* out)
{
    *out << c.name;
}

class WindowModeChange : public WindowMode, public ::testing::WithParamInterface<ModeCase> {
protected:
    // Starts with files in window mode, or in wallpaper mode and into window mode while it plays;
    // then out of it and back if the case says so.
    std::pair<int, int> startIn(const ModeCase& c, std::vector<std::string> files, char first)
    {
        std::pair<int, int> point;
        if (c.startsAsWallpaper) {
            program = std::make_unique<Program>(files, std::map<std::string, std::string>{}, media->path().string());
            EXPECT_TRUE(WaitUntil([&] {
                for (const auto& [w, owner] : x->clientWindowsTitled("Form1"))
                    if (owner == program->pid())
                        main = w;
                return main != 0;
            }));
            expectPicture(kWallpaperPoint, "no wallpaper video");
            point = intoWindowMode();
        } else {
            files.insert(files.begin(), "--window");
            point = start(files, first);
        }
        if (c.outAndBack) {
            clickTheCheckBox();
            expectPicture(kWallpaperPoint, "no wallpaper video");
            point = intoWindowMode();
        }
        return point;
    }

    // A point the wallpaper covers, beside the window.
    static constexpr std::pair<int, int> kWallpaperPoint{1000, 740};

    void expectPicture(std::pair<int, int> point, const char* otherwise)
    {
        EXPECT_TRUE(WaitUntil([&] { return colourAt(point) != kBlank && colourAt(point) != kOther; },
                              std::chrono::seconds(20)))
            << otherwise;
    }

    // Unticks the box; the point in the panel once the picture shows there.
    std::pair<int, int> intoWindowMode()
    {
        clickTheCheckBox();
        EXPECT_TRUE(WaitUntil([&] { return x->clientGeometry(main).height == 328; }));
        const Geometry g = x->clientGeometry(main);
        const std::pair<int, int> point{g.x + 185, g.y + 24 + 139};
        expectPicture(point, "no picture in the panel");
        return point;
    }
};

const ModeCase kModeCases[] = {{"window_mode_from_the_start", false, false},
    {"into_window_mode_while_playing", true, false}, {"out_of_window_mode_and_back_while_playing", false, true}};

TEST_P(WindowModeChange, AOneEntryListWrapsFromItsLastFrameToItsFirst)
{
    const std::pair<int, int> point = startIn(GetParam(), {"segments.mp4"}, kRed);
    const std::set<std::string> before = threads();
    const std::vector<Stretch> runs = watch(point, 6 * kSegments.size() * kSegmentMs);
    EXPECT_EQ(threads(), before) << "a player made anew";
    // Each wrap: the white segment that ends one round and the red one that begins the next.
    std::vector<double> last, first;
    for (std::size_t i = 1; i + 1 < runs.size(); ++i)
        if (runs[i].colour == kRed && runs[i - 1].colour == kWhite) {
            last.push_back(runs[i - 1].ms());
            first.push_back(runs[i].ms());
        }
    ASSERT_GE(last.size(), 3u) << "wraps seen";
    EXPECT_EQ(Blanks(runs, "rgbycmw"), "") << "neither picture at a wrap";
    EXPECT_LE(Median(last), kSegmentMs + kFrameMs) << "the last frame held: " << Listed(last);
    EXPECT_GE(Median(first), kSegmentMs - 10) << "the first frame shown: " << Listed(first);
}

TEST_P(WindowModeChange, TheNextFileFollowsTheLastFrameWithNothingBetween)
{
    const std::pair<int, int> point = startIn(GetParam(), {"red.mp4", "blue.mp4"}, kRed);
    const std::vector<Stretch> runs = watch(point, 8 * kFileMs);
    // Each file's time on the screen beyond its own length: how late the next one came.
    std::vector<double> late;
    for (std::size_t i = 1; i + 1 < runs.size(); ++i)
        if (runs[i].colour == 'r' || runs[i].colour == 'b')
            late.push_back(runs[i].ms() - kFileMs);
    ASSERT_GE(late.size(), 4u) << "hand-overs seen";
    EXPECT_EQ(Blanks(runs, "rb"), "") << "neither picture at a hand-over";
    // A frame either way is a busy machine's polling and drawing; a player made anew, or one that
    // waits for its file, comes several frames late.
    EXPECT_LE(Median(late), 2 * kFrameMs) << "ms past the end: " << Listed(late);
}

INSTANTIATE_TEST_SUITE_P(Modes, WindowModeChange, ::testing::ValuesIn(kModeCases),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
