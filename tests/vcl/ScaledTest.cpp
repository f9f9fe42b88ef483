// The main window on a screen of two device pixels per pixel (QT_SCALE_FACTOR=2): the program
// computes in logical pixels and the media device is told device pixels, so the picture covers the
// same part of the real screen as at a ratio of 1.

#include "main.h"
#include "sub.h"

#include "mci/devices/MciDevices.h"
#include "mci/RecordingDevices.h"
#include "user32/MemoryDesktops.h"
#include "vcl/DevicePixels.h"
#include "vcl/Dispatch.h"
#include "vcl/Resources.h"
#include "vcl/ScriptedDialogs.h"

#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

using Lines = std::vector<std::string>;

namespace {

// The part of a recorded line between what precedes the command and the rectangle. Puts() finds
// placements by it and returns only what follows, such as "0,0,742,556".
constexpr std::string_view kPut = " PUT DGV_RECT|DGV_PUT_DESTINATION ";

// Builds a fresh TForm1 on recording devices, a memory desktop and scripted dialogs. These are in
// place before the form is constructed, so whatever it does while being built already meets them.
class Scaled : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failure here returns before the form exists, which is why TearDown checks the pointer
        // before calling Free.
        ASSERT_EQ(vcl::Screen->PixelRatio(), 2.0);
        devices = &mci::UseRecordingDevices();
        desktop = &user32::UseMemoryDesktop();
        dialogs.files = {"/v/a.mp4"};
        form = new TForm1(nullptr);
    }

    void TearDown() override
    {
        if (form)
            form->Free();
        EXPECT_EQ(dialogs.errors, Lines{}) << "the error display showed something";
    }

    /// The placements sent, the rest left out.
    Lines Puts() const
    {
        Lines puts;
        for (const std::string& line : devices->lines())
            if (const std::size_t at = line.find(kPut); at != std::string::npos)
                puts.push_back(line.substr(at + kPut.size()));
        return puts;
    }

    mci::RecordingDevices* devices = nullptr;
    user32::MemoryDesktop* desktop = nullptr;
    vcl::test::ScriptedDialogs dialogs;
    TForm1* form = nullptr;
};

TEST_F(Scaled, TheScreenReportsTheWorkAreaInLogicalPixelsCoveringTheDevicePixels)
{
    // Odd device edges are rounded outwards: 61 / 2 = 30.5 becomes 30 and 27 / 2 becomes 13, while
    // 1023 / 2 = 511.5 becomes 512 and 767 / 2 becomes 384. The width is then 512 - 30 = 482 and
    // the height 384 - 13 = 371.
    desktop->setWorkArea({61, 27, 1023, 767});
    EXPECT_EQ(vcl::Screen->WorkAreaRect(), vcl::Rect(30, 13, 512, 384));
    EXPECT_EQ(vcl::Screen->WorkAreaWidth(), 482);
    EXPECT_EQ(vcl::Screen->WorkAreaHeight(), 371);
    EXPECT_EQ(vcl::DevicePixelRatio(*form->Panel3), 2.0);
    EXPECT_EQ(vcl::DevicePixelRatio(*Form2), 2.0) << "the hidden video window, on the primary screen";
}

struct CoverCase {
    user32::RECT workArea; // device pixels
    mci::LONG width, height;
    const char* put;       // device pixels
};

TEST_F(Scaled, WallpaperVideoCoversTheWorkAreaBoxInDevicePixels)
{
    // First row: 800 x 571 device pixels are 400 x 286 logical ones. A 4:3 picture 400 wide is 300
    // high, 14 too many, so it starts at -7; doubled, that is "0,-14,800,600". Positions count
    // from the work area's corner, not the screen's: the second row starts at 60 but expects -30.
    const CoverCase cases[] = {
        {{0, 0, 800, 571}, 320, 240, "0,-14,800,600"},      // as at a ratio of 1
        {{60, 0, 1024, 768}, 320, 240, "-30,0,1024,768"},   // as at a ratio of 1
        {{0, 0, 1024, 738}, 1280, 544, "-356,0,1736,738"},  // as at a ratio of 1
        {{0, 0, 1023, 767}, 320, 240, "0,0,1024,768"},      // odd sizes: one device pixel more
        {{0, 0, 640, 480}, 200, 120, "-78,0,798,480"},
    };
    for (const CoverCase& c : cases) {
        // The form is rebuilt for each case, after the work area and picture size are set.
        // TearDown frees the last one.
        form->Free();
        desktop->setWorkArea(c.workArea);
        devices->setDefault({.width = c.width, .height = c.height});
        form = new TForm1(nullptr);
        // Drops what construction recorded, so that exactly one placement, the click's, is left to
        // compare.
        devices->clear();
        vcl::Dispatch(form->Button1->OnClick, form->Button1);
        EXPECT_EQ(Puts(), Lines{c.put}) << c.workArea.right << "x" << c.workArea.bottom;
        EXPECT_EQ(form->MediaPlayer1->Display(), Form2);
    }
}

TEST_F(Scaled, WindowModeFillsThePanelsDevicePixelsAndReportsLogicalOnes)
{
    form->CheckBox1->SetChecked(false);
    vcl::Dispatch(form->Button1->OnClick, form->Button1);
    EXPECT_EQ(form->ClientHeight(), 328) << "the window takes the picture's proportions as at a ratio of 1";
    ASSERT_FALSE(Puts().empty());
    // Twice the logical 371 x 278 below. Only the last placement counts, as earlier ones may
    // precede the final window size.
    EXPECT_EQ(Puts().back(), "0,0,742,556");
    EXPECT_EQ(form->MediaPlayer1->DisplayRect(), vcl::Rect(0, 0, 371, 278));

    devices->clear();
    // Zero width and height ask for the natural size. The position is doubled to 10,12, but 320 x
    // 240 is already in device pixels and goes out unchanged, reading back as 160 x 120. The last
    // two numbers of a display rectangle are thus a size, not a corner.
    form->MediaPlayer1->SetDisplayRect(vcl::Rect(5, 6, 0, 0));
    EXPECT_EQ(Puts(), Lines{"10,12,320,240"}) << "the natural size is the picture's own pixels";
    EXPECT_EQ(form->MediaPlayer1->DisplayRect(), vcl::Rect(5, 6, 160, 120));
}

TEST_F(Scaled, TheGlyphIsDrawnAtTwiceItsPixelsAndStaysSharp)
{
    const auto data = vcl::FindResource("PLAYPAUSE");
    ASSERT_TRUE(data);
    const QImage glyph = QImage::fromData(reinterpret_cast<const uchar*>(data->data()), static_cast<int>(data->size()))
                             .convertToFormat(QImage::Format_RGB32);
    // The bottom left pixel gives the transparent colour; pixels of that colour are not expected
    // on the button.
    const QRgb key = glyph.pixel(0, glyph.height() - 1);
    form->Show();
    const QImage shown = form->SpeedButton1->Widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), QSize(60, 60));
    // Every pixel of the sign becomes a square of four, in its very colour: nothing smoothed.
    std::map<QRgb, int> expected, seen;
    for (int y = 0; y < glyph.height(); ++y)
        for (int x = 0; x < glyph.width(); ++x)
            if (glyph.pixel(x, y) != key)
                expected[glyph.pixel(x, y)] += 4;
    // Only colours of the sign are counted, so the button's face and border do not matter.
    // Smoothing would blend edge pixels into other colours and leave these counts short.
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (expected.count(shown.pixel(x, y)))
                ++seen[shown.pixel(x, y)];
    EXPECT_EQ(seen, expected);
}

TEST_F(Scaled, JustAfterTheOpenTheNaturalSizeReadsInLogicalPixels)
{
    form->MediaPlayer1->SetFileName("/v/a.mp4");
    form->MediaPlayer1->Open();
    EXPECT_EQ(form->MediaPlayer1->DisplayRect(), vcl::Rect(0, 0, 160, 120));
}

} // namespace
