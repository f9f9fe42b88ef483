// Our surface beneath the windows, and the free area the compositor reports, on the headless sway.

#include "Screen.h"
#include "TestClients.h"

#include "wayland/Connection.h"
#include "wayland/DesktopLayer.h"
#include "wayland/ShmBuffer.h"
#include "wayland/UsableArea.h"

#include <wayland-client.h>

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QProcess>
#include <QSocketNotifier>

#include <cstdint>
#include <filesystem>
#include <functional>

#include <unistd.h>

using testsupport::Rgb;
using waylandtest::Everywhere;
using waylandtest::ScreenShows;

namespace {

constexpr Rgb Wallpaper{0x20, 0x40, 0x80}; // scripts/test's swaybg colour
constexpr Rgb Key{16, 0, 16};

#define REQUIRE_SWAY()                                                                                           \
    if (!testsupport::TestWaylandDisplay())                                                                     \
    GTEST_SKIP() << "no headless sway (LOOPWALL_TEST_WAYLAND_DISPLAY)"

TEST(UsableArea, IsTheOutputLessThePanelsExclusiveZonesReadAfresh)
{
    REQUIRE_SWAY();
    wayland::Connection connection(testsupport::TestWaylandDisplay());
    const auto whole = wayland::UsableArea(connection);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->width, 1024);
    EXPECT_EQ(whole->height, 768);
    {
        testclients::Panel panel(testsupport::TestWaylandDisplay(), 30);
        const auto free = wayland::UsableArea(connection, "HEADLESS-1");
        ASSERT_TRUE(free);
        EXPECT_EQ(free->width, 1024);
        EXPECT_EQ(free->height, 738);
        testclients::Panel second(testsupport::TestWaylandDisplay(), 25);
        const auto less = wayland::UsableArea(connection);
        ASSERT_TRUE(less);
        EXPECT_EQ(less->height, 713);
    }
    const auto again = wayland::UsableArea(connection);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->height, 768) << "the panels are gone";
}

TEST(DesktopLayer, ShowsItsColourAboveTheWallpaperBeneathWindowsUntilTheLastHolderLetsGo)
{
    REQUIRE_SWAY();
    ASSERT_TRUE(ScreenShows([](const auto& shot) { return Everywhere(shot, Wallpaper); }));
    auto layer = wayland::DesktopLayer::Acquire();
    ASSERT_TRUE(layer);
    EXPECT_EQ(layer->outputName(), "HEADLESS-1");
    EXPECT_EQ(wayland::DesktopLayer::Acquire("HEADLESS-1"), layer) << "one layer per output";
    layer->setColor(0x100010);
    EXPECT_TRUE(ScreenShows([](const auto& shot) { return Everywhere(shot, Key); })) << "the key colour over swaybg";

    {
        testclients::Window window(testsupport::TestWaylandDisplay(), 200, 100, 0x00ff00);
        EXPECT_TRUE(ScreenShows([](const auto& shot) {
            return shot.at(512, 384) == (Rgb{0, 255, 0}) && shot.at(10, 10) == Key;
        })) << "a window above it";
        // A second holder keeps it; the colour can go while the layer stays.
        auto second = wayland::DesktopLayer::Acquire();
        layer->setColor(std::nullopt);
        EXPECT_TRUE(ScreenShows([](const auto& shot) { return shot.at(10, 10) == Wallpaper; }));
        layer->setColor(0x100010);
        layer.reset();
        EXPECT_TRUE(ScreenShows([](const auto& shot) { return shot.at(10, 10) == Key; }));
        second.reset();
    }
    EXPECT_TRUE(ScreenShows([](const auto& shot) { return Everywhere(shot, Wallpaper); })) << "swaybg shows again";
}

class Picture {
public:
    /// A picture in one colour (0xAARRGGBB, premultiplied: 0 lets everything beneath show).
    Picture(wl_surface* parent, int x, int y, int width, int height, std::uint32_t pixel = 0xffff0000u)
    {
        wayland::Connection& c = *wayland::Connection::Shared();
        m_surface = wl_compositor_create_surface(c.compositor());
        m_subsurface = wl_subcompositor_get_subsurface(c.subcompositor(), m_surface, parent);
        wl_subsurface_set_desync(m_subsurface);
        wl_subsurface_set_position(m_subsurface, x, y);
        wl_region* nothing = wl_compositor_create_region(c.compositor());
        wl_surface_set_input_region(m_surface, nothing);
        wl_region_destroy(nothing);
        m_buffer = std::make_unique<wayland::ShmBuffer>(c.shm(), width, height,
            pixel >> 24 == 0xff ? wayland::ShmBuffer::Alpha::Opaque : wayland::ShmBuffer::Alpha::Premultiplied);
        m_buffer->fill(pixel);
        wl_surface_attach(m_surface, m_buffer->buffer(), 0, 0);
        wl_surface_commit(m_surface);
        wl_surface_commit(parent); // the position is the parent's state
        c.flush();
    }
    ~Picture()
    {
        wl_subsurface_destroy(m_subsurface);
        wl_surface_destroy(m_surface);
        wayland::Connection::Shared()->flush();
    }

private:
    wl_surface* m_surface = nullptr;
    wl_subsurface* m_subsurface = nullptr;
    std::unique_ptr<wayland::ShmBuffer> m_buffer;
};

// sway 1.7 draws a later-mapped surface of a layer beneath the earlier ones: a picture of its own on
// the layer would hide beneath the key colour. As a subsurface it is above, whatever came first.
TEST(DesktopLayer, APictureInASubsurfaceIsAboveTheColourAndCutAtTheOutputsEdges)
{
    REQUIRE_SWAY();
    for (const bool colourFirst : {true, false}) {
        auto layer = wayland::DesktopLayer::Acquire();
        ASSERT_TRUE(layer);
        if (colourFirst) {
            layer->setColor(0x100010);
            ASSERT_TRUE(ScreenShows([](const auto& shot) { return Everywhere(shot, Key); }));
        }
        // Overhanging the left edge, as a picture wider than the work area is placed.
        Picture picture(layer->surface(), -100, 0, 724, 768);
        if (!colourFirst)
            layer->setColor(0x100010);
        EXPECT_TRUE(ScreenShows([](const auto& shot) {
            return shot.at(0, 384) == (Rgb{255, 0, 0}) && shot.at(623, 384) == (Rgb{255, 0, 0})
                && shot.at(624, 384) == Key && shot.at(1023, 0) == Key;
        })) << (colourFirst ? "colour first" : "picture first");
    }
    EXPECT_TRUE(ScreenShows([](const auto& shot) { return Everywhere(shot, Wallpaper); }));
}

// A see-through picture shows what lies beneath it: nothing of ours while it covers the output, the
// colour again as soon as it does not.
TEST(DesktopLayer, BeneathAPictureThatCoversTheOutputItDrawsNoColour)
{
    REQUIRE_SWAY();
    auto layer = wayland::DesktopLayer::Acquire();
    ASSERT_TRUE(layer);
    layer->setColor(0x100010);
    Picture picture(layer->surface(), 0, 0, 1024, 768, 0x00000000u); // clear: only what lies beneath shows
    ASSERT_TRUE(ScreenShows([](const auto& shot) { return Everywhere(shot, Key); }));

    const int other = 0; // a second picture's holder
    layer->setCovered(&picture, true);
    layer->setCovered(&other, true);
    EXPECT_TRUE(layer->covered());
    EXPECT_TRUE(ScreenShows([](const auto& shot) { return Everywhere(shot, Wallpaper); })) << "covered";
    layer->setCovered(&picture, false);
    EXPECT_TRUE(ScreenShows([](const auto& shot) { return Everywhere(shot, Wallpaper); }))
        << "another picture still covers it";
    layer->setColor(0x200020);
    layer->setCovered(&other, false);
    EXPECT_FALSE(layer->covered());
    EXPECT_TRUE(ScreenShows([](const auto& shot) { return Everywhere(shot, Rgb{32, 0, 32}); }))
        << "uncovered, in the colour set meanwhile";
}

TEST(DesktopLayer, ClicksOnItAndOnItsPictureReachWhatLiesBeneath)
{
    REQUIRE_SWAY();
    // The pointer first: the seat has one to hand out only once a device exists.
    testclients::Pointer pointer(testsupport::TestWaylandDisplay());
    testclients::DesktopCatcher beneath(testsupport::TestWaylandDisplay());
    pointer.click(900, 700);
    ASSERT_EQ(beneath.clicks(), 1) << "the stand-in for the desktop takes clicks";

    auto layer = wayland::DesktopLayer::Acquire();
    ASSERT_TRUE(layer);
    layer->setColor(0x100010);
    Picture picture(layer->surface(), 0, 0, 512, 768);
    ASSERT_TRUE(ScreenShows([](const auto& shot) {
        return shot.at(100, 100) == (Rgb{255, 0, 0}) && shot.at(900, 100) == Key;
    }));
    pointer.click(100, 100); // the picture
    pointer.click(900, 100); // the key colour
    EXPECT_EQ(beneath.clicks(), 3);
    {
        testclients::Window window(testsupport::TestWaylandDisplay(), 200, 100, 0x00ff00);
        pointer.click(512, 384);
        EXPECT_EQ(beneath.clicks(), 3) << "a window above takes its own clicks";
        pointer.park();
    }
}

} // namespace

namespace {

constexpr const char* kChildColour = "LOOPWALL_TEST_DESKTOP_CHILD";

// A second instance of ours, as another process: this test binary holding the desktop in green.
class SecondInstance {
public:
    SecondInstance()
    {
        const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
        m_process.setProgram(QString::fromStdString(self));
        m_process.setArguments({"--gtest_filter=DesktopLayerChild.*"});
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(kChildColour, "1");
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        m_process.waitForStarted(10000);
    }
    ~SecondInstance() { end(false); }
    SecondInstance(const SecondInstance&) = delete;
    SecondInstance& operator=(const SecondInstance&) = delete;

    /// Lets go in an orderly way (its input closes), or is killed.
    void end(bool killed)
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        if (killed)
            m_process.kill();
        else
            m_process.closeWriteChannel();
        m_process.waitForFinished(30000);
    }

private:
    QProcess m_process;
};

} // namespace

// The child's part: the desktop in green until its input closes.
TEST(DesktopLayerChild, HoldsTheDesktopInGreenUntilItsInputCloses)
{
    if (!qEnvironmentVariableIsSet(kChildColour))
        GTEST_SKIP() << "run by the test of two instances";
    auto layer = wayland::DesktopLayer::Acquire();
    ASSERT_TRUE(layer);
    layer->setColor(0x00ff00);
    QSocketNotifier input(0, QSocketNotifier::Read);
    QEventLoop loop;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char byte;
        if (read(0, &byte, 1) <= 0)
            loop.quit();
    });
    loop.exec();
}

// Two instances on one compositor: sway 1.7 draws the later one's layer beneath the earlier one's,
// yet the one that took the desktop last must show, and the one beneath again once it has gone,
// whether it let go or was killed.
TEST(DesktopLayer, TheInstanceThatTookTheDesktopLastShowsAndTheOneBeneathOnceItHasGone)
{
    REQUIRE_SWAY();
    auto layer = wayland::DesktopLayer::Acquire();
    ASSERT_TRUE(layer);
    layer->setColor(0x100010);
    ASSERT_TRUE(ScreenShows([](const auto& shot) { return Everywhere(shot, Key); }));
    for (const bool killed : {false, true}) {
        SCOPED_TRACE(killed ? "killed" : "let go");
        SecondInstance second;
        EXPECT_TRUE(ScreenShows([](const auto& shot) { return Everywhere(shot, Rgb{0, 255, 0}); }))
            << "the later instance on top";
        EXPECT_FALSE(layer->open()) << "ours gave way";
        second.end(killed);
        EXPECT_TRUE(ScreenShows([](const auto& shot) { return Everywhere(shot, Key); })) << "ours back";
        EXPECT_TRUE(layer->open());
    }
    layer.reset();
    EXPECT_TRUE(ScreenShows([](const auto& shot) { return Everywhere(shot, Wallpaper); }));
}
