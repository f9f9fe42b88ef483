// The playlist and playback on the recording devices: which commands go out, in which order, and
// what the window's state is afterwards.

#include "ProgramFixture.h"

#include "mci/RecordingDevice.h"
#include "vcl/Dispatch.h"

namespace {

using P = TForm1Probe;
using Strings = std::vector<std::string>;

// Events are dispatched straight to the handlers, so a click has done its work when the helper
// returns. What a media notification sets off waits for pump().
class PlaybackTest : public ProgramTest {
protected:
    void SetUp() override
    {
        // The base class goes first because it creates the form and fills in the devices pointer
        // used below.
        ProgramTest::SetUp();
        form->CheckBox1->SetChecked(false); // window mode: the placement has its own tests
        devices->clear();
    }

    void clickPlayPause() { vcl::Dispatch(form->SpeedButton1->OnClick, form->SpeedButton1); }
    void clickClear() { vcl::Dispatch(form->Button2->OnClick, form->Button2); }
    // Calls OnSelect itself after setting the index, so the handler also runs when the chosen
    // entry is already the selected one.
    void choose(std::int32_t index)
    {
        form->ComboBox1->SetItemIndex(index);
        vcl::Dispatch(form->ComboBox1->OnSelect, form->ComboBox1);
    }
};

TEST_F(PlaybackTest, PlayItemOpensMeasuresPlacesThenPlays)
{
    addFiles({"/v/a.mp4"});
    // The list is exact, queries included, so one extra or reordered command fails the test. PUT's
    // height follows from the panel's width and the clip's shape: 371 * 240 / 320 = 278.25, hence
    // 278.
    EXPECT_EQ(commands(true), (Strings{
        "OPEN /v/a.mp4",
        "1 GETDEVCAPS WAIT|GETDEVCAPS_ITEM HAS_VIDEO -> 1",
        "WINDOW Panel3",
        "1 WHERE DGV_WHERE_DESTINATION -> 0,0,320,240",
        "1 WHERE DGV_WHERE_DESTINATION -> 0,0,320,240",
        "WINDOW Panel3",
        "PUT 0,0,371,278",
        "PUT 0,0,371,278",
        "PLAY"}));
    EXPECT_TRUE(P::HasVideo(*form));
    EXPECT_EQ(P::VideoWidth(*form), 320);
    EXPECT_EQ(P::VideoHeight(*form), 240);
    EXPECT_EQ(form->ComboBox1->ItemIndex(), 0);
    EXPECT_EQ(form->MediaPlayer1->FileName(), "/v/a.mp4");
    // The open waits and asks for no notification, while the play returns at once and reports back
    // later. That later report is what moves the playlist on.
    EXPECT_EQ(devices->commands().front().flags, mci::MCI_WAIT | mci::MCI_OPEN_ELEMENT);
    const mci::CommandRecord& play = devices->commands().back();
    EXPECT_EQ(play.flags, mci::MCI_NOTIFY);
    EXPECT_NE(play.callback, 0u);
    EXPECT_TRUE(dialogs.errors.empty());
}

TEST_F(PlaybackTest, AddingAppendsInTheDialogsOrderAndStartsTheFirstNewEntry)
{
    addFiles({"/v/a.mp4", "/v/b.mp4"});
    choose(1);
    devices->clear();
    // The path /v/a.mp4 is already listed, and the add keeps it as a second entry. Two entries
    // stood before, so the first new one has index 2.
    addFiles({"/v/c.mp4", "/v/a.mp4", "/v/d.mp4"});
    EXPECT_EQ(items(), (Strings{"/v/a.mp4", "/v/b.mp4", "/v/c.mp4", "/v/a.mp4", "/v/d.mp4"}));
    EXPECT_EQ(form->ComboBox1->ItemIndex(), 2);
    const Strings sent = commands();
    // An assertion that stops the test, since the next lines index the first two commands.
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent[0], "CLOSE") << "the playing file is closed first";
    EXPECT_EQ(sent[1], "OPEN /v/c.mp4");
}

TEST_F(PlaybackTest, CancellingTheDialogChangesNothing)
{
    addFiles({"/v/a.mp4"});
    devices->clear();
    addFiles({});
    EXPECT_TRUE(devices->commands().empty());
    EXPECT_EQ(items(), Strings{"/v/a.mp4"});
    EXPECT_EQ(form->MediaPlayer1->Mode(), vcl::mpPlaying);
}

TEST_F(PlaybackTest, ChoosingThePlayingEntryStartsItAgain)
{
    addFiles({"/v/a.mp4", "/v/b.mp4"});
    // Moves off the start, so that the final check for 0 can tell a restart from a play that
    // merely went on.
    device().setPosition(700);
    devices->clear();
    choose(0);
    const Strings sent = commands();
    EXPECT_EQ(sent.front(), "CLOSE");
    EXPECT_EQ(sent[1], "OPEN /v/a.mp4");
    EXPECT_EQ(sent.back(), "PLAY");
    EXPECT_EQ(device().position(), 0u);
}

TEST_F(PlaybackTest, PlayButtonAlternatesPauseAndPlay)
{
    addFiles({"/v/a.mp4"});
    devices->clear();
    clickPlayPause();
    EXPECT_EQ(form->MediaPlayer1->Mode(), vcl::mpPaused);
    clickPlayPause();
    EXPECT_EQ(form->MediaPlayer1->Mode(), vcl::mpPlaying);
    EXPECT_EQ(commands(), (Strings{"PAUSE", "PLAY"}));
}

TEST_F(PlaybackTest, PlayButtonWithNothingOpenReportsTheMissingDevice)
{
    clickPlayPause();
    EXPECT_EQ(dialogs.errors, Strings{"MCI デバイスがありません."});
}

// One playlist and the index playing when the file ends, with the path and index expected next.
// The name becomes part of the test's name, so it must be unique and free of spaces and
// punctuation.
struct EndCase {
    const char* name;
    Strings files;
    std::int32_t playing;
    std::string next;
    std::int32_t nextIndex;
};

// The duplicate case plays index 1 of a, a, b and expects b at index 2. Finding the current entry
// by its path would hit index 0 and start the second a instead.
const EndCase endCases[] = {
    {"AdvancesToTheNextEntry", {"/v/a.mp4", "/v/b.mp4", "/v/c.mp4"}, 0, "/v/b.mp4", 1},
    {"WrapsFromTheLastToTheFirst", {"/v/a.mp4", "/v/b.mp4", "/v/c.mp4"}, 2, "/v/a.mp4", 0},
    {"RepeatsASingleEntry", {"/v/a.mp4"}, 0, "/v/a.mp4", 0},
    {"KeepsDuplicatesApart", {"/v/a.mp4", "/v/a.mp4", "/v/b.mp4"}, 1, "/v/b.mp4", 2},
};

class EndOfFileTest : public PlaybackTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(EndOfFileTest, StartsTheFollowingEntry)
{
    addFiles(GetParam().files);
    // Adding files already starts entry 0, so only another index has to be chosen.
    if (GetParam().playing != 0)
        choose(GetParam().playing);
    // Choosing another entry closes the first one and cuts its play short. The notification of
    // that is handled here, before the log is cleared, so the log holds only what the end of the
    // file causes.
    pump();
    devices->clear();
    reachEnd();
    const Strings sent = commands();
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent[0], "CLOSE");
    EXPECT_EQ(sent[1], "OPEN " + GetParam().next);
    EXPECT_EQ(sent.back(), "PLAY");
    EXPECT_EQ(form->ComboBox1->ItemIndex(), GetParam().nextIndex);
    EXPECT_TRUE(dialogs.errors.empty());
}

INSTANTIATE_TEST_SUITE_P(Playlist, EndOfFileTest, ::testing::ValuesIn(endCases),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlaybackTest, ANotificationShortOfTheEndChangesNothing)
{
    // Two entries are needed: with a single one, moving on would come back to index 0 and go
    // unseen.
    addFiles({"/v/a.mp4", "/v/b.mp4"});
    pump();
    for (mci::DWORD code : {mci::MCI_NOTIFY_ABORTED, mci::MCI_NOTIFY_SUPERSEDED}) {
        clickPlayPause(); // pause
        clickPlayPause(); // play again: a pending play to cut short
        device().setPosition(400);
        // Drops the PAUSE and PLAY of this round, so that an empty log means the notification sent
        // nothing.
        devices->clear();
        ASSERT_TRUE(device().notify(code));
        pump();
        EXPECT_EQ(commands(), Strings{}) << code;
        EXPECT_EQ(form->ComboBox1->ItemIndex(), 0);
    }
    EXPECT_TRUE(dialogs.errors.empty());
}

TEST_F(PlaybackTest, PausingCutsThePendingPlayShortWithoutMovingOn)
{
    addFiles({"/v/a.mp4", "/v/b.mp4"});
    clickPlayPause();
    // Clears the PAUSE itself but leaves its notification queued for the pump below.
    devices->clear();
    pump(); // the aborted notification of the pause arrives
    EXPECT_EQ(commands(), Strings{});
    EXPECT_EQ(form->ComboBox1->ItemIndex(), 0);
}

TEST_F(PlaybackTest, EmptyingTheListWhilePlayingLetsTheFilePlayOnUntilItsEnd)
{
    addFiles({"/v/a.mp4", "/v/b.mp4"});
    clickClear();
    EXPECT_EQ(items(), Strings{});
    EXPECT_EQ(form->ComboBox1->ItemIndex(), -1);
    EXPECT_EQ(form->MediaPlayer1->Mode(), vcl::mpPlaying);
    clickPlayPause();
    EXPECT_EQ(form->MediaPlayer1->Mode(), vcl::mpPaused);
    clickPlayPause();
    pump();
    // Errors from before the end are dropped, so the single one counted below belongs to the
    // failed open.
    dialogs.errors.clear();

    reachEnd();
    ASSERT_EQ(dialogs.errors.size(), 1u) << "the empty path fails to open";
    EXPECT_NE(dialogs.errors[0], "");
    EXPECT_EQ(form->MediaPlayer1->Mode(), vcl::mpNotReady);

    dialogs.errors.clear();
    // The failed open left no device behind, so the button answers as it does when nothing was
    // ever opened.
    clickPlayPause();
    EXPECT_EQ(dialogs.errors, Strings{"MCI デバイスがありません."});
}

TEST_F(PlaybackTest, AFailedOpenKeepsTheFieldsAndSelectsTheFailedEntry)
{
    devices->script("/v/broken.mp4", {.openResult = mci::MCIERR_INVALID_FILE});
    // The size differs from the 320x240 that an unscripted file gets, so the fields checked below
    // can only come from this file.
    devices->script("/v/wide.mp4", {.width = 640, .height = 360});
    addFiles({"/v/wide.mp4", "/v/broken.mp4"});
    pump();
    devices->clear();
    const std::int32_t height = form->ClientHeight();
    choose(1);
    ASSERT_EQ(dialogs.errors.size(), 1u);
    char text[256];
    // The expected message is built from the same MCI text lookup and display conversion, not
    // spelled out here.
    ASSERT_TRUE(mci::mciGetErrorStringA(mci::MCIERR_INVALID_FILE, text, sizeof text));
    EXPECT_EQ(dialogs.errors[0], vcl::ErrorDisplayText(text));
    EXPECT_EQ(form->ComboBox1->ItemIndex(), 1);
    EXPECT_TRUE(P::HasVideo(*form));
    EXPECT_EQ(P::VideoWidth(*form), 640);
    EXPECT_EQ(P::VideoHeight(*form), 360);
    EXPECT_EQ(form->ClientHeight(), height);
    // Nothing follows the failed open: no window, placement or play command.
    EXPECT_EQ(commands(), (Strings{"CLOSE", "OPEN /v/broken.mp4 !INVALID_FILE"}));

    // The close cut the play short; its notification finds nothing open.
    dialogs.errors.clear();
    pump();
    EXPECT_EQ(dialogs.errors, Strings{"MCI デバイスがありません."});
}

TEST_F(PlaybackTest, AnOpenErrorWithoutTextShowsTheUnknownError)
{
    devices->script("/v/odd.mp4", {.openResult = mci::MCIERR_CUSTOM_DRIVER_BASE + 7});
    addFiles({"/v/odd.mp4"});
    EXPECT_EQ(dialogs.errors, Strings{"原因不明のエラー."});
}

TEST_F(PlaybackTest, ASoundOnlyFileHasNoPictureAndStillPlays)
{
    devices->script("/v/song.mp3", {.width = 0, .height = 0});
    // Turns the box that SetUp cleared back on, as the desktop would stay untouched in window mode
    // whatever the file holds.
    form->CheckBox1->SetChecked(true);
    addFiles({"/v/song.mp3"});
    EXPECT_FALSE(P::HasVideo(*form));
    EXPECT_EQ(P::VideoWidth(*form), 0);
    EXPECT_EQ(P::VideoHeight(*form), 0);
    EXPECT_EQ(commands().back(), "PLAY");
    EXPECT_TRUE(desktop->calls().empty()) << "no takeover without a picture";
}

} // namespace
