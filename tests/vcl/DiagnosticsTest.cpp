// The log: silent by default, and with QT_LOGGING_RULES="loopwall.*=true" the lines that explain
// what the library did (forms, media commands with flags and results, errors shown, the work area).

#include "TestForm.h"

#include "mci/devices/MciDevices.h"
#include "mci/RecordingDevices.h"
#include "user32/MemoryDesktops.h"
#include "vcl/ScriptedDialogs.h"

#include <QLoggingCategory>

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

using namespace vcl;

namespace {

// Runs one fixed scenario through the player, the error display and the screen, and compares what
// reaches Qt's message handler. The fixture swaps in recording devices and a memory desktop, then
// routes messages through Capture into the shared vector captured, which the tests search. Filter
// rules must be set before UseTheLibrary runs, since a line is filtered when it is logged. Without
// rules nothing may arrive; with them the expected lines must.
constexpr const char* kForm = R"(object F: TTestForm
  Width = 200
  Height = 150
  object Client: TPanel
    Align = alClient
  end
  object Player: TMediaPlayer
    Visible = False
    Display = Client
  end
end
)";

// Global because a Qt message handler is a plain function with no context argument; SetUp empties
// it so that lines from one test do not count in the next.
std::vector<std::string> captured;

void Capture(QtMsgType, const QMessageLogContext& context, const QString& message)
{
    // The category goes in front of the text, which lets a test tell "loopwall.media: ..." from
    // "loopwall.vcl: ...". A null category becomes an empty prefix, as a std::string must not be
    // built from a null pointer.
    captured.push_back(std::string(context.category ? context.category : "") + ": " + message.toStdString());
}

class Diagnostics : public ::testing::Test {
protected:
    void SetUp() override
    {
        devices = &mci::UseRecordingDevices();
        // Only PLAY is refused, so the open and the placement still succeed and the log holds
        // accepted commands as well as a failed one.
        devices->script("/m/stubborn.mp4", {.refusals = {{mci::MCI_PLAY, mci::MCIERR_HARDWARE}}});
        user32::UseMemoryDesktop();
        captured.clear();
        m_previous = qInstallMessageHandler(Capture);
    }

    void TearDown() override
    {
        // The handler and the filter rules belong to the whole process, so both are put back here;
        // otherwise later tests would go on filling captured or logging under these rules.
        qInstallMessageHandler(m_previous);
        QLoggingCategory::setFilterRules({});
    }

    // A form, a file opened, placed and refused, an error shown, the work area read.
    static void UseTheLibrary()
    {
        auto form = vcltest::MakeForm(kForm);
        form->Player->SetFileName("/m/stubborn.mp4");
        form->Player->Open();
        form->Player->SetDisplayRect(Rect(1, 2, 30, 40));
        form->Player->Play();
        ShowException(std::runtime_error("boom"));
        Screen->WorkAreaRect();
    }

    static bool Logged(const std::string& line)
    {
        return std::find(captured.begin(), captured.end(), line) != captured.end();
    }

    mci::RecordingDevices* devices = nullptr;

private:
    test::ScriptedDialogs m_dialogs; // the error shown goes nowhere
    QtMessageHandler m_previous = nullptr;
};

TEST_F(Diagnostics, SilentUnlessTheRulesAskForIt)
{
    UseTheLibrary();
    EXPECT_TRUE(captured.empty()) << ::testing::PrintToString(captured);
}

TEST_F(Diagnostics, TheRulesTurnOnTheLibrarysTheMediaAndTheDesktopsLines)
{
    QLoggingCategory::setFilterRules("loopwall.*=true");
    UseTheLibrary();
    // The client area is the form's size less the frame: 200 - 8 = 192 and 150 - 34 = 116. The
    // OPEN line starts with 0 because the device gets its number, 1, from that very command.
    const std::vector<std::string> expected = {
        "loopwall.vcl: form F of class TTestForm created, client area 192 x 116",
        "loopwall.media: 0 OPEN WAIT|OPEN_ELEMENT \"/m/stubborn.mp4\" -> 1",
        "loopwall.media: 1 GETDEVCAPS WAIT|GETDEVCAPS_ITEM HAS_VIDEO -> 1",
        "loopwall.media: 1 PUT DGV_RECT|DGV_PUT_DESTINATION 1,2,30,40",
        "loopwall.vcl: error display: vcl_tests - boom.",
        "loopwall.desktop: work area 0,0,1024,768",
    };
    for (const std::string& line : expected)
        EXPECT_TRUE(Logged(line)) << line << "\nin " << ::testing::PrintToString(captured);
    // PLAY is matched by its beginning, since the callback number that follows is not fixed.
    // Comparing rfind(..., 0) with 0 accepts a match at the start of the line and nowhere else.
    const auto refused = std::find_if(captured.begin(), captured.end(),
        [](const std::string& line) { return line.rfind("loopwall.media: 1 PLAY NOTIFY callback ", 0) == 0; });
    ASSERT_NE(refused, captured.end());
    EXPECT_NE(refused->find("!HARDWARE"), std::string::npos) << *refused << ": the result goes with the command";
}

TEST_F(Diagnostics, EachMediaCommandIsOneLine)
{
    QLoggingCategory::setFilterRules("loopwall.*=true");
    UseTheLibrary();
    // The spaces on both sides keep a command apart from its flags: " OPEN " does not match
    // OPEN_ELEMENT, nor " PUT " DGV_PUT_DESTINATION.
    for (const char* command : {" OPEN ", " GETDEVCAPS ", " PUT ", " PLAY "}) {
        const auto lines = std::count_if(captured.begin(), captured.end(),
            [&](const std::string& line) { return line.find(command) != std::string::npos; });
        EXPECT_EQ(lines, 1) << command << "in " << ::testing::PrintToString(captured);
    }
}

} // namespace
