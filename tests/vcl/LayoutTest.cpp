// Layout under resize, the tab order and the drop-down list's selection events, on a form laid out
// like the program's main window.

#include "TestForm.h"

#include "vcl/Testing.h"

#include "user32/MemoryDesktops.h"

#include <QApplication>
#include <QComboBox>
#include <QFontInfo>
#include <QKeyEvent>
#include <QWidget>

#include <gtest/gtest.h>

using namespace vcl;
using vcl::test::WidgetOf;

namespace {

// Builds a form with a top bar, a bottom bar and a client panel between them, then resizes it,
// tabs through it and picks from its list, comparing the controls' own geometry with that of their
// Qt widgets. Handlers named in the description append to form->log, so a test clears the log
// before the step it measures. Further tests build small forms of their own for the combo box
// styles and the font, and read the work area from a memory desktop.
constexpr const char* kWindow = R"(object F: TTestForm
  Width = 379
  Height = 291
  object Top: TPanel
    Width = 371
    Height = 20
    Align = alTop
    BevelOuter = bvNone
    TabOrder = 0
    object Combo: TComboBox
      Width = 372
      Height = 20
      Style = csDropDownList
      Anchors = [akLeft, akTop, akRight]
      TabOrder = 0
      OnSelect = ComboSelect
    end
  end
  object Bottom: TPanel
    Top = 227
    Width = 371
    Height = 30
    Align = alBottom
    BevelOuter = bvNone
    TabOrder = 1
    object Speed: TSpeedButton
      Width = 30
      Height = 30
      OnClick = SpeedClick
    end
    object Button1: TButton
      Left = 40
      Width = 75
      Height = 25
      TabOrder = 1
    end
    object Button2: TButton
      Left = 128
      Width = 75
      Height = 25
      TabOrder = 0
    end
    object Check: TCheckBox
      Left = 216
      Width = 97
      Height = 17
      TabOrder = 2
    end
  end
  object Client: TPanel
    Top = 24
    Width = 209
    Height = 113
    TabOrder = 2
    OnResize = ClientResize
  end
end
)";

class Layout : public ::testing::Test {
protected:
    void SetUp() override
    {
        form = vcltest::MakeForm(kWindow);
        // The panel is described without an alignment and gets alClient only now, so its size
        // changes from 209 x 113 after loading. That one change is the single resize entry every
        // Layout test starts with.
        form->Client->SetAlign(alClient);
    }

    std::unique_ptr<vcltest::TTestForm, vcltest::FreeDeleter> form;
};

TEST_F(Layout, OuterSizeOfTheClassicFrameGivesTheClientArea)
{
    // The frame takes 8 pixels of width and 34 of height: 379 - 8 = 371 and 291 - 34 = 257. The
    // client panel then gets 257 - 20 - 30 = 207.
    EXPECT_EQ(form->ClientWidth(), 371);
    EXPECT_EQ(form->ClientHeight(), 257);
    EXPECT_EQ(WidgetOf(*form)->size(), QSize(371, 257));
    EXPECT_EQ(form->log, (std::vector<std::string>{"resize 371x207"})) << "alClient takes what the bars leave";
}

TEST_F(Layout, BarsKeepTheirEdgesAndTheListStaysOnePixelWider)
{
    // The list is 372 wide in a bar of 371, and its left and right anchors keep that difference of
    // 1 at every width. Going down to 0 and then up to 800 checks that the anchor distances
    // survive a bar with no width left.
    for (const int width : {500, 371, 120, 1, 0, 800}) {
        form->SetClientWidth(width);
        const int height = form->ClientHeight();
        EXPECT_EQ(form->Width(), width + 8);
        EXPECT_EQ(form->Height(), 291) << "the other dimension stays";
        EXPECT_EQ(form->Top->Width(), width);
        EXPECT_EQ(form->Combo->Left(), 0);
        EXPECT_EQ(form->Combo->Width(), width + 1) << "at width " << width;
        EXPECT_EQ(form->Bottom->Top(), height - 30);
        EXPECT_EQ(form->Bottom->Width(), width);
        EXPECT_EQ(form->Button1->Left(), 40) << "children of the bottom bar stay where they are";
        EXPECT_EQ(form->Client->Top(), 20);
        EXPECT_EQ(form->Client->Width(), width);
        EXPECT_EQ(form->Client->Height(), height - 50);
        EXPECT_EQ(WidgetOf(*form->Combo)->geometry(), QRect(0, 0, width + 1, 20)) << "the widget follows";
        EXPECT_EQ(WidgetOf(*form->Client)->geometry(), QRect(0, 20, width, height - 50));
    }
}

// No events are processed between the assignment and the check, so the entry can only come from a
// handler called synchronously. With a client height of 328 the panel gets 328 - 50 = 278 and the
// bottom bar starts at 328 - 30 = 298.
TEST_F(Layout, OnResizeRunsInsideTheClientHeightAssignment)
{
    form->log.clear();
    form->SetClientHeight(328);
    EXPECT_EQ(form->log, (std::vector<std::string>{"resize 371x278"}));
    EXPECT_EQ(form->Height(), 328 + 34);
    EXPECT_EQ(form->Width(), 379);
    EXPECT_EQ(form->Bottom->Top(), 298);
    form->log.clear();
    form->SetClientHeight(328);
    EXPECT_TRUE(form->log.empty()) << "no resize without a change";
}

TEST_F(Layout, WindowSystemResizeRealigns)
{
    form->Show();
    form->log.clear();
    // Resizes the Qt widget behind the form's back, as a window manager would; the form has to
    // take over the size and realign. The panel's height becomes 300 - 50 = 250, and the single
    // log entry shows that the realignment does not bounce back as a second resize.
    WidgetOf(*form)->resize(400, 300);
    QApplication::processEvents();
    EXPECT_EQ(form->ClientWidth(), 400);
    EXPECT_EQ(form->ClientHeight(), 300);
    EXPECT_EQ(form->Combo->Width(), 401);
    EXPECT_EQ(form->log, (std::vector<std::string>{"resize 400x250"}));
}

TEST_F(Layout, TabVisitsFocusableControlsInTabOrderOnly)
{
    form->Show();
    WidgetOf(*form)->activateWindow();
    QApplication::processEvents();
    // Speed and the panels are listed although Tab must skip them, so that a wrong stop shows up
    // by name in the failure; a widget outside the list gives "?".
    const std::vector<std::pair<TControl*, const char*>> controls = {{form->Combo, "Combo"},
        {form->Button1, "Button1"}, {form->Button2, "Button2"}, {form->Check, "Check"}, {form->Speed, "Speed"},
        {form->Top, "Top"}, {form->Bottom, "Bottom"}, {form->Client, "Client"}};
    const auto focused = [&]() -> std::string {
        QWidget* w = WidgetOf(*form)->focusWidget();
        for (const auto& [control, name] : controls)
            if (WidgetOf(*control) == w)
                return name;
        return "?";
    };
    WidgetOf(*form->Combo)->setFocus(Qt::TabFocusReason);
    std::vector<std::string> visited = {focused()};
    // Four presses for four stops, so the last one has to wrap round to Combo. The order follows
    // the panels first and TabOrder within each: Button2 (0) comes before Button1 (1), although it
    // was described later and stands further right.
    for (int i = 0; i < 4; ++i) {
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        // The focus widget is looked up anew for each press, because the press before has moved
        // the focus.
        QApplication::sendEvent(WidgetOf(*form)->focusWidget(), &tab);
        visited.push_back(focused());
    }
    EXPECT_EQ(visited, (std::vector<std::string>{"Combo", "Button2", "Button1", "Check", "Combo"}));
}

TEST_F(Layout, OnSelectFiresForTheUserNeverForTheProgram)
{
    auto* box = static_cast<QComboBox*>(WidgetOf(*form->Combo));
    form->Show();
    form->log.clear();
    for (const char* path : {"/a.mp4", "/b.mp4", "/c.mp4", "/b.mp4"})
        form->Combo->Items().Add(path);
    EXPECT_EQ(form->Combo->ItemIndex(), -1) << "adding selects nothing";
    EXPECT_EQ(form->Combo->Items().Count(), 4);
    EXPECT_EQ(form->Combo->Items()[3], "/b.mp4") << "unsorted, duplicates kept";
    form->Combo->SetItemIndex(2);
    EXPECT_EQ(form->Combo->ItemIndex(), 2);
    // Four entries have the indexes 0 to 3, so 4 is the first one past the end. It clears the
    // selection of 2 instead of being ignored or raising an error.
    form->Combo->SetItemIndex(4);
    EXPECT_EQ(form->Combo->ItemIndex(), -1) << "an index outside the list selects nothing";
    EXPECT_TRUE(form->log.empty());

    test::UserChoose(*form->Combo, 1);
    test::UserChoose(*form->Combo, 1);
    EXPECT_EQ(form->log, (std::vector<std::string>{"select 1", "select 1"})) << "choosing the same entry again counts";

    form->Combo->Items().Clear();
    EXPECT_EQ(form->Combo->ItemIndex(), -1);
    EXPECT_EQ(box->currentText(), QString());
    EXPECT_EQ(box->maxVisibleItems(), 8);
    // Still the two entries from the user's choices: clearing the list drops the selection without
    // running OnSelect.
    EXPECT_EQ(form->log.size(), 2u);
}

struct StyleCase {
    const char* style; // the description's line, empty for none
    bool editable;
};

// A list takes typing only in the csDropDown style, the default, whether the style came from the
// description before the list was shown or was set afterwards.
TEST(ComboBoxStyle, OnlyADropDownListRefusesTyping)
{
    const StyleCase cases[] = {{"", true}, {"Style = csDropDown", true}, {"Style = csDropDownList", false}};
    for (const StyleCase& c : cases) {
        SCOPED_TRACE(c.style);
        // An empty style leaves a blank line in the description, which tests the default with
        // otherwise identical text.
        auto form = vcltest::MakeForm(std::string("object F: TTestForm\n  Width = 200\n  Height = 100\n"
            "  object Combo: TComboBox\n    Width = 150\n    Height = 20\n    ") + c.style + "\n  end\nend\n");
        auto* box = static_cast<QComboBox*>(WidgetOf(*form->Combo));
        form->Show();
        EXPECT_EQ(box->isEditable(), c.editable);
        EXPECT_EQ(box->lineEdit() != nullptr, c.editable);
        // Switches to the opposite style, so each case also covers a change on a visible widget,
        // in one direction or the other.
        form->Combo->SetStyle(c.editable ? csDropDownList : csDropDown);
        EXPECT_EQ(box->isEditable(), !c.editable) << "changed while shown";
    }
}

} // namespace

namespace {

TEST(Screen, WorkAreaComesFromTheDesktopSettings)
{
    user32::UseMemoryDesktop().setWorkArea({60, 10, 800, 600});
    // The rectangle holds edges, not a size: the width is 800 - 60 = 740 and the height 600 - 10 =
    // 590.
    EXPECT_EQ(Screen->WorkAreaRect(), Rect(60, 10, 800, 600));
    EXPECT_EQ(Screen->WorkAreaWidth(), 740);
    EXPECT_EQ(Screen->WorkAreaHeight(), 590);
}

TEST(Fonts, TheDescriptionsJapaneseFontResolvesToAGothic)
{
    auto form = vcltest::MakeForm("object F: TTestForm\n  Font.Name = 'ＭＳ Ｐゴシック'\n  Font.Height = -12\nend\n");
    const QFont font = WidgetOf(*form)->font();
    // A negative Font.Height gives the character height in pixels, so -12 becomes a pixel size of
    // 12.
    EXPECT_EQ(font.pixelSize(), 12);
    // QFontInfo reports the font Qt really found, whereas QFont::family would just repeat the name
    // asked for. The test therefore needs one of the listed fonts installed.
    const QString family = QFontInfo(font).family();
    EXPECT_TRUE(QStringList({"IPAPGothic", "IPAGothic", "Noto Sans CJK JP", "VL PGothic", "TakaoPGothic"}).contains(family))
        << family.toStdString();
}
} // namespace
