/*
 * Drives the main window the way a user would and then waits on the event loop for what the media
 * devices do. SetUp puts the devices and a memory desktop holding the user's wallpaper and colour
 * in place before the form is built; TearDown frees the form and lets pending messages run before
 * it switches the devices back. Actions are dispatched to the form's own handlers, with the
 * scripted dialogs supplying the files, and their effects are polled for through runUntil.
 */
#include "HostileProgram.h"

#include "resources.h"

#include "mci/devices/MciDevices.h"
#include "mci/RecordingDevices.h"
#include "vcl/Dispatch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <utility>

#include <unistd.h>

namespace hostile {

void HostileProgram::SetUp()
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs an X display";
    mci::UseMpvDevices();
    desktop = &user32::UseMemoryDesktop();
    desktop->setWorkArea({0, 0, 800, 571});
    desktop->setWallpaper(kUserWallpaper);
    desktop->setBackgroundColor(kUserColour);
    form = new TForm1(nullptr);
}

void HostileProgram::TearDown()
{
    // GoogleTest calls TearDown after a skipped SetUp too, and then form is still null.
    if (form)
        form->Free();
    form = nullptr;
    vcl::Application->ProcessMessages();
    mci::UseRecordingDevices();
}

void HostileProgram::addFiles(std::vector<std::string> files)
{
    dialogs.files = std::move(files);
    vcl::Dispatch(form->Button1->OnClick, form->Button1);
}

void HostileProgram::choose(std::int32_t index)
{
    // The index goes first, so that the handler finds the new entry already selected.
    form->ComboBox1->SetItemIndex(index);
    vcl::Dispatch(form->ComboBox1->OnSelect, form->ComboBox1);
}

std::vector<std::string> HostileProgram::items() const
{
    std::vector<std::string> result;
    for (std::int32_t i = 0; i < form->ComboBox1->Items().Count(); ++i)
        result.push_back(form->ComboBox1->Items()[i]);
    return result;
}

bool HostileProgram::runUntil(const std::function<bool()>& done, int limitMs)
{
    QElapsedTimer clock;
    clock.start();
    // The condition is tested before the clock, so one that already holds succeeds without an
    // event being processed.
    while (!done()) {
        if (clock.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

bool HostileProgram::roundTrip()
{
    bool delivered = false;
    // Queued, so the lambda cannot run inside invokeMethod: delivered turns true only if
    // ProcessMessages hands out posted events.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [&delivered] { delivered = true; }, Qt::QueuedConnection);
    vcl::Application->ProcessMessages();
    return delivered;
}

bool HostileProgram::desktopTaken() const
{
    return desktop->wallpaper() == std::string() && desktop->backgroundColor() == kKeyColour;
}

std::string HostileProgram::errorText(mci::MCIERROR code)
{
    char text[256] = {};
    if (!mci::mciGetErrorStringA(code, text, sizeof text) || !text[0])
        return vcl::ErrorDisplayText("原因不明のエラー");
    return vcl::ErrorDisplayText(text);
}

long PeakResidentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    // The prefix is six characters long; stol then skips the blanks and stops at the unit, so
    // "VmHWM:  1234 kB" gives 1234.
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

} // namespace hostile

int main(int argc, char* argv[])
{
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS(); // listing needs no display
    vcl::TPlatform platform(argc, argv);
    RegisterProgramResources();
    return RUN_ALL_TESTS();
}
