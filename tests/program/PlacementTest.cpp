// Where the picture goes: covering the work-area box on the desktop, or filling the video panel.

#include "ProgramFixture.h"

#include "vcl/Dispatch.h"

namespace {

using P = TForm1Probe;
using Strings = std::vector<std::string>;

// One work area and picture size with the rectangle expected from them. RECT holds edges, not
// sizes: {60, 0, 800, 600} is a box 740 wide and 600 high.
struct CoverCase {
    const char* name;
    user32::RECT workArea;
    mci::LONG width, height; // the picture's natural size
    std::string put;         // the display rectangle set
};

// The picture is scaled to cover the box, and the overhang is halved towards zero. For 320x240 in
// 800x571, width 800 gives height 600, and (571 - 600) / 2 = -14.5 becomes -14. For 640x480 in
// 740x600, width 740 would give only 555, so height 600 sets the width to 800 and left is (740 -
// 800) / 2 = -30; the box's own left edge of 60 is not added. In the 799 case plain arithmetic
// would give 480 * 200 / 120 = 800, but the expected width is one less, and (640 - 799) / 2
// becomes -79.
const CoverCase coverCases[] = {
    {"TallerThanTheBoxCentresVertically", {0, 0, 800, 571}, 320, 240, "PUT 0,-14,800,600"},
    {"ExactFit", {0, 0, 800, 600}, 800, 600, "PUT 0,0,800,600"},
    {"TaskbarOnTheLeftIsMeasuredFromTheScreenOrigin", {60, 0, 800, 600}, 640, 480, "PUT -30,0,800,600"},
    {"ExtendedPrecisionGives799", {0, 0, 640, 480}, 200, 120, "PUT -79,0,799,480"},
    {"WiderThanTheBoxCentresHorizontally", {0, 0, 1024, 738}, 1280, 544, "PUT -356,0,1736,738"},
    {"TaskbarOnTopIsMeasuredFromTheScreenOrigin", {0, 40, 1024, 768}, 320, 240, "PUT 0,-20,1024,768"},
};

class CoverTest : public ProgramTest, public ::testing::WithParamInterface<CoverCase> {};

TEST_P(CoverTest, CoversTheWorkAreaBoxFromTheScreenOrigin)
{
    desktop->setWorkArea(GetParam().workArea);
    devices->setDefault({.width = GetParam().width, .height = GetParam().height});
    addFiles({"/v/a.mp4"});
    const Strings sent = commands();
    // The checks below index the list, so a wrong length must stop the test first.
    ASSERT_EQ(sent.size(), 5u) << ::testing::PrintToString(sent);
    EXPECT_EQ(sent[0], "OPEN /v/a.mp4");
    // The player's display is still Panel3 when the file opens; only then is the picture moved to
    // Form2.
    EXPECT_EQ(sent[1], "WINDOW Panel3");
    EXPECT_EQ(sent[2], "WINDOW Form2");
    EXPECT_EQ(sent[3], GetParam().put);
    EXPECT_EQ(sent[4], "PLAY");
    EXPECT_TRUE(P::DesktopTaken(*form));
    // The desktop gets the same colour as Panel3.
    EXPECT_EQ(desktop->backgroundColor(), 0x00100010u);
    EXPECT_EQ(form->MediaPlayer1->Display(), Form2);
    EXPECT_EQ(form->ClientHeight(), 257) << "the window keeps its size";
    EXPECT_FALSE(Form2->Visible());
}

INSTANTIATE_TEST_SUITE_P(Placement, CoverTest, ::testing::ValuesIn(coverCases),
    [](const auto& info) { return std::string(info.param.name); });

// A picture size and the client height the form should take for it at its width of 371.
struct WindowCase {
    mci::LONG width, height;
    std::int32_t clientHeight;
};

class WindowModeTest : public ProgramTest, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(WindowModeTest, WindowTakesThePicturesProportions)
{
    // Unticked before a file is added, so the desktop is never taken and its call list stays
    // empty.
    form->CheckBox1->SetChecked(false);
    devices->setDefault({.width = GetParam().width, .height = GetParam().height});
    addFiles({"/v/a.mp4"});
    // The two bars take 20 + 30 = 50 of the client height. For 640x480, 371 * 480 / 640 = 278.25
    // gives a panel of 278 and a form of 328; for 320x180, 208.69 is cut to 208, giving 258.
    const std::int32_t panel = GetParam().clientHeight - 50;
    EXPECT_EQ(form->ClientHeight(), GetParam().clientHeight);
    EXPECT_EQ(form->ClientWidth(), 371);
    EXPECT_EQ(form->Panel3->ClientHeight(), panel);
    EXPECT_EQ(commands().back(), "PLAY");
    EXPECT_EQ(commands()[commands().size() - 2], "PUT 0,0,371," + std::to_string(panel));
    EXPECT_EQ(form->MediaPlayer1->Display(), form->Panel3);
    EXPECT_TRUE(desktop->calls().empty());
}

INSTANTIATE_TEST_SUITE_P(Heights, WindowModeTest,
    ::testing::Values(WindowCase{640, 480, 328}, WindowCase{320, 180, 258}, WindowCase{320, 240, 328}));

class PlacementTest : public ProgramTest {
protected:
    void toggleBox() { form->CheckBox1->SetChecked(!form->CheckBox1->Checked()); }
};

TEST_F(PlacementTest, UntickingMovesThePictureIntoThePanelAndRestoresTheDesktop)
{
    // Set before the file is added, so that this is the wallpaper in place when the desktop is
    // taken and the one to come back.
    desktop->setWallpaper("/home/u/sea.png");
    addFiles({"/v/a.mp4"});
    ASSERT_TRUE(P::DesktopTaken(*form));
    devices->clear();
    toggleBox();
    EXPECT_FALSE(P::DesktopTaken(*form));
    EXPECT_EQ(desktop->wallpaper(), std::optional<std::string>("/home/u/sea.png"));
    // The rectangle is sent twice because the form also grows from 257 to 328 here, and a resize
    // in window mode sends a PUT of its own.
    EXPECT_EQ(commands(), (Strings{"WINDOW Panel3", "PUT 0,0,371,278", "PUT 0,0,371,278"}));
    EXPECT_EQ(form->ClientHeight(), 328);

    // Resizing the window in window mode stretches the picture to the panel.
    devices->clear();
    form->SetClientWidth(500);
    // Only the width follows: the height stays 278, so the picture's proportions are given up.
    EXPECT_EQ(commands(), (Strings{"PUT 0,0,500,278"}));

    // Ticking again covers the desktop; resizing then leaves the picture alone.
    devices->clear();
    toggleBox();
    EXPECT_TRUE(P::DesktopTaken(*form));
    EXPECT_EQ(commands(), (Strings{"WINDOW Form2", "PUT 0,-14,800,600"}));
    devices->clear();
    form->SetClientWidth(420);
    EXPECT_EQ(commands(), Strings{});
}

// Three toggles end with the box unticked, yet without an open file there is no picture to fit, so
// the form also keeps its height of 257.
TEST_F(PlacementTest, TogglingBeforeAnyFileNeverTakesOverTheDesktop)
{
    toggleBox();
    toggleBox();
    toggleBox();
    EXPECT_TRUE(desktop->calls().empty());
    EXPECT_TRUE(devices->commands().empty());
    EXPECT_EQ(form->ClientHeight(), 257);
    EXPECT_TRUE(dialogs.errors.empty());
}

// The state expected after the second file is chosen, for each pairing of picture or sound only
// with the box ticked or not.
struct StateRow {
    const char* name;
    bool video;
    bool checked;
    bool taken;
    bool toForm2;
    std::int32_t clientHeight;
    Strings sent; // choosing the second file
};

// With a picture, WINDOW appears twice: once on opening, for the display left by the first file,
// and once when the picture is placed. Sound only sends neither WINDOW nor PUT, and gives the
// desktop back even with the box ticked. The height of 328 in the unticked rows comes from
// unticking while the first file plays, so the sound file merely keeps it.
const StateRow stateRows[] = {
    {"PictureAndTicked", true, true, true, true, 257,
        {"CLOSE", "OPEN /v/b", "WINDOW Form2", "WINDOW Form2", "PUT 0,-14,800,600", "PLAY"}},
    {"PictureUnticked", true, false, false, false, 328,
        {"CLOSE", "OPEN /v/b", "WINDOW Panel3", "WINDOW Panel3", "PUT 0,0,371,278", "PLAY"}},
    {"SoundOnlyTicked", false, true, false, false, 257, {"CLOSE", "OPEN /v/b", "PLAY"}},
    {"SoundOnlyUnticked", false, false, false, false, 328, {"CLOSE", "OPEN /v/b", "PLAY"}},
};

class StateTableTest : public ProgramTest, public ::testing::WithParamInterface<StateRow> {};

TEST_P(StateTableTest, FollowsTheRow)
{
    const StateRow& row = GetParam();
    devices->script("/v/b", {.width = row.video ? 320 : 0, .height = row.video ? 240 : 0});
    addFiles({"/v/a", "/v/b"});
    ASSERT_TRUE(P::DesktopTaken(*form));
    form->CheckBox1->SetChecked(row.checked);
    // Drops the commands of the first file and of the toggle, leaving only those of the second
    // file.
    devices->clear();
    form->ComboBox1->SetItemIndex(1);
    // Setting ItemIndex in code raises no OnSelect in the VCL, so the event is dispatched by hand,
    // after the index it refers to is in place.
    vcl::Dispatch(form->ComboBox1->OnSelect, form->ComboBox1);
    EXPECT_EQ(P::DesktopTaken(*form), row.taken);
    EXPECT_EQ(form->MediaPlayer1->Display() == Form2, row.toForm2);
    EXPECT_EQ(form->ClientHeight(), row.clientHeight);
    EXPECT_EQ(commands(), row.sent);
    EXPECT_TRUE(dialogs.errors.empty());
}

INSTANTIATE_TEST_SUITE_P(Rows, StateTableTest, ::testing::ValuesIn(stateRows),
    [](const auto& info) { return std::string(info.param.name); });

// A picture size whose scaling leaves the 32-bit range, and how far the placement gets before the
// error.
struct CheckCase {
    const char* name;
    bool checked;
    mci::LONG width, height;
    const char* message;
    bool taken;
    bool toForm2;
};

// The limit is 2147483647. A 1x3000000 picture at width 800 needs a height of 2400000000. In
// window mode the width is only 371, where 3000000 would still fit (1113000000), so that row uses
// 6000000, giving 2226000000. The ticked rows expect the desktop taken and Form2 as display, since
// both steps come before the failing calculation.
const CheckCase checkCases[] = {
    {"TallPictureOverflowsTheScaledHeight", true, 1, 3000000, "Range check error.", true, true},
    {"WidePictureOverflowsTheScaledWidth", true, 4000000, 1, "Range check error.", true, true},
    {"TallPictureOverflowsTheWindowHeight", false, 1, 6000000, "Range check error.", false, false},
};

class ArithmeticCheckTest : public ProgramTest, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(ArithmeticCheckTest, StopsAtTheFailedStepAndPlaysNothing)
{
    const CheckCase& c = GetParam();
    form->CheckBox1->SetChecked(c.checked);
    devices->setDefault({.width = c.width, .height = c.height});
    addFiles({"/v/odd.mp4"});
    EXPECT_EQ(dialogs.errors, Strings{c.message});
    EXPECT_EQ(P::DesktopTaken(*form), c.taken);
    EXPECT_EQ(form->MediaPlayer1->Display() == Form2, c.toForm2);
    // The form keeps its starting height, as the error comes before a new one is set.
    EXPECT_EQ(form->ClientHeight(), 257);
    for (const std::string& line : commands()) {
        // rfind with position 0 can match only at the start of the line, so this is a prefix test.
        EXPECT_NE(line.rfind("PUT", 0), 0u) << "no rectangle set";
        EXPECT_NE(line, "PLAY");
    }
    EXPECT_EQ(form->MediaPlayer1->Mode(), vcl::mpStopped) << "open, never played";
}

INSTANTIATE_TEST_SUITE_P(Checks, ArithmeticCheckTest, ::testing::ValuesIn(checkCases),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
