// Buttons, the check box and the speed button's glyph, driven the way a user drives them.

#include "TestForm.h"

#include "vcl/Testing.h"

#include <QBuffer>
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>

#include <utility>

using namespace vcl;
using vcl::test::WidgetOf;

namespace {

// Builds a small form from a text description, drives its controls by user clicks and by setters,
// and checks the handler log, the accessible names and the painted pixels. The glyph is a resource
// looked up by name while the description loads, so RegisterGlyph has to run before MakeForm. The
// Controls fixture does this with fixed colours; the Glyph tests do it themselves because each
// case brings its own.
constexpr const char* kControls = R"(object F: TTestForm
  Width = 300
  Height = 100
  object Bottom: TPanel
    Width = 292
    Height = 40
    Align = alTop
    object Speed: TSpeedButton
      Width = 30
      Height = 30
      Flat = True
      Glyph = 'TESTGLYPH'
      OnClick = SpeedClick
    end
    object Button1: TButton
      Left = 40
      Width = 75
      Height = 25
      Caption = '追加'
      OnClick = ButtonClick
    end
    object Check: TCheckBox
      Left = 130
      Width = 97
      Height = 17
      Caption = '壁紙ビデオ'
      Checked = True
      OnClick = CheckClick
    end
  end
end
)";

// A glyph like the program's: an 18 by 18 background with a dark sign in the middle.
void RegisterGlyph(QRgb background, QRgb sign)
{
    QImage image(18, 18, QImage::Format_RGB32);
    // Fills the corners too, so the bottom left pixel, which decides the transparent colour, holds
    // the background.
    image.fill(background);
    // Columns 5 to 12 and rows 6 to 10 give a sign of 8 by 5, the 40 pixels that the Glyph test
    // counts on the button.
    for (int y = 6; y <= 10; ++y)
        for (int x = 5; x <= 12; ++x)
            image.setPixel(x, y, sign);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "BMP");
    RegisterResource("TESTGLYPH", bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

class Controls : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterGlyph(qRgb(255, 0, 255), qRgb(32, 32, 32));
        form = vcltest::MakeForm(kControls);
        form->Show();
    }

    std::unique_ptr<vcltest::TTestForm, vcltest::FreeDeleter> form;
};

TEST_F(Controls, ButtonsReportUserClicks)
{
    test::UserClick(*form->Button1);
    test::UserClick(*form->Speed);
    EXPECT_EQ(form->log, (std::vector<std::string>{"click Button1", "speed"}));
    EXPECT_EQ(WidgetOf(*form->Speed)->focusPolicy(), Qt::NoFocus);
}

TEST_F(Controls, CheckBoxClicksOnEveryChangeOfState)
{
    ASSERT_TRUE(form->Check->Checked());
    form->log.clear();
    test::UserClick(*form->Check);
    EXPECT_FALSE(form->Check->Checked());
    // The first call goes from off to on and logs a click; the second changes nothing and logs
    // nothing. The direct call after them runs the handler whatever the state, hence the second
    // "check on".
    form->Check->SetChecked(true);
    form->Check->SetChecked(true);
    form->Check->OnClick(nullptr);
    EXPECT_EQ(form->log, (std::vector<std::string>{"check off", "check on", "check on"}))
        << "the user's toggle, the program's change (once), the direct call";
}

TEST_F(Controls, TheCaptionIsTheAccessibleNameWithoutItsAcceleratorMarks)
{
    const std::pair<const char*, const char*> cases[] = {
        {"&Open", "Open"}, {"A&&B", "A&B"}, {"End&", "End"}, {"追加", "追加"}, {"", "given"},
    };
    for (const auto& [caption, name] : cases) {
        // Set anew for each case: the empty caption needs a name to fall back on, and the other
        // cases show that a caption wins over it.
        form->Button1->SetAccessibleName("given");
        form->Button1->SetCaption(caption);
        EXPECT_EQ(form->Button1->AccessibleName(), name) << caption;
        EXPECT_EQ(WidgetOf(*form->Button1)->accessibleName().toStdString(), name) << caption;
    }
    EXPECT_EQ(form->Speed->AccessibleName(), "再生/一時停止") << "a picture button says what it does";
    form->Speed->SetCaption("x");
    EXPECT_EQ(form->Speed->AccessibleName(), "x") << "a caption is what it says";
}

TEST_F(Controls, CallingAnEmptyHandlerRaises)
{
    // The description gives Button1 no OnResize, so the call finds no handler and must throw
    // instead of doing nothing.
    EXPECT_THROW(form->Button1->OnResize(nullptr), Exception);
}

struct GlyphCase {
    const char* what;
    QRgb background;
    QRgb sign;
};

class Glyph : public ::testing::TestWithParam<GlyphCase> {};

TEST_P(Glyph, BottomLeftColourIsTransparentOnTheButton)
{
    RegisterGlyph(GetParam().background, GetParam().sign);
    auto form = vcltest::MakeForm(kControls);
    form->Show();
    const QImage shown = WidgetOf(*form->Speed)->grab().toImage();
    int signPixels = 0, backgroundPixels = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x) {
            // The sign is compared with its alpha, which qRgb sets to 255; the background is
            // compared by colour alone, so a different alpha cannot hide a leftover.
            signPixels += shown.pixel(x, y) == GetParam().sign;
            backgroundPixels += (shown.pixel(x, y) & 0xFFFFFF) == (GetParam().background & 0xFFFFFF);
        }
    // Exactly 40 pixels come out only if the glyph is drawn unscaled and the sign keeps its
    // colour.
    EXPECT_EQ(signPixels, 8 * 5);
    EXPECT_EQ(backgroundPixels, 0);
}

// The second case paints the sign itself in magenta, and it must stay visible: the corner pixel,
// not a fixed colour, picks what is transparent. The first member ends up in the test name, so it
// must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(, Glyph, ::testing::Values(
    GlyphCase{"Magenta", qRgb(255, 0, 255), qRgb(32, 32, 32)},
    GlyphCase{"AnyColourAtTheCorner", qRgb(0, 200, 0), qRgb(255, 0, 255)}),
    [](const auto& info) { return std::string(info.param.what); });

} // namespace
