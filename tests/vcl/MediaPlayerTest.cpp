// The media player's commands, flags and parameters on the recording devices, its notifications and
// its errors.

#include "TestForm.h"

#include "mci/devices/MciDevices.h"
#include "mci/RecordingDevice.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace vcl;
using Lines = std::vector<std::string>;

namespace {

// Drives a media player against recording devices and compares the exact command lines it sends,
// including flags, order and results. The fixture scripts the files' behaviour, opens them through
// the form's player and collects notifications in notified. Take returns the lines recorded so far
// and empties the record, so each check covers just the steps since the last one. Device numbers
// rise with each successful open, which is why a second file's commands start with 2.
constexpr const char* kPlayerForm = R"(object F: TTestForm
  Width = 200
  Height = 150
  object Client: TPanel
    Align = alClient
  end
  object Player: TMediaPlayer
    Visible = False
    AutoRewind = False
    Display = Client
  end
end
)";

class MediaPlayer : public ::testing::Test {
protected:
    void SetUp() override
    {
        devices = &mci::UseRecordingDevices();
        // No width and height makes this a file without a picture, the case in which the player
        // must send no window or placement commands.
        devices->script("/m/sound.mp3", {.width = 0, .height = 0, .length = 2000});
        devices->script("/m/missing.mp4", {.openResult = mci::MCIERR_FILE_NOT_FOUND});
        devices->script("/m/odd.mp4", {.openResult = 999});
        form = vcltest::MakeForm(kPlayerForm);
        player = form->Player;
        // Notifications are only collected here, so a test can check both their order and the
        // moment they arrive.
        player->OnNotify = [this](TObject* sender) {
            notified.push_back(player->NotifyValue());
            EXPECT_EQ(sender, player);
        };
    }

    void Open(const char* path)
    {
        player->SetFileName(path);
        player->Open();
    }

    Lines Take()
    {
        Lines lines = devices->lines();
        devices->clear();
        return lines;
    }

    // The number a WINDOW command carries for this control. Calling Handle may itself create the
    // window, so HandleAllocated has to be checked before it.
    static std::string Id(TWinControl* control) { return std::to_string(control->Handle()); }

    mci::RecordingDevices* devices = nullptr;
    std::unique_ptr<vcltest::TTestForm, vcltest::FreeDeleter> form;
    TMediaPlayer* player = nullptr;
    std::vector<TMPNotifyValues> notified;
};

TEST_F(MediaPlayer, OpenClosesFirstAndDirectsThePictureIntoTheDisplay)
{
    EXPECT_FALSE(form->Client->HandleAllocated());
    Open("/m/a.mp4");
    EXPECT_TRUE(form->Client->HandleAllocated()) << "the display's window is made when the player needs it";
    EXPECT_EQ(Take(), (Lines{"0 OPEN WAIT|OPEN_ELEMENT \"/m/a.mp4\" -> 1", "1 GETDEVCAPS WAIT|GETDEVCAPS_ITEM HAS_VIDEO -> 1",
                  "1 WINDOW WAIT|DGV_WINDOW_HWND " + Id(form->Client)}));
    // The old device is closed before the new open is sent. HAS_VIDEO answers 0 for this file, so
    // no WINDOW command follows.
    Open("/m/sound.mp3");
    EXPECT_EQ(Take(), (Lines{"1 CLOSE WAIT", "0 OPEN WAIT|OPEN_ELEMENT \"/m/sound.mp3\" -> 2",
                  "2 GETDEVCAPS WAIT|GETDEVCAPS_ITEM HAS_VIDEO -> 0"}));
    form.reset();
    EXPECT_EQ(Take(), (Lines{"2 CLOSE WAIT"})) << "destroying the player closes its device";
}

TEST_F(MediaPlayer, DisplayRectangleQueriesAndPlacement)
{
    Open("/m/a.mp4");
    devices->clear();
    EXPECT_EQ(player->DisplayRect(), Rect(0, 0, 320, 240));
    player->SetDisplayRect(Rect(0, -14, 800, 600));
    EXPECT_EQ(player->DisplayRect(), Rect(0, -14, 800, 600));
    // A size of 0 by 0 is replaced by the natural 320 x 240, not by the 800 x 600 reported last.
    // With one side not zero, as in the next call, the rectangle is sent unchanged.
    player->SetDisplayRect(Rect(5, 6, 0, 0));
    player->SetDisplayRect(Rect(7, 8, 0, 9));
    EXPECT_EQ(Take(), (Lines{"1 WHERE DGV_WHERE_DESTINATION -> 0,0,320,240",
                  "1 PUT DGV_RECT|DGV_PUT_DESTINATION 0,-14,800,600", "1 WHERE DGV_WHERE_DESTINATION -> 0,-14,800,600",
                  "1 PUT DGV_RECT|DGV_PUT_DESTINATION 5,6,320,240", "1 PUT DGV_RECT|DGV_PUT_DESTINATION 7,8,0,9"}))
        << "0 by 0 means the natural size noted at the open";

    // A new open drops the remembered natural size. Above, the first DisplayRect had already
    // fetched it; here nothing has asked yet, so SetDisplayRect sends a WHERE of its own before
    // the PUT.
    Open("/m/b.mp4");
    devices->clear();
    player->SetDisplayRect(Rect(1, 2, 0, 0));
    EXPECT_EQ(Take(), (Lines{"2 WHERE DGV_WHERE_DESTINATION -> 0,0,320,240", "2 PUT DGV_RECT|DGV_PUT_DESTINATION 1,2,320,240"}));
}

TEST_F(MediaPlayer, WithoutAPictureTheDisplayIsOnlyRemembered)
{
    TForm other(nullptr);
    Open("/m/sound.mp3");
    devices->clear();
    player->SetDisplay(&other);
    player->SetDisplayRect(Rect(0, 0, 10, 10));
    EXPECT_EQ(player->DisplayRect(), TRect{});
    EXPECT_EQ(player->Display(), &other);
    EXPECT_TRUE(Take().empty());
    // The player kept the display chosen while there was no picture, and the WINDOW command for it
    // is the last step of the open.
    Open("/m/a.mp4");
    EXPECT_EQ(Take().back(), "2 WINDOW WAIT|DGV_WINDOW_HWND " + Id(&other)) << "applied at the next open with a picture";
    player->SetDisplay(&other);
    // Also points the player back at a control of its own form before the local form goes out of
    // scope at the end of the test.
    player->SetDisplay(form->Client);
    EXPECT_EQ(Take(), (Lines{"2 WINDOW WAIT|DGV_WINDOW_HWND " + Id(&other), "2 WINDOW WAIT|DGV_WINDOW_HWND " + Id(form->Client)}))
        << "sent again even when unchanged";
}

TEST_F(MediaPlayer, PlayPauseAndTheQueries)
{
    Open("/m/a.mp4");
    devices->clear();
    player->Play();
    EXPECT_EQ(player->Mode(), mpPlaying);
    player->Pause();
    EXPECT_EQ(player->Mode(), mpPaused);
    devices->latest()->setPosition(400);
    EXPECT_EQ(player->Position(), 400);
    EXPECT_EQ(player->Length(), 1000);
    ASSERT_FALSE(devices->commands().empty());
    // Read before Take, which clears the record. The number itself is not fixed, so the test asks
    // only that it is not 0 and below compares just the beginning of the PLAY line.
    EXPECT_NE(devices->commands().front().callback, 0u) << "the player's notify window";
    const Lines lines = Take();
    // One line for each call in order: Play, Mode, Pause, Mode, Position, Length. Every query asks
    // the device anew, so a position set on the device shows at once.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0].rfind("1 PLAY NOTIFY callback ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1], "1 STATUS WAIT|STATUS_ITEM MODE -> 526");
    EXPECT_EQ(lines[2], "1 PAUSE WAIT");
    EXPECT_EQ(lines[3], "1 STATUS WAIT|STATUS_ITEM MODE -> 529");
    EXPECT_EQ(lines[4], "1 STATUS WAIT|STATUS_ITEM POSITION -> 400");
    EXPECT_EQ(lines[5], "1 STATUS WAIT|STATUS_ITEM LENGTH -> 1000");
}

TEST_F(MediaPlayer, EveryNotificationRunsOnNotifyLaterFromTheEventLoop)
{
    Open("/m/a.mp4");
    player->Play();
    player->Pause(); // cuts the pending play short
    EXPECT_TRUE(notified.empty()) << "never inside the command";
    // Delivers the aborted play's notification before the next one starts. Pause is sent with WAIT
    // and without NOTIFY, so it adds no notification of its own.
    QCoreApplication::processEvents();
    player->Play();
    devices->latest()->reachEnd();
    QCoreApplication::processEvents();
    EXPECT_EQ(notified, (std::vector<TMPNotifyValues>{nvAborted, nvSuccessful}));
    EXPECT_EQ(player->Position(), player->Length());
}

struct OpenFault {
    const char* path;
    const char* message;
};

TEST_F(MediaPlayer, AFailedOpenRaisesTheDevicesText)
{
    const OpenFault cases[] = {
        {"/m/missing.mp4", "指定されたファイルが見つかりません。パスとファイル名を確認してください。"},
        {"", "ファイル名が指定されていません。"},
        {"/m/odd.mp4", "原因不明のエラー"},
    };
    for (const OpenFault& c : cases) {
        // Each case starts with a working device, so a DeviceID of 0 afterwards shows that the
        // failed open had already closed it and did not leave the old number behind.
        Open("/m/a.mp4");
        try {
            Open(c.path);
            ADD_FAILURE() << "opened " << c.path;
        } catch (const EMCIDeviceError& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
        EXPECT_EQ(player->DeviceID(), 0u) << "the file open before is closed";
    }
}

TEST_F(MediaPlayer, WithNoDeviceOpen)
{
    // The unary plus turns each lambda into a plain function pointer, giving the list a single
    // element type. These three calls raise an error without a device, while the queries and
    // setters below return neutral values or do nothing.
    for (const auto& operation : {+[](TMediaPlayer& p) { p.Play(); }, +[](TMediaPlayer& p) { p.Pause(); },
             +[](TMediaPlayer& p) { p.Length(); }}) {
        try {
            operation(*player);
            ADD_FAILURE() << "no error";
        } catch (const EMCIDeviceError& e) {
            EXPECT_EQ(e.Message(), "MCI デバイスがありません");
        }
    }
    EXPECT_EQ(player->Mode(), mpNotReady);
    EXPECT_EQ(player->Position(), 0);
    EXPECT_EQ(player->DisplayRect(), TRect{});
    player->SetDisplayRect(Rect(0, 0, 5, 5));
    player->SetDisplay(form->Client);
    EXPECT_TRUE(Take().empty()) << "nothing is sent without a device";
}

TEST_F(MediaPlayer, RefusalsAreKeptNotRaised)
{
    devices->script("/m/stubborn.mp4", {.refusals = {{mci::MCI_PLAY, mci::MCIERR_HARDWARE},
                                            {mci::MCI_PAUSE, mci::MCIERR_HARDWARE}, {mci::MCI_PUT, mci::MCIERR_HARDWARE},
                                            {mci::MCI_WINDOW, mci::MCIERR_UNSUPPORTED_FUNCTION}}});
    // The open itself succeeds and only its WINDOW command is refused, so nothing is thrown and
    // the code stays in Error until PLAY's refusal replaces it.
    Open("/m/stubborn.mp4");
    EXPECT_EQ(player->Error(), mci::MCIERR_UNSUPPORTED_FUNCTION);
    EXPECT_EQ(player->Display(), nullptr) << "a display the device refuses is forgotten";
    player->Play();
    EXPECT_EQ(player->Error(), mci::MCIERR_HARDWARE);
    player->Pause();
    player->SetDisplayRect(Rect(0, 0, 1, 1));
    EXPECT_EQ(player->Error(), mci::MCIERR_HARDWARE);
}

} // namespace
