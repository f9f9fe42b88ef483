// Drives the program's own handlers on the real platform (libmpv, X11, the session's desktop), the
// way a user would, for the benchmarks; the driver measures the process from outside.
//
//   loopwall_bench idle                          the window, nothing opened
//   loopwall_bench play [--window] [--primary-only] [--pause-after MS] FILE...
//                                                adds the files, plays them in a loop
//   loopwall_bench longrun COUNT FILE...         COUNT hand-overs, one right after the other
//   loopwall_bench playlist COUNT FIRST          adds FIRST, then COUNT paths in one go
//   loopwall_bench then MS FIRST SECOND          plays FIRST, and after MS a list of SECOND alone
//
// It prints "key value" lines on standard output; play and idle run until SIGTERM.

#include "main.h"
#include "resources.h"

#include "mci/devices/MciDevices.h"
#include "user32/session/Desktops.h"
#include "vcl/ScriptedDialogs.h"
#include "vcl/Testing.h"
#include "vcl/Vcl.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

struct Options {
    std::string command;
    bool window = false;
    bool primaryOnly = false;
    int pauseAfter = -1;
    int count = 0;
    std::vector<std::string> files;
};

[[noreturn]] void Usage()
{
    std::fputs("usage: loopwall_bench idle | play [--window] [--primary-only] [--pause-after MS] FILE... | "
               "longrun COUNT FILE... | playlist COUNT FIRST | then MS FIRST SECOND\n",
               stderr);
    std::exit(2);
}

Options Parse(int argc, char** argv)
{
    Options options;
    if (argc < 2)
        Usage();
    options.command = argv[1];
    int i = 2;
    if (options.command == "longrun" || options.command == "playlist" || options.command == "then") {
        if (i >= argc)
            Usage();
        options.count = std::atoi(argv[i++]);
    }
    for (; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--window")
            options.window = true;
        else if (arg == "--primary-only")
            options.primaryOnly = true;
        else if (arg == "--pause-after" && i + 1 < argc)
            options.pauseAfter = std::atoi(argv[++i]);
        else
            options.files.push_back(arg);
    }
    const bool needsFiles = options.command != "idle";
    if (options.command != "idle" && options.command != "play" && options.command != "longrun"
        && options.command != "playlist" && options.command != "then")
        Usage();
    if (options.command == "then" && options.files.size() != 2)
        Usage();
    if (needsFiles && options.files.empty())
        Usage();
    return options;
}

void Say(const std::string& key, const std::string& value)
{
    std::printf("%s %s\n", key.c_str(), value.c_str());
    std::fflush(stdout);
}

// A field of /proc/self/status in kB.
long StatusKb(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field + ":", 0) == 0)
            return std::atol(line.c_str() + field.size() + 1);
    return -1;
}

long OpenDescriptors()
{
    long count = 0;
    std::error_code ignored;
    for (auto it = std::filesystem::directory_iterator("/proc/self/fd", ignored);
         it != std::filesystem::directory_iterator(); ++it)
        ++count;
    return count - 1; // the iterator's own
}

// The add button, with the dialog answering files; an error of the click is told, not shown.
void AddFiles(const std::vector<vcl::AnsiString>& files)
{
    vcl::test::ScriptedDialogs dialogs;
    dialogs.files = files;
    vcl::test::UserClick(*Form1->Button1);
    for (const vcl::AnsiString& error : dialogs.errors)
        Say("error", error);
}

void ReportPanel()
{
    const QWidget* panel = vcl::test::WidgetOf(*Form1->Panel3);
    const qreal ratio = panel->devicePixelRatioF();
    Say("panel", std::to_string(qRound(panel->width() * ratio)) + "x" + std::to_string(qRound(panel->height() * ratio)));
    // Where the panel lies in the main window's client area; the driver finds the window on the screen.
    const QPoint at = panel->mapTo(panel->window(), QPoint(0, 0)) * ratio;
    Say("panel_in", std::to_string(at.x()) + "," + std::to_string(at.y()));
}

void Play(const Options& options)
{
    if (options.window)
        vcl::test::UserClick(*Form1->CheckBox1); // out of wallpaper mode, into the panel
    AddFiles({options.files.begin(), options.files.end()});
    ReportPanel();
    Say("playing", std::to_string(options.files.size()));
    if (options.pauseAfter >= 0)
        QTimer::singleShot(options.pauseAfter, [] {
            vcl::test::UserClick(*Form1->SpeedButton1);
            Say("paused", vcl::Application && Form1->MediaPlayer1->Mode() == vcl::mpPaused ? "yes" : "no");
        });
}

// Hand-overs as the end of a file makes them: the next entry is chosen and played, the current
// device closed and a new one opened. Each runs once the events of the one before are handled.
void LongRun(const Options& options)
{
    AddFiles({options.files.begin(), options.files.end()});
    auto step = std::make_shared<std::function<void(int)>>();
    *step = [count = options.count, step](int done) {
        if (done == 10 || done == count / 2 || done == count) {
            const std::string at = std::to_string(done);
            Say("rss_kb@" + at, std::to_string(StatusKb("VmRSS")));
            Say("fds@" + at, std::to_string(OpenDescriptors()));
        }
        if (done == count) {
            QCoreApplication::quit();
            return;
        }
        const std::int32_t next = (Form1->ComboBox1->ItemIndex() + 1) % Form1->ComboBox1->Items().Count();
        Form1->ComboBox1->SetItemIndex(next);
        Form1->ComboBox1Select(Form1->ComboBox1);
        QTimer::singleShot(10, [step, done] { (*step)(done + 1); });
    };
    QTimer::singleShot(100, [step] { (*step)(0); });
}

// One path that exists (it is opened), then count names beside it in one choice of the dialog.
// Each add waits until the file before has settled, as a user's would.
void Playlist(const Options& options)
{
    const std::filesystem::path first = options.files.front();
    AddFiles({first.string()}); // the device and the picture are up before the timing
    QTimer::singleShot(600, [count = options.count, first] {
        QElapsedTimer single;
        single.start();
        AddFiles({first.string()});
        Say("one_path_ms", std::to_string(single.nsecsElapsed() / 1e6));
        QTimer::singleShot(600, [count, first] {
            std::vector<vcl::AnsiString> files;
            files.reserve(static_cast<std::size_t>(count));
            files.push_back(first.string());
            for (int i = 1; i < count; ++i) {
                char name[32];
                std::snprintf(name, sizeof name, "entry-%05d.mp4", i);
                files.push_back((first.parent_path() / name).string());
            }
            const long before = StatusKb("VmRSS");
            QElapsedTimer timer;
            timer.start();
            AddFiles(files);
            const qint64 ns = timer.nsecsElapsed();
            Say("add_ms", std::to_string(ns / 1e6));
            Say("entries", std::to_string(Form1->ComboBox1->Items().Count()));
            Say("rss_before_kb", std::to_string(before));
            // Once the new entry plays as the one before did, the difference is the list's.
            QTimer::singleShot(600, [] {
                Say("rss_after_kb", std::to_string(StatusKb("VmRSS")));
                QCoreApplication::quit();
            });
        });
    });
}

// One file played, then the list emptied and another added, as a user changes what plays.
void Then(const Options& options)
{
    AddFiles({options.files.front()});
    Say("playing", "1");
    QTimer::singleShot(options.count, [second = options.files.back()] {
        vcl::test::UserClick(*Form1->Button2);
        AddFiles({second});
        Say("second", "1");
    });
}

} // namespace

int main(int argc, char* argv[])
{
    vcl::UseSessionDisplay(); // as the program starts: natively on Wayland where it can
    vcl::TPlatform platform(argc, argv); // takes Qt's own arguments out first
    const Options options = Parse(argc, argv);
    user32::UseSessionDesktop();
    mci::UseMpvDevices(options.primaryOnly ? mci::PictureMonitors::PrimaryOnly : mci::PictureMonitors::Every);
    RegisterProgramResources();

    vcl::Application->Initialize();
    vcl::Application->CreateForm(Form1);
    QTimer::singleShot(0, [&options] {
        Say("window", std::to_string(vcl::test::WidgetOf(*Form1)->winId()));
        if (options.command == "play")
            Play(options);
        else if (options.command == "longrun")
            LongRun(options);
        else if (options.command == "playlist")
            Playlist(options);
        else if (options.command == "then")
            Then(options);
    });
    vcl::Application->Run();
    return 0;
}
