// The connection of our own beside Qt's, and the probe made before the Qt application exists.

#include "wayland/Connection.h"
#include "wayland/LayerShell.h"
#include "wayland/Probe.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// A macro rather than a function, because GTEST_SKIP returns from the function it stands in and
// has to leave the test itself.
#define REQUIRE_SWAY()                                                                                           \
    if (!testsupport::TestWaylandDisplay())                                                                     \
    GTEST_SKIP() << "no headless sway (LOOPWALL_TEST_WAYLAND_DISPLAY)"

TEST(Probe, FindsTheLayerShellOnlyWhereACompositorOffersIt)
{
    REQUIRE_SWAY();
    EXPECT_TRUE(wayland::AskCompositor(testsupport::TestWaylandDisplay()).layerShell);
    testsupport::TempDir dir;
    // Nothing listens at this path in a fresh folder, so the probe has to report false and not
    // throw, unlike the Connection constructor.
    EXPECT_FALSE(wayland::AskCompositor((dir / "wayland-nobody").c_str()).layerShell);
}

// Whether anything answered at all: the start says so rather than "no layer shell".
TEST(Probe, TellsWhetherACompositorAnswered)
{
    REQUIRE_SWAY();
    EXPECT_TRUE(wayland::AskCompositor(testsupport::TestWaylandDisplay()).reached);
    testsupport::TempDir dir;
    EXPECT_FALSE(wayland::AskCompositor((dir / "wayland-nobody").c_str()).reached);
}

// sway draws the decorations of every toplevel that asks for none.
TEST(Probe, FindsWhetherTheCompositorDecoratesWindows)
{
    REQUIRE_SWAY();
    EXPECT_TRUE(wayland::AskCompositor(testsupport::TestWaylandDisplay()).decoratesWindows);
    testsupport::TempDir dir;
    EXPECT_FALSE(wayland::AskCompositor((dir / "wayland-nobody").c_str()).decoratesWindows);
}

TEST(Connection, KnowsTheGlobalsAndTheOutputInLogicalPixels)
{
    REQUIRE_SWAY();
    wayland::Connection connection(testsupport::TestWaylandDisplay());
    EXPECT_NE(connection.compositor(), nullptr);
    EXPECT_NE(connection.subcompositor(), nullptr);
    EXPECT_NE(connection.shm(), nullptr);
    EXPECT_NE(connection.layerShell(), nullptr);
    // An ASSERT, since front() on an empty list would be undefined.
    ASSERT_EQ(connection.outputs().size(), 1u);
    const wayland::Output& output = *connection.outputs().front();
    EXPECT_EQ(output.name, "HEADLESS-1");
    EXPECT_EQ(output.x, 0);
    EXPECT_EQ(output.y, 0);
    EXPECT_EQ(output.width, 1024);
    EXPECT_EQ(output.height, 768);
    EXPECT_EQ(output.scale, 1);
    // Compares addresses: the lookup hands out the listed output itself, not a copy.
    EXPECT_EQ(connection.output("HEADLESS-1"), &output);
    EXPECT_EQ(connection.output("no-such-output"), &output) << "an unknown name falls back to the first output";
}

TEST(Connection, CannotConnectToAMissingSocket)
{
    testsupport::TempDir dir;
    EXPECT_THROW(wayland::Connection((dir / "wayland-nobody").c_str()), std::runtime_error);
}

// Answers a wl_display_sync. The event comes once per callback, so the proxy is destroyed here.
// data points to the waiting test's flag, which has to outlive the request.
void OnDone(void* data, wl_callback* callback, uint32_t)
{
    *static_cast<bool*>(data) = true;
    wl_callback_destroy(callback);
}

constexpr wl_callback_listener doneListener = {OnDone};

// Nobody calls roundtrip: the request must leave when the loop is about to sleep, and the answer
// must be read when the socket becomes readable.
TEST(Connection, TheEventLoopSendsRequestsAndReadsAnswers)
{
    REQUIRE_SWAY();
    wayland::Connection connection(testsupport::TestWaylandDisplay());
    // Repeated, so that sending and reading must also work after the loop has already slept and
    // woken.
    for (int i = 0; i < 3; ++i) {
        bool done = false;
        // This only queues the request in the client's buffer; nothing here flushes it.
        wl_callback_add_listener(wl_display_sync(connection.display()), &doneListener, &done);
        QEventLoop loop;
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        limit.start(5000);
        QElapsedTimer elapsed;
        elapsed.start();
        // WaitForMoreEvents sleeps until something happens. If no answer comes, the limit timer
        // wakes the loop after 5000 ms and is then inactive, so the loop ends with done still
        // false.
        while (!done && limit.isActive())
            loop.processEvents(QEventLoop::WaitForMoreEvents);
        EXPECT_TRUE(done) << "round " << i;
        // An answer noticed only because the limit timer woke the loop would take about 5000 ms;
        // staying under 1000 shows that the socket woke it.
        EXPECT_LT(elapsed.elapsed(), 1000);
    }
    EXPECT_FALSE(connection.broken());
}

} // namespace

int main(int argc, char** argv)
{
    // Timers and event loops need an application object. The core one opens no display connection,
    // so the connections under test are the only ones.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
