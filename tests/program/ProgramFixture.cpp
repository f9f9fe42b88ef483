/*
 * Gives each test a fresh main window on top of recording media devices and a memory desktop, and
 * turns the recorded commands into short lines to compare. Tests act through addFiles() or the
 * form's handlers, then call pump() for queued notifications. The logs are emptied after the
 * window is built, so they start with the test's own actions.
 */
#include "ProgramFixture.h"

#include "resources.h"

#include "mci/RecordingDevice.h"
#include "vcl/Dispatch.h"

#include <cstdlib>
#include <utility>

void ProgramTest::SetUp()
{
    // Devices, desktop and work area are set before the form is created, so its construction
    // already meets them.
    devices = &mci::UseRecordingDevices();
    desktop = &user32::UseMemoryDesktop();
    desktop->setWorkArea({0, 0, 800, 571});
    createForm();
}

void ProgramTest::TearDown()
{
    if (form)
        form->Free();
    form = nullptr;
    // Runs events still queued after the form is gone, so they do not spill into the next test.
    pump();
}

void ProgramTest::createForm()
{
    if (form)
        form->Free();
    form = new TForm1(nullptr);
    devices->clear();
    desktop->clearCalls();
}

void ProgramTest::pump()
{
    vcl::Application->ProcessMessages();
}

void ProgramTest::addFiles(std::vector<std::string> files)
{
    // The answer must be in place before the click, because the handler asks the dialog during the
    // dispatch.
    dialogs.files = std::move(files);
    vcl::Dispatch(form->Button1->OnClick, form->Button1);
}

std::vector<std::string> ProgramTest::commands(bool withQueries) const
{
    std::vector<std::string> lines;
    for (const mci::CommandRecord& c : devices->commands()) {
        std::string line;
        switch (c.message) {
        case mci::MCI_OPEN:
            line = "OPEN " + c.element;
            break;
        case mci::MCI_CLOSE:
            line = "CLOSE";
            break;
        case mci::MCI_PLAY:
            line = "PLAY";
            break;
        case mci::MCI_PAUSE:
            line = "PAUSE";
            break;
        case mci::MCI_WINDOW:
            line = "WINDOW ";
            if (c.window == form->Panel3->Handle())
                line += "Panel3";
            else if (Form2 && c.window == Form2->Handle())
                line += "Form2";
            else
                line += std::to_string(c.window);
            break;
        case mci::MCI_PUT:
            line = "PUT " + std::to_string(c.rect.left) + "," + std::to_string(c.rect.top) + ","
                + std::to_string(c.rect.right) + "," + std::to_string(c.rect.bottom);
            break;
        default:
            // This continue belongs to the loop, not the switch: a query leaves no line at all,
            // even when it failed.
            if (!withQueries)
                continue;
            line = c.Describe();
        }
        // A failed command keeps its line and gains the error's name, as in "OPEN /v/broken.mp4
        // !INVALID_FILE".
        if (c.result != mci::MMSYSERR_NOERROR)
            line += " !" + mci::ErrorName(c.result);
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> ProgramTest::items() const
{
    std::vector<std::string> result;
    for (std::int32_t i = 0; i < form->ComboBox1->Items().Count(); ++i)
        result.push_back(form->ComboBox1->Items()[i]);
    return result;
}

mci::RecordingDevice& ProgramTest::device() const
{
    mci::RecordingDevice* d = devices->latest();
    if (!d)
        throw std::logic_error("no device is open");
    return *d;
}

void ProgramTest::reachEnd()
{
    device().reachEnd();
    pump();
}

int main(int argc, char* argv[])
{
    // The last argument 0 keeps a platform already chosen in the environment. It has to be set
    // before the platform object starts.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    vcl::TPlatform platform(argc, argv);
    RegisterProgramResources();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
