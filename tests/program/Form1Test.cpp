// The main window as its description builds it, and FormCreate's set-up of the video window.

#include "ProgramFixture.h"

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <filesystem>

namespace {

using Form1Test = ProgramTest;
using P = TForm1Probe;

// Checks the values the form gets from its description, before any size change, file or click.
// ItemIndex -1 at the end means that no playlist entry is selected.
TEST_F(Form1Test, BindsEveryComponentOfTheDescription)
{
    EXPECT_EQ(form->Caption(), "Form1");
    EXPECT_EQ(form->ClientWidth(), 371);
    EXPECT_EQ(form->ClientHeight(), 257);
    EXPECT_EQ(form->ComboBox1->Parent(), form->Panel1);
    for (vcl::TControl* c : std::initializer_list<vcl::TControl*>{form->SpeedButton1, form->Button1, form->Button2, form->CheckBox1})
        EXPECT_EQ(c->Parent(), form->Panel2) << c->Name();
    EXPECT_EQ(form->Button1->Caption(), "追加");
    EXPECT_EQ(form->Button2->Caption(), "クリア");
    EXPECT_EQ(form->CheckBox1->Caption(), "壁紙ビデオ");
    EXPECT_TRUE(form->CheckBox1->Checked());
    EXPECT_EQ(form->Panel3->Color(), 0x00100010);
    EXPECT_FALSE(form->MediaPlayer1->Visible());
    EXPECT_EQ(form->MediaPlayer1->Display(), form->Panel3);
    EXPECT_FALSE(form->MediaPlayer1->AutoRewind());
    EXPECT_EQ(form->OpenDialog1->Filter(), "すべて (*.*)|*.*");
    EXPECT_TRUE(form->OpenDialog1->Options().Contains(vcl::ofAllowMultiSelect));
    EXPECT_EQ(form->ComboBox1->Items().Count(), 0);
    EXPECT_EQ(form->ComboBox1->ItemIndex(), -1);
}

// FormCreate has already run when the test body starts. Form2 is a global, checked with ASSERT
// because the lines after it dereference it.
TEST_F(Form1Test, FormCreateSetsUpAHiddenZeroSizedVideoWindowAndTheStartState)
{
    ASSERT_NE(Form2, nullptr);
    EXPECT_EQ(Form2->Owner(), form);
    EXPECT_EQ(Form2->Caption(), "Form2");
    EXPECT_EQ(Form2->BorderStyle(), vcl::bsNone);
    EXPECT_EQ(Form2->Left(), 0);
    EXPECT_EQ(Form2->Top(), 0);
    EXPECT_EQ(Form2->Width(), 0);
    EXPECT_EQ(Form2->Height(), 0);
    EXPECT_FALSE(Form2->Visible());
    EXPECT_EQ(form->Panel3->Align(), vcl::alClient);
    EXPECT_FALSE(P::DesktopTaken(*form));
    EXPECT_EQ(P::SavedWallpaper(*form), "");
    EXPECT_EQ(P::SavedDesktopColor(*form), vcl::clBackground);
    // A system colour in the VCL has its top bit set and an index in the low bits, so the value is
    // compared unsigned; as a signed 32-bit number it would be negative.
    EXPECT_EQ(static_cast<std::uint32_t>(vcl::clBackground), 0x80000001u);
    EXPECT_TRUE(desktop->calls().empty()) << "the start touched the desktop";
    EXPECT_TRUE(devices->commands().empty()) << "the start opened something";
}

// The form is laid out as two fixed bars with Panel3 filling the rest: at height 300, 20 goes to
// Panel1 and 30 to Panel2, which leaves 250 and puts Panel2 at 270.
TEST_F(Form1Test, BarsKeepTheirHeightsAndThePlaylistStaysOnePixelWider)
{
    // The widths both shrink and grow from the design width of 371. At 200 the check box, which
    // stays at 216, lies beyond the right edge, so its position must not depend on the width.
    for (int width : {371, 200, 640, 1000}) {
        form->SetClientWidth(width);
        form->SetClientHeight(300);
        EXPECT_EQ(form->Panel1->Top(), 0);
        EXPECT_EQ(form->Panel1->Height(), 20);
        EXPECT_EQ(form->Panel1->Width(), width);
        EXPECT_EQ(form->Panel2->Top(), 270);
        EXPECT_EQ(form->Panel2->Height(), 30);
        EXPECT_EQ(form->Panel3->Top(), 20);
        EXPECT_EQ(form->Panel3->ClientHeight(), 250);
        EXPECT_EQ(form->Panel3->ClientWidth(), width);
        EXPECT_EQ(form->ComboBox1->Left(), 0);
        EXPECT_EQ(form->ComboBox1->Width(), width + 1) << "at width " << width;
        EXPECT_EQ(form->Button1->Left(), 40);
        EXPECT_EQ(form->CheckBox1->Left(), 216);
    }
}

TEST_F(Form1Test, TabMovesThroughThePlaylistTheTwoButtonsAndTheBoxOnly)
{
    // Qt's focus chain is a ring that also holds widgets Tab never stops at. The walk therefore
    // starts at the playlist, keeps only those Tab can reach, and ends on coming round again.
    QWidget* start = form->ComboBox1->Widget();
    std::vector<QWidget*> order;
    QWidget* w = start;
    do {
        // isVisibleTo asks whether the widget would show if its window did, so the form need not
        // be on screen.
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->window() == start->window()
            && w->isVisibleTo(start->window()))
            order.push_back(w);
        w = w->nextInFocusChain();
    } while (w != start && order.size() < 20);
    EXPECT_EQ(order, (std::vector<QWidget*>{form->ComboBox1->Widget(), form->Button1->Widget(),
                         form->Button2->Widget(), form->CheckBox1->Widget()}));
}

TEST_F(Form1Test, TheWindowShowsTheProgramsIconPixelForPixel)
{
    vcl::Application->Initialize();
    // Both images are converted to ARGB32 so that pixel() compares like with like, alpha included.
    const QImage shown = form->Widget()->windowIcon().pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
    // The path is built from this source file's location, not from the working directory.
    const std::filesystem::path drawnPath =
        std::filesystem::path(__FILE__).parent_path() / "../../src/program/resources/MAINICON.ico";
    const QImage drawn = QImage(QString::fromStdString(drawnPath.string()), "ICO").convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(drawn.isNull()) << "Qt's ICO reader is needed to read " << drawnPath;
    // The loop reads both images at the coordinates of drawn, so unequal sizes must end the test
    // here.
    ASSERT_EQ(shown.size(), drawn.size());
    int differing = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            differing += shown.pixel(x, y) != drawn.pixel(x, y);
    EXPECT_EQ(differing, 0) << "pixels unlike MAINICON.ico, transparency included";
}

} // namespace
