#include "HostileProgram.h"

#include "resources.h"

#include "TestSupport.h"
#include "mci/MciDevices.h"
#include "vcl/Dispatch.h"
#include "vcl/TOpenDialog.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMetaObject>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <utility>

#include <grp.h>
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
    vcl::SetErrorDisplayHook([this](const vcl::AnsiString&, const vcl::AnsiString& text) { errors.push_back(text); });
    vcl::TOpenDialog::SetExecuteHook([this](vcl::TOpenDialog&, std::vector<vcl::AnsiString>& files) {
        files = nextFiles;
        return !files.empty();
    });
    form = new TForm1(nullptr);
}

void HostileProgram::TearDown()
{
    if (form)
        form->Free();
    form = nullptr;
    vcl::Application->ProcessMessages();
    mci::UseRecordingDevices();
    vcl::SetErrorDisplayHook({});
    vcl::TOpenDialog::SetExecuteHook({});
}

void HostileProgram::addFiles(std::vector<std::string> files)
{
    nextFiles = std::move(files);
    vcl::Dispatch(form->Button1->OnClick, form->Button1);
}

void HostileProgram::choose(std::int32_t index)
{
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

bool RunCurrentTestAs(unsigned uid, std::string* output)
{
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string filter = std::string(info->test_suite_name()) + "." + info->name();
    setenv(kRunAsEnv, std::to_string(uid).c_str(), 1);
    *output = testsupport::RunCapture({"/proc/self/exe", "--gtest_filter=" + filter});
    unsetenv(kRunAsEnv);
    return output->find("[  PASSED  ] 1 test.") != std::string::npos
        && output->find("[  FAILED  ]") == std::string::npos;
}

long PeakResidentKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

} // namespace hostile

int main(int argc, char* argv[])
{
    // A child that runs a test as another user leaves root behind before anything else starts.
    if (const char* uid = std::getenv(hostile::kRunAsEnv); uid && geteuid() == 0) {
        const uid_t id = static_cast<uid_t>(std::stoul(uid));
        if (setgroups(0, nullptr) != 0 || setresgid(id, id, id) != 0 || setresuid(id, id, id) != 0)
            return 3;
    }
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS(); // listing needs no display
    vcl::TPlatform platform(argc, argv);
    RegisterProgramResources();
    return RUN_ALL_TESTS();
}
