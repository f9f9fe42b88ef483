// The program on a screen scaled by two (QT_SCALE_FACTOR=2): the window, its controls, the glyph and
// the text grow together, and wallpaper video still covers the work-area box of the real screen.

#include "Session.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

using namespace e2e;
using testsupport::Dominant;
using testsupport::Rgb;
using testsupport::ScreenPixel;

namespace {

constexpr int DockWidth = 60;

/// A block of the screen, read in one request.
class Shot {
public:
    Shot(Display* display, int x, int y, int width, int height) : m_width(width)
    {
        XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(width),
                                  static_cast<unsigned>(height), AllPlanes, ZPixmap);
        if (!image)
            throw std::runtime_error("XGetImage failed");
        for (int j = 0; j < height; ++j)
            for (int i = 0; i < width; ++i) {
                const unsigned long p = XGetPixel(image, i, j);
                m_pixels.push_back({static_cast<int>((p >> 16) & 0xff), static_cast<int>((p >> 8) & 0xff),
                                    static_cast<int>(p & 0xff)});
            }
        XDestroyImage(image);
    }

    const Rgb& at(int x, int y) const { return m_pixels[static_cast<std::size_t>(y * m_width + x)]; }
    int width() const { return m_width; }
    int height() const { return static_cast<int>(m_pixels.size()) / m_width; }

private:
    int m_width;
    std::vector<Rgb> m_pixels;
};

/// The program's 24-bit glyph bitmap, top row first.
struct Bitmap {
    int width = 0, height = 0;
    std::vector<Rgb> pixels;
    const Rgb& at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

Bitmap ReadGlyph()
{
    const auto path = std::filesystem::path(__FILE__).parent_path() / "../../src/program/resources/PLAYPAUSE.bmp";
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto u32 = [&](std::size_t at) { return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | b[at + 3] << 24; };
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M' || b[28] != 24)
        throw std::runtime_error("not a 24-bit bitmap: " + path.string());
    Bitmap bmp{static_cast<int>(u32(18)), static_cast<int>(u32(22)), {}};
    const std::size_t offset = u32(10), stride = (static_cast<std::size_t>(bmp.width) * 3 + 3) / 4 * 4;
    bmp.pixels.resize(static_cast<std::size_t>(bmp.width * bmp.height));
    for (int y = 0; y < bmp.height; ++y)
        for (int x = 0; x < bmp.width; ++x) {
            const std::size_t p = offset + static_cast<std::size_t>(bmp.height - 1 - y) * stride + 3 * static_cast<std::size_t>(x);
            bmp.pixels[static_cast<std::size_t>(y * bmp.width + x)] = {b[p + 2], b[p + 1], b[p]};
        }
    return bmp;
}

/// Whether the glyph shows somewhere in the shot at scale whole pixels per pixel, every pixel of its
/// sign exactly in its colour (the bottom-left colour is transparent).
bool ShowsGlyph(const Shot& shot, const Bitmap& glyph, int scale)
{
    const Rgb key = glyph.at(0, glyph.height - 1);
    for (int oy = 0; oy + glyph.height * scale <= shot.height(); ++oy)
        for (int ox = 0; ox + glyph.width * scale <= shot.width(); ++ox) {
            bool match = true;
            for (int y = 0; match && y < glyph.height * scale; ++y)
                for (int x = 0; match && x < glyph.width * scale; ++x) {
                    const Rgb& want = glyph.at(x / scale, y / scale);
                    match = want == key || shot.at(ox + x, oy + y) == want;
                }
            if (match)
                return true;
        }
    return false;
}

/// Height and width of the dark pixels (the text) in the shot.
std::pair<int, int> InkSize(const Shot& shot)
{
    int top = shot.height(), bottom = -1, left = shot.width(), right = -1;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const Rgb& c = shot.at(x, y);
            if (c.r < 96 && c.g < 96 && c.b < 96) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    return {bottom - top + 1, right - left + 1};
}

class HiDpiTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!getenv("DISPLAY"))
            GTEST_SKIP() << "needs an X display";
        x = std::make_unique<XSession>();
        x->setRootColour(0x336699);
    }

    void TearDown() override
    {
        if (dock)
            XDestroyWindow(x->display(), dock);
        if (x)
            XSync(x->display(), False);
    }

    void start(const std::string& scale, const std::string& cwd = {})
    {
        program = std::make_unique<Program>(std::map<std::string, std::string>{{"QT_SCALE_FACTOR", scale}}, cwd);
        main = 0;
        WaitUntil([&] {
            for (Window w : x->windowsOf(program->pid()))
                if (x->title(w) == "Form1")
                    main = w;
            return main != 0;
        });
        ASSERT_NE(main, 0u);
    }

    void stop()
    {
        x->requestClose(main);
        EXPECT_EQ(program->waitExit(), std::optional<int>(0));
    }

    Geometry client() { return x->clientGeometry(main); }

    std::unique_ptr<XSession> x;
    std::unique_ptr<Program> program;
    Window main = 0;
    Window dock = 0;
};

TEST_F(HiDpiTest, WindowControlsGlyphAndTextGrowTogether)
{
    const Bitmap glyph = ReadGlyph();
    std::pair<int, int> ink[3];
    for (const int scale : {1, 2}) {
        start(std::to_string(scale));
        const auto s = [scale](int v) { return v * scale; };
        ASSERT_TRUE(WaitUntil([&] { return client().width == s(371) && client().height == s(257); }))
            << client().width << "x" << client().height << " at " << scale;
        const Geometry g = client();
        // The video panel spans its rows exactly: the bars above and below it grew as well.
        ASSERT_TRUE(WaitUntil([&] { return ScreenPixel(g.x + s(185), g.y + s(120)) == KeyColour; }));
        for (const auto& [cx, cy] : {std::pair{0, s(20)}, {s(371) - 1, s(20)}, {0, s(227) - 1}, {s(371) - 1, s(227) - 1}})
            EXPECT_EQ(ScreenPixel(g.x + cx, g.y + cy), KeyColour) << cx << "," << cy << " at " << scale;
        EXPECT_NE(ScreenPixel(g.x + 1, g.y + s(20) - 1), KeyColour) << "the playlist bar at " << scale;
        EXPECT_NE(ScreenPixel(g.x + 1, g.y + s(227)), KeyColour) << "the bottom bar at " << scale;

        const Shot button(x->display(), g.x, g.y + s(227), s(30), s(30));
        EXPECT_TRUE(ShowsGlyph(button, glyph, scale)) << "the glyph, square pixels of " << scale;
        const Shot add(x->display(), g.x + s(43), g.y + s(233), s(69), s(19));
        ink[scale] = InkSize(add);
        stop();
    }
    EXPECT_NEAR(ink[2].first, 2 * ink[1].first, 2) << "text height " << ink[1].first << " and " << ink[2].first;
    EXPECT_NEAR(ink[2].second, 2 * ink[1].second, 3) << "text width " << ink[1].second << " and " << ink[2].second;
}

// The program computes the picture's place in logical pixels from a work area the desktop gives in
// device pixels; on the screen the picture must land where it lands at a ratio of 1.
TEST_F(HiDpiTest, WallpaperVideoCoversTheWorkAreaBoxOfTheRealScreen)
{
    testsupport::TempDir media;
    testsupport::MakeClip(media / "red.mp4", {.colour = "red", .seconds = 2.0});
    dock = x->makeLeftDock(DockWidth);
    ASSERT_TRUE(WaitUntil([&] {
        const auto area = x->rootProperty("_NET_WORKAREA");
        return area.size() >= 4 && area[0] == DockWidth;
    })) << "the window manager did not shrink the work area";
    start("2", media.path().string());
    Xdotool({"windowmove", std::to_string(main), "250", "250"});
    ASSERT_TRUE(WaitUntil([&] { return client().x >= 250; }));

    AddFiles(*x, *program, main, "\"red.mp4\"", 2);

    // 320 x 240 on the 964 x 768 device work area: (-30, 0, 1024, 768) from the screen's origin, as at
    // a ratio of 1, so the last 30 columns stay uncovered and show the key colour.
    ASSERT_TRUE(WaitUntil([&] { return Dominant(ScreenPixel(400, 100)) == 'r'; })) << "no picture on the desktop";
    // Where the dialog stood, the picture shows once mpv has drawn the uncovered part again.
    WaitUntil([&] { return Dominant(ScreenPixel(990, 100)) == 'r' && Dominant(ScreenPixel(100, 760)) == 'r'; });
    EXPECT_EQ(Dominant(ScreenPixel(990, 100)), 'r');
    EXPECT_EQ(Dominant(ScreenPixel(100, 760)), 'r');
    EXPECT_EQ(ScreenPixel(1010, 100), KeyColour);
    EXPECT_EQ(ScreenPixel(1023, 700), KeyColour);
    EXPECT_EQ(ScreenPixel(10, 100), (Rgb{255, 255, 255})) << "the dock stays above the picture";

    stop();
}

} // namespace
