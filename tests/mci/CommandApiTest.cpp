// The command API over the recording devices: routing, errors and their texts, notifications.

#include "MciCalls.h"

#include "mci/devices/MciDevices.h"
#include "mci/RecordingDevice.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace mci;
using mcitest::Play;
using mcitest::Simple;
using mcitest::Status;
using mcitest::Where;

namespace {

// One notification as it reached a window. The window's letter lets several receivers share a log,
// so a test can compare the order across windows as well as the contents.
struct Delivery {
    char window; // 'A' or 'B'
    DWORD code;
    MCIDEVICEID device;
    bool operator==(const Delivery&) const = default;
};

void PrintTo(const Delivery& d, std::ostream* out)
{
    *out << "{" << d.window << ", code " << d.code << ", device " << d.device << "}";
}

// A notify window that logs what reaches it.
class Receiver {
public:
    // The window gets this object's address as its context, so a Receiver has to stay where it was
    // built, and the log has to outlive it. m_window is declared last, so the name and the log are
    // set before the address is handed out.
    Receiver(char name, std::vector<Delivery>& log)
        : m_name(name)
        , m_log(log)
        , m_window(AllocateNotifyWindow(&Receiver::Receive, this))
    {
    }
    ~Receiver() { DeallocateNotifyWindow(m_window); }
    HWND window() const { return m_window; }

private:
    // Static, because the window takes a plain function and a context pointer. The context is the
    // this pointer given in the constructor.
    static void Receive(void* context, DWORD code, MCIDEVICEID device)
    {
        auto* self = static_cast<Receiver*>(context);
        self->m_log.push_back({self->m_name, code, device});
    }

    char m_name;
    std::vector<Delivery>& m_log;
    HWND m_window;
};

// Every parameter block a command takes, so that a test can send any command with any flags.
struct Blocks {
    MCI_OPEN_PARMSA open;
    MCI_GENERIC_PARMS generic;
    MCI_PLAY_PARMS play;
    MCI_STATUS_PARMS status;
    MCI_GETDEVCAPS_PARMS caps;
    MCI_DGV_RECT_PARMS rect;
    MCI_DGV_WINDOW_PARMSA window;

    // Gives the address of the block that fits the message, as the integer the API takes. Commands
    // without a block of their own, such as pause and close, and unknown codes get the generic
    // one. The address is good only while this Blocks lives.
    DWORD_PTR For(UINT message)
    {
        switch (message) {
        case MCI_OPEN: return reinterpret_cast<DWORD_PTR>(&open);
        case MCI_PLAY: return reinterpret_cast<DWORD_PTR>(&play);
        case MCI_STATUS: return reinterpret_cast<DWORD_PTR>(&status);
        case MCI_GETDEVCAPS: return reinterpret_cast<DWORD_PTR>(&caps);
        case MCI_WHERE:
        case MCI_PUT: return reinterpret_cast<DWORD_PTR>(&rect);
        case MCI_WINDOW: return reinterpret_cast<DWORD_PTR>(&window);
        default: return reinterpret_cast<DWORD_PTR>(&generic);
        }
    }
};

class CommandApi : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A new set of devices numbers from 1 again, which lets tests expect fixed ids. The set is
        // replaced before the posted events are flushed, so nothing queued up to that point is
        // counted for this test.
        devices = &UseRecordingDevices();
        QCoreApplication::sendPostedEvents(); // nothing left over from earlier tests
    }

    // Runs the posted events by hand, as no event loop is running, and hands over the log while
    // emptying it. A second call therefore returns only what was posted since the first.
    std::vector<Delivery> Deliver()
    {
        QCoreApplication::sendPostedEvents();
        return std::exchange(delivered, {});
    }

    // Uses EXPECT because the fatal ASSERT macros cannot stand in a function that returns a value.
    // After a failed open the test goes on with whatever id holds, which starts as 0.
    MCIDEVICEID Open(const std::string& path)
    {
        MCIDEVICEID id = 0;
        EXPECT_EQ(mcitest::Open(path, &id), MMSYSERR_NOERROR);
        return id;
    }

    RecordingDevices* devices = nullptr;
    // Has to be declared before the two receivers: they keep a reference to it, and members are
    // destroyed in reverse order, so the log outlives both windows.
    std::vector<Delivery> delivered;
    Receiver a{'A', delivered};
    Receiver b{'B', delivered};
};

TEST_F(CommandApi, RoutesEachCommandToItsDevice)
{
    const MCIDEVICEID first = Open("/m/first.mp4");
    const MCIDEVICEID second = Open("/m/second.mp4");
    ASSERT_EQ(first, 1u);
    ASSERT_EQ(second, 2u);
    EXPECT_EQ(devices->device(first)->element(), "/m/first.mp4");

    EXPECT_EQ(Play(first), MMSYSERR_NOERROR);
    EXPECT_EQ(Status(first, MCI_STATUS_MODE), MCI_MODE_PLAY);
    EXPECT_EQ(Status(second, MCI_STATUS_MODE), MCI_MODE_STOP);

    EXPECT_EQ(Simple(first, MCI_CLOSE), MMSYSERR_NOERROR);
    // A closed device is gone from the set, so its id now answers with an error while the second
    // device still takes commands.
    EXPECT_EQ(devices->device(first), nullptr);
    EXPECT_EQ(Simple(first, MCI_PAUSE), MCIERR_INVALID_DEVICE_ID);
    EXPECT_EQ(Simple(second, MCI_PAUSE), MMSYSERR_NOERROR);
    EXPECT_EQ(Status(second, MCI_STATUS_MODE), MCI_MODE_PAUSE);
    EXPECT_EQ(Open("/m/third.mp4"), 3u) << "ids are not reused";
}

TEST_F(CommandApi, AnswersQueriesFromTheOpenMedium)
{
    // Scripts describe a medium by its path and are set before it is opened. A size of 0 by 0
    // makes it sound only: Where gives an empty rectangle and HAS_VIDEO gives 0.
    devices->script("/m/wide.mp4", {.width = 640, .height = 360, .length = 2500});
    devices->script("/m/song.mp3", {.width = 0, .height = 0, .length = 4000});
    const MCIDEVICEID video = Open("/m/wide.mp4");
    const MCIDEVICEID audio = Open("/m/song.mp3");

    EXPECT_EQ(Where(video), (RECT{0, 0, 640, 360}));
    EXPECT_EQ(Where(audio), (RECT{0, 0, 0, 0}));
    EXPECT_EQ(Status(video, MCI_STATUS_LENGTH), 2500u);
    EXPECT_EQ(Status(audio, MCI_STATUS_LENGTH), 4000u);
    for (const auto& [id, hasVideo] : {std::pair{video, 1u}, std::pair{audio, 0u}}) {
        MCI_GETDEVCAPS_PARMS caps;
        caps.dwItem = MCI_GETDEVCAPS_HAS_VIDEO;
        ASSERT_EQ(mciSendCommandA(id, MCI_GETDEVCAPS, MCI_WAIT | MCI_GETDEVCAPS_ITEM,
                                  reinterpret_cast<DWORD_PTR>(&caps)),
                  MMSYSERR_NOERROR);
        EXPECT_EQ(caps.dwReturn, hasVideo);
    }

    MCI_DGV_RECT_PARMS put;
    // The last two numbers are a width and a height, not a right and a bottom edge: CoverBoxTest
    // expects this same box for a 200 by 120 picture in a 640 by 480 area. After the put, Where
    // answers with it instead of the medium's own size.
    put.rc = {-79, 0, 799, 480};
    ASSERT_EQ(mciSendCommandA(video, MCI_PUT, MCI_DGV_RECT | MCI_DGV_PUT_DESTINATION,
                              reinterpret_cast<DWORD_PTR>(&put)),
              MMSYSERR_NOERROR);
    EXPECT_EQ(Where(video), (RECT{-79, 0, 799, 480}));

    // The position moves only when a test moves it, so playing and pausing leave it at exactly
    // 1200.
    devices->device(video)->setPosition(1200);
    ASSERT_EQ(Play(video), MMSYSERR_NOERROR);
    ASSERT_EQ(Simple(video, MCI_PAUSE), MMSYSERR_NOERROR);
    EXPECT_EQ(Status(video, MCI_STATUS_POSITION), 1200u);
    // Reaching the end puts the position at the scripted length, 2500, and the mode at stop, even
    // from pause.
    devices->device(video)->reachEnd();
    EXPECT_EQ(Status(video, MCI_STATUS_POSITION), 2500u);
    EXPECT_EQ(Status(video, MCI_STATUS_MODE), MCI_MODE_STOP);
}

// One command sent with one mistake or one scripted refusal. Fields that the message does not use
// are filled in all the same and have no part in the result.
struct ErrorCase {
    const char* name;
    bool openDevice;  // send to an open device (else to id 42)
    UINT message;
    DWORD_PTR flags;
    bool nullBlock;
    const char* element; // for MCI_OPEN
    DWORD item;          // for MCI_STATUS and MCI_GETDEVCAPS
    MCIERROR expected;
};

void PrintTo(const ErrorCase& c, std::ostream* out)
{
    *out << c.name;
}

class CommandErrors : public CommandApi, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(CommandErrors, AnswersWithTheRightCode)
{
    const ErrorCase& c = GetParam();
    devices->script("/m/broken.mp4", {.openResult = MCIERR_INVALID_FILE});
    // Each case with an open device uses this medium. The refusal is tied to MCI_WINDOW, so the
    // other commands still meet the ordinary checks.
    devices->script("/m/refuses.mp4", {.refusals = {{MCI_WINDOW, MCIERR_NO_WINDOW}}});
    const MCIDEVICEID id = c.openDevice ? Open("/m/refuses.mp4") : 42;
    Blocks blocks;
    blocks.open.lpstrElementName = c.element;
    blocks.status.dwItem = c.item;
    blocks.caps.dwItem = c.item;
    const DWORD_PTR param = c.nullBlock ? 0 : blocks.For(c.message);
    // Open goes to id 0 because there is no device yet. No test device has id 42 here, so it
    // stands for an unknown one.
    EXPECT_EQ(mciSendCommandA(c.message == MCI_OPEN ? 0 : id, c.message, c.flags, param), c.expected)
        << ErrorName(c.expected);
}

constexpr DWORD_PTR W = MCI_WAIT;
// Some rows fix the order of the checks: an unknown device is reported even when the block is null
// as well. Others show that flags decide what is read: OpenWithoutElement fills in a name but
// leaves out MCI_OPEN_ELEMENT, so the name counts as missing.
INSTANTIATE_TEST_SUITE_P(Table, CommandErrors, ::testing::Values(
    ErrorCase{"UnknownDevice", false, MCI_PLAY, MCI_NOTIFY, false, nullptr, 0, MCIERR_INVALID_DEVICE_ID},
    ErrorCase{"UnknownDeviceBeforeNullBlock", false, MCI_CLOSE, W, true, nullptr, 0, MCIERR_INVALID_DEVICE_ID},
    ErrorCase{"NullBlockOpen", false, MCI_OPEN, W | MCI_OPEN_ELEMENT, true, nullptr, 0, MCIERR_NULL_PARAMETER_BLOCK},
    ErrorCase{"NullBlockStatus", true, MCI_STATUS, W | MCI_STATUS_ITEM, true, nullptr, MCI_STATUS_MODE,
              MCIERR_NULL_PARAMETER_BLOCK},
    ErrorCase{"OpenByType", false, MCI_OPEN, W | MCI_OPEN_TYPE | MCI_OPEN_ELEMENT, false, "/m/a.mp4", 0,
              MCIERR_UNSUPPORTED_FUNCTION},
    ErrorCase{"OpenWithoutElement", false, MCI_OPEN, W, false, "/m/a.mp4", 0, MCIERR_MISSING_PARAMETER},
    ErrorCase{"OpenScriptedFailure", false, MCI_OPEN, W | MCI_OPEN_ELEMENT, false, "/m/broken.mp4", 0,
              MCIERR_INVALID_FILE},
    ErrorCase{"OpenEmptyPath", false, MCI_OPEN, W | MCI_OPEN_ELEMENT, false, "", 0, MCIERR_FILENAME_REQUIRED},
    ErrorCase{"OpenNullName", false, MCI_OPEN, W | MCI_OPEN_ELEMENT, false, nullptr, 0, MCIERR_FILENAME_REQUIRED},
    ErrorCase{"UnknownCommand", true, 0x0999, W, false, nullptr, 0, MCIERR_UNRECOGNIZED_COMMAND},
    ErrorCase{"UnknownFlag", true, MCI_PAUSE, W | 0x00800000, false, nullptr, 0, MCIERR_UNRECOGNIZED_KEYWORD},
    ErrorCase{"WaitingPlay", true, MCI_PLAY, W, false, nullptr, 0, MCIERR_UNSUPPORTED_FUNCTION},
    ErrorCase{"PlayFrom", true, MCI_PLAY, MCI_NOTIFY | MCI_FROM, false, nullptr, 0, MCIERR_UNSUPPORTED_FUNCTION},
    ErrorCase{"StatusWithoutItem", true, MCI_STATUS, W, false, nullptr, 0, MCIERR_MISSING_PARAMETER},
    ErrorCase{"StatusUnknownItem", true, MCI_STATUS, W | MCI_STATUS_ITEM, false, nullptr, 0x0777,
              MCIERR_UNSUPPORTED_FUNCTION},
    ErrorCase{"CapsUnknownItem", true, MCI_GETDEVCAPS, W | MCI_GETDEVCAPS_ITEM, false, nullptr, 0x0777,
              MCIERR_UNSUPPORTED_FUNCTION},
    ErrorCase{"WhereSource", true, MCI_WHERE, W | MCI_DGV_WHERE_SOURCE, false, nullptr, 0,
              MCIERR_UNSUPPORTED_FUNCTION},
    ErrorCase{"PutWithoutRect", true, MCI_PUT, MCI_DGV_PUT_DESTINATION, false, nullptr, 0, MCIERR_MISSING_PARAMETER},
    ErrorCase{"WindowRefused", true, MCI_WINDOW, W | MCI_DGV_WINDOW_HWND, false, nullptr, 0, MCIERR_NO_WINDOW}),
    [](const auto& info) { return std::string(info.param.name); });

// Every code the layer or its devices raise has its own Japanese text, short enough for the usual buffer.
class ErrorTexts : public ::testing::TestWithParam<MCIERROR> {};

// Checks that the text fits the usual buffer with room to spare, holds a Japanese full stop, and
// differs from the texts of four common codes.
TEST_P(ErrorTexts, HaveTheirOwnText)
{
    char buffer[MAXERRORLENGTH];
    ASSERT_TRUE(mciGetErrorStringA(GetParam(), buffer, sizeof buffer)) << ErrorName(GetParam());
    const std::string text = buffer;
    EXPECT_LT(text.size(), MAXERRORLENGTH - 1);
    EXPECT_NE(text.find("。"), std::string::npos) << text;
    for (MCIERROR other : {MCIERR_INVALID_DEVICE_ID, MCIERR_FILE_NOT_FOUND, MCIERR_INVALID_FILE, MCIERR_HARDWARE}) {
        char otherText[MAXERRORLENGTH];
        // The code under test may be one of the four itself, and comparing it with its own text
        // would fail.
        if (other != GetParam() && mciGetErrorStringA(other, otherText, sizeof otherText)) {
            EXPECT_NE(text, otherText);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Raised, ErrorTexts, ::testing::Values(
    MCIERR_INVALID_DEVICE_ID, MCIERR_UNRECOGNIZED_KEYWORD, MCIERR_UNRECOGNIZED_COMMAND, MCIERR_HARDWARE,
    MCIERR_MISSING_PARAMETER, MCIERR_UNSUPPORTED_FUNCTION, MCIERR_FILE_NOT_FOUND, MCIERR_INTERNAL,
    MCIERR_INVALID_FILE, MCIERR_NULL_PARAMETER_BLOCK, MCIERR_FILENAME_REQUIRED, MCIERR_NO_WINDOW,
    MCIERR_FILE_READ),
    [](const auto& info) { return ErrorName(info.param); });

TEST(ErrorText, FileNotFoundSaysSo)
{
    char buffer[MAXERRORLENGTH];
    ASSERT_TRUE(mciGetErrorStringA(MCIERR_FILE_NOT_FOUND, buffer, sizeof buffer));
    // rfind with position 0 can match only at the very start, so this tests the beginning of the
    // text and lets more follow it.
    EXPECT_EQ(std::string(buffer).rfind("指定されたファイルが見つかりません。", 0), 0u) << buffer;
}

TEST(ErrorText, CodesWithoutTextLeaveAnEmptyBuffer)
{
    for (MCIERROR code : {MMSYSERR_NOERROR, MCIERR_DEVICE_LOCKED, MCIERR_CUSTOM_DRIVER_BASE, 99999u}) {
        // Starts with old content, so the test can tell a cleared buffer from one that was left
        // untouched.
        char buffer[16] = "stale";
        EXPECT_FALSE(mciGetErrorStringA(code, buffer, sizeof buffer)) << code;
        EXPECT_STREQ(buffer, "");
    }
    // This code does have a text, so the failure here comes from the missing buffer alone.
    EXPECT_FALSE(mciGetErrorStringA(MCIERR_FILE_NOT_FOUND, nullptr, 10));
}

TEST(ErrorText, ShortBufferKeepsWholeCharacters)
{
    char buffer[8]; // room for two three-byte characters and a partial third
    ASSERT_TRUE(mciGetErrorStringA(MCIERR_FILE_NOT_FOUND, buffer, sizeof buffer));
    // Eight bytes leave seven for text. Two characters take six, and a third would need nine, so
    // one byte stays unused rather than holding a broken character. The call still counts as a
    // success.
    EXPECT_STREQ(buffer, "指定");
}

TEST_F(CommandApi, NotificationsArePostedNotDeliveredInline)
{
    const MCIDEVICEID id = Open("/m/a.mp4");
    ASSERT_EQ(Play(id, a.window()), MMSYSERR_NOERROR);
    // The end comes while the play is pending, which queues the notification. The log must stay
    // empty until Deliver runs the posted events.
    devices->device(id)->reachEnd();
    EXPECT_TRUE(delivered.empty()) << "delivered inside the command";
    EXPECT_EQ(Deliver(), (std::vector<Delivery>{{'A', MCI_NOTIFY_SUCCESSFUL, id}}));
    EXPECT_EQ(Deliver(), std::vector<Delivery>{}) << "delivered once";
}

TEST_F(CommandApi, DeallocatedWindowsDropTheirQueuedNotifications)
{
    const MCIDEVICEID id = Open("/m/a.mp4");
    std::vector<Delivery> gone;
    auto doomed = std::make_unique<Receiver>('X', gone);
    ASSERT_EQ(Play(id, doomed->window()), MMSYSERR_NOERROR);
    devices->device(id)->reachEnd();
    // The order matters: the notification is queued first, then its window goes, and only then is
    // a new one allocated, which might be given the same handle. Both receivers write to gone, so
    // a delivery to either would show.
    doomed.reset();
    Receiver next('Y', gone);
    // Shows that the queue does run. Without this delivery, an empty log could also mean that no
    // events were handled at all.
    PostNotify(b.window(), MCI_NOTIFY_FAILURE, id);
    EXPECT_EQ(Deliver(), (std::vector<Delivery>{{'B', MCI_NOTIFY_FAILURE, id}}));
    EXPECT_TRUE(gone.empty()) << "a new window must not inherit the old one's notifications";
}

// A step of a notification scenario on device 1, opened with length 1000.
enum class Step { PlayA, PlayB, PlayQuiet, Pause, PauseNotifyB, Close, End, AtEnd };

// The expected deliveries name device 1 because each case opens a single medium in a new set of
// devices.
struct NotifyCase {
    const char* name;
    std::vector<Step> steps;
    std::vector<Delivery> expected;
};

void PrintTo(const NotifyCase& c, std::ostream* out)
{
    *out << c.name;
}

class NotifyRules : public CommandApi, public ::testing::WithParamInterface<NotifyCase> {};

TEST_P(NotifyRules, PostExactlyTheseNotifications)
{
    // The length has to match the 1000 that Step::AtEnd sets, or that step would not put the
    // device at its end.
    devices->script("/m/a.mp4", {.length = 1000});
    const MCIDEVICEID id = Open("/m/a.mp4");
    RecordingDevice* device = devices->device(id);
    for (Step step : GetParam().steps) {
        switch (step) {
        case Step::PlayA: EXPECT_EQ(Play(id, a.window()), MMSYSERR_NOERROR); break;
        case Step::PlayB: EXPECT_EQ(Play(id, b.window()), MMSYSERR_NOERROR); break;
        case Step::PlayQuiet: EXPECT_EQ(Play(id), MMSYSERR_NOERROR); break;
        case Step::Pause: EXPECT_EQ(Simple(id, MCI_PAUSE), MMSYSERR_NOERROR); break;
        case Step::PauseNotifyB: EXPECT_EQ(Simple(id, MCI_PAUSE, MCI_NOTIFY, b.window()), MMSYSERR_NOERROR); break;
        case Step::Close: EXPECT_EQ(Simple(id, MCI_CLOSE), MMSYSERR_NOERROR); break;
        case Step::End: device->reachEnd(); break;
        case Step::AtEnd: device->setPosition(1000); break;
        }
    }
    // Delivered once after the last step, so the comparison covers the order in which the steps
    // posted their notifications.
    EXPECT_EQ(Deliver(), GetParam().expected);
}

constexpr DWORD OK = MCI_NOTIFY_SUCCESSFUL;
constexpr DWORD SUPERSEDED = MCI_NOTIFY_SUPERSEDED;
constexpr DWORD ABORTED = MCI_NOTIFY_ABORTED;
// A play has at most one notification pending, and it is used up by the first thing that ends it:
// the end of the medium, another play, a pause or a close. In PauseAborts the later end therefore
// posts nothing. When a pause brings its own notification, the old play's abort is posted first.
INSTANTIATE_TEST_SUITE_P(Table, NotifyRules, ::testing::Values(
    NotifyCase{"EndSucceeds", {Step::PlayA, Step::End}, {{'A', OK, 1}}},
    NotifyCase{"PlaySupersedesPendingPlay", {Step::PlayA, Step::PlayB, Step::End}, {{'A', SUPERSEDED, 1}, {'B', OK, 1}}},
    NotifyCase{"QuietPlaySupersedesToo", {Step::PlayA, Step::PlayQuiet, Step::End}, {{'A', SUPERSEDED, 1}}},
    NotifyCase{"PauseAborts", {Step::PlayA, Step::Pause, Step::End}, {{'A', ABORTED, 1}}},
    NotifyCase{"CloseAborts", {Step::PlayA, Step::Close}, {{'A', ABORTED, 1}}},
    NotifyCase{"NothingPendingAfterTheEnd", {Step::PlayA, Step::End, Step::Pause, Step::Close}, {{'A', OK, 1}}},
    NotifyCase{"QuietPlayNotifiesNothing", {Step::PlayQuiet, Step::Pause, Step::End}, {}},
    NotifyCase{"PlayAtTheEndSucceedsAtOnce", {Step::AtEnd, Step::PlayA}, {{'A', OK, 1}}},
    NotifyCase{"PauseWithNotifyAbortsThenSucceeds", {Step::PlayA, Step::PauseNotifyB},
               {{'A', ABORTED, 1}, {'B', OK, 1}}},
    NotifyCase{"ResumedPlayEndsOnce", {Step::PlayA, Step::Pause, Step::PlayB, Step::End},
               {{'A', ABORTED, 1}, {'B', OK, 1}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CommandApi, RefusedPlayNotifiesNothing)
{
    devices->script("/m/stuck.mp4", {.refusals = {{MCI_PLAY, MCIERR_HARDWARE}}});
    const MCIDEVICEID id = Open("/m/stuck.mp4");
    EXPECT_EQ(Play(id, a.window()), MCIERR_HARDWARE);
    EXPECT_EQ(Status(id, MCI_STATUS_MODE), MCI_MODE_STOP);
    // A refused play must not stay pending, so even reaching the end afterwards has nothing to
    // post.
    devices->device(id)->reachEnd();
    EXPECT_EQ(Deliver(), std::vector<Delivery>{});
}

TEST_F(CommandApi, TestCanPostAnyNotificationToThePendingPlay)
{
    const MCIDEVICEID id = Open("/m/a.mp4");
    // Before any play nobody is waiting, so notify returns false and queues nothing. With a play
    // pending it returns true and posts the given code to that play's window.
    EXPECT_FALSE(devices->device(id)->notify(MCI_NOTIFY_FAILURE));
    ASSERT_EQ(Play(id, b.window()), MMSYSERR_NOERROR);
    EXPECT_TRUE(devices->device(id)->notify(MCI_NOTIFY_FAILURE));
    EXPECT_EQ(Deliver(), (std::vector<Delivery>{{'B', MCI_NOTIFY_FAILURE, id}}));
}

TEST_F(CommandApi, RecordsEveryCommandInOrder)
{
    devices->script("/m/gone.mp4", {.openResult = MCIERR_FILE_NOT_FOUND});
    MCI_OPEN_PARMSA missing;
    missing.lpstrElementName = "/m/gone.mp4";
    // The result is not checked here, because the recorded line holds the error. The failed open
    // uses up no id: the next one still gets 1.
    mciSendCommandA(0, MCI_OPEN, MCI_WAIT | MCI_OPEN_ELEMENT, reinterpret_cast<DWORD_PTR>(&missing));
    const MCIDEVICEID id = Open("/m/a.mp4");
    Where(id);
    MCI_DGV_WINDOW_PARMSA window;
    window.hWnd = 4242;
    mciSendCommandA(id, MCI_WINDOW, MCI_WAIT | MCI_DGV_WINDOW_HWND, reinterpret_cast<DWORD_PTR>(&window));
    MCI_DGV_RECT_PARMS put;
    put.rc = {0, -14, 800, 600};
    mciSendCommandA(id, MCI_PUT, MCI_DGV_RECT | MCI_DGV_PUT_DESTINATION, reinterpret_cast<DWORD_PTR>(&put));
    Play(id, a.window());
    Status(id, MCI_STATUS_MODE);
    Simple(id, MCI_PAUSE);
    Simple(id, MCI_CLOSE);
    Simple(id, MCI_CLOSE);
    // Sent with a null block to a device that was never opened. It is still recorded, with the
    // word null where the item would stand.
    mciSendCommandA(7, MCI_STATUS, MCI_WAIT | MCI_STATUS_ITEM, 0);

    // The handle is known only at run time, so the expected line is put together from it.
    const std::string callback = std::to_string(a.window());
    EXPECT_EQ(devices->lines(), (std::vector<std::string>{
        "0 OPEN WAIT|OPEN_ELEMENT \"/m/gone.mp4\" !FILE_NOT_FOUND",
        "0 OPEN WAIT|OPEN_ELEMENT \"/m/a.mp4\" -> 1",
        "1 WHERE WAIT|DGV_WHERE_DESTINATION -> 0,0,320,240",
        "1 WINDOW WAIT|DGV_WINDOW_HWND 4242",
        "1 PUT DGV_RECT|DGV_PUT_DESTINATION 0,-14,800,600",
        "1 PLAY NOTIFY callback " + callback,
        "1 STATUS WAIT|STATUS_ITEM MODE -> 526",
        "1 PAUSE WAIT",
        "1 CLOSE WAIT",
        "1 CLOSE WAIT !INVALID_DEVICE_ID",
        "7 STATUS WAIT|STATUS_ITEM null !INVALID_DEVICE_ID",
    }));
    // The failed open is entry 0 and the good one entry 1, so the window command is entry 3 and
    // the put entry 4.
    EXPECT_EQ(devices->commands()[3].window, 4242u);
    EXPECT_EQ(devices->commands()[4].rect, (RECT{0, -14, 800, 600}));
}

TEST_F(CommandApi, FreshRecordingDevicesStartOver)
{
    Open("/m/a.mp4");
    // Leaves a play pending when the devices are replaced, so the last check can show that the
    // switch itself sends neither an abort nor a success.
    ASSERT_EQ(Play(1, a.window()), MMSYSERR_NOERROR);
    // From here on the checks go through the reference just returned, not through the fixture's
    // devices pointer.
    RecordingDevices& fresh = UseRecordingDevices();
    EXPECT_TRUE(fresh.commands().empty());
    EXPECT_EQ(fresh.latest(), nullptr);
    EXPECT_EQ(Simple(1, MCI_PAUSE), MCIERR_INVALID_DEVICE_ID);
    EXPECT_EQ(Open("/m/b.mp4"), 1u);
    EXPECT_EQ(fresh.latest()->element(), "/m/b.mp4");
    EXPECT_EQ(Deliver(), std::vector<Delivery>{}) << "switching devices notifies nobody";
}

} // namespace
