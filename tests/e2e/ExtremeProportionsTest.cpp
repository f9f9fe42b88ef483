// Pictures of extreme proportions, whose box lies far beyond a window's 16-bit reach: each monitor
// shows the part of the box on it, the picture's colour from corner to corner, and plays on.

#include "Session.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

using namespace e2e;
using testsupport::Dominant;
using testsupport::ScreenPixel;

namespace {

struct Box {
    int x, y, width, height;
};

// The monitors xrandr lists, or the whole screen.
std::vector<Box> Monitors()
{
    std::vector<Box> monitors;
    FILE* list = popen("xrandr --listmonitors", "r");
    char line[256];
    while (list && fgets(line, sizeof line, list)) {
        Box b{};
        int mw = 0, mh = 0;
        char name[64];
        if (sscanf(line, " %*d: %63s %d/%dx%d/%d+%d+%d", name, &b.width, &mw, &b.height, &mh, &b.x, &b.y) == 7)
            monitors.push_back(b);
    }
    if (list)
        pclose(list);
    if (monitors.empty()) {
        XSession x;
        monitors.push_back({0, 0, DisplayWidth(x.display(), 0), DisplayHeight(x.display(), 0)});
    }
    return monitors;
}

struct Clip {
    const char* name;
    int width, height;
    const char* colour;
    char dominant;
    const char* blink; // every other second
    char blinkDominant;
};

const Clip clips[] = {
    {"Sliver4096x2", 4096, 2, "red", 'r', "lime", 'g'},
    {"Needle2x1000", 2, 1000, "blue", 'b', "lime", 'g'},
};

void PrintTo(const Clip& clip, std::ostream* out)
{
    *out << clip.name;
}

class ExtremeProportions : public ::testing::TestWithParam<Clip> {
protected:
    void SetUp() override
    {
        if (!getenv("DISPLAY"))
            GTEST_SKIP() << "needs an X display";
        const Clip& c = GetParam();
        testsupport::MakeClip(*media / "clip.mp4", {.colour = c.colour, .width = c.width, .height = c.height,
            .seconds = 4.0, .blink = c.blink});
    }

    void TearDown() override
    {
        if (program) {
            program->signal(SIGTERM);
            EXPECT_EQ(program->waitExit(), std::optional<int>(0));
        }
    }

    std::unique_ptr<testsupport::TempDir> media = std::make_unique<testsupport::TempDir>();
    std::unique_ptr<Program> program;
};

TEST_P(ExtremeProportions, EveryMonitorShowsThePicturesColourFromCornerToCorner)
{
    program = std::make_unique<Program>(std::vector<std::string>{(*media / "clip.mp4").string()},
        std::map<std::string, std::string>{}, media->path().string());
    const char want = GetParam().dominant;
    const std::vector<Box> monitors = Monitors();
    for (const Box& m : monitors) {
        // A window clamped to 16 bits lay off the screen: the key colour showed, and the picture
        // counted as covered and paused.
        EXPECT_TRUE(WaitUntil([&] {
            return Dominant(ScreenPixel(m.x + 2, m.y + 2)) == want
                && Dominant(ScreenPixel(m.x + m.width - 3, m.y + 2)) == want
                && Dominant(ScreenPixel(m.x + 2, m.y + m.height - 3)) == want
                && Dominant(ScreenPixel(m.x + m.width - 3, m.y + m.height - 3)) == want;
        }, std::chrono::seconds(20))) << "the monitor at " << m.x << "," << m.y;
    }
    // Counted as covered, it paused on its first colour.
    const Box& m = monitors.back();
    EXPECT_TRUE(WaitUntil([&] { return Dominant(ScreenPixel(m.x + 2, m.y + 2)) == GetParam().blinkDominant; }))
        << "the picture does not play";
}

INSTANTIATE_TEST_SUITE_P(Clips, ExtremeProportions, ::testing::ValuesIn(clips),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
