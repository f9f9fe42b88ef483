// The program as a user first meets it: one window, its controls in place, the desktop left alone.

#include "Session.h"

#include <gtest/gtest.h>

#include <csignal>

using namespace e2e;
using testsupport::Rgb;
using testsupport::ScreenPixel;

namespace {

constexpr Rgb KeyColour{16, 0, 16};

class StartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping in SetUp also keeps the test body from running, so x is never used while null.
        if (!getenv("DISPLAY"))
            GTEST_SKIP() << "needs an X display";
        x = std::make_unique<XSession>();
        // The first test looks for this same colour after the program has ended; change both
        // together.
        x->setRootColour(0x336699);
    }

    // Gives 0 on a timeout instead of failing, so each caller must assert on the result.
    Window waitForMainWindow(Program& program)
    {
        Window found = 0;
        WaitUntil([&] {
            for (Window w : x->windowsOf(program.pid()))
                if (x->title(w) == "Form1")
                    found = w;
            return found != 0;
        });
        return found;
    }

    std::unique_ptr<XSession> x;
};

TEST_F(StartTest, ShowsOneWindowLaidOutAsDescribedAndLeavesTheDesktopAlone)
{
    Program program;
    const Window main = waitForMainWindow(program);
    ASSERT_NE(main, 0u) << "no window captioned Form1";

    const Geometry g = x->clientGeometry(main);
    EXPECT_EQ(g.width, 371);
    EXPECT_EQ(g.height, 257);

    // Let it settle, then look: Panel3 between the bars in the key colour, the bars themselves not.
    ASSERT_TRUE(WaitUntil([&] { return ScreenPixel(g.x + 185, g.y + 120) == KeyColour; }));
    // In a client 371 wide the columns run from 0 to 370, so 1 and 369 lie one pixel inside either
    // edge.
    for (const auto& [cx, cy] : {std::pair{1, 21}, {369, 21}, {1, 226}, {369, 226}, {185, 60}})
        EXPECT_EQ(ScreenPixel(g.x + cx, g.y + cy), KeyColour) << cx << "," << cy;
    EXPECT_NE(ScreenPixel(g.x + 185, g.y + 10), KeyColour) << "the playlist bar";
    EXPECT_NE(ScreenPixel(g.x + 330, g.y + 242), KeyColour) << "the bottom bar";

    // Asked only after the picture has settled, so a second window mapped during the start is
    // counted too.
    EXPECT_EQ(x->windowsOf(program.pid()).size(), 1u) << "a second window mapped";

    x->requestClose(main);
    EXPECT_EQ(program.waitExit(), std::optional<int>(0));
    EXPECT_EQ(ScreenPixel(1020, 764), (Rgb{0x33, 0x66, 0x99})) << "the desktop was touched";
}

TEST_F(StartTest, EndsInOrderOnTermination)
{
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        Program program;
        // Waiting for the window lets the program get through its start first; a SIGTERM (15) left
        // to its default action would read as 143, not 0.
        ASSERT_NE(waitForMainWindow(program), 0u);
        program.signal(sig);
        EXPECT_EQ(program.waitExit(), std::optional<int>(0)) << "signal " << sig;
    }
}

} // namespace
