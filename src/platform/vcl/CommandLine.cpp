/*
 * Turns the program's arguments either into an answer that ends the process or into the state the
 * application starts from. ReadCommandLine has the arguments parsed and branches on the action:
 * help, version, a mistake and the autostart actions end in Finish, and only a normal run gets
 * further. That run rewrites argv for Qt and fills three file-level variables, which the accessors
 * at the end hand out. Until then those hold an empty list, no switches and wsNormal.
 */
#include "CommandLine.h"

#include "launch/AutostartEntry.h"
#include "launch/CommandLine.h"
#include "launch/MediaFiles.h"
#include "launch/Texts.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <unistd.h>

namespace vcl {

namespace {

TStringList paramFiles;
std::set<AnsiString> switches;
TWindowState cmdShow = wsNormal;

[[noreturn]] void Finish(int status, const std::string& text, std::FILE* stream)
{
    std::fputs(text.c_str(), stream);
    std::fflush(stream);
    std::exit(status);
}

[[noreturn]] void Refuse(int status, const std::string& what)
{
    Finish(status, "loopwall: " + what + "\n", stderr);
}

// The error_code overload keeps a folder that cannot be determined from throwing; relative names
// then resolve against "/".
std::string WorkingFolder()
{
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::current_path(error);
    return error ? std::string("/") : folder.string();
}

// The program as the entry starts it: this very executable, wherever it lies.
std::string ThisProgram()
{
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string("loopwall") : self.string();
}

[[noreturn]] void WriteAutostart(const launch::CommandLine& line)
{
    // An entry holds --minimized unless --maximized was asked for, so a line with no show option
    // starts minimized at login too. With --window and one file the list becomes --minimized,
    // --window, then the file's path.
    std::vector<std::string> arguments{line.show == launch::ShowCommand::Maximized ? "--maximized" : "--minimized"};
    if (line.window)
        arguments.push_back("--window");
    if (line.primaryOnly)
        arguments.push_back("--primary-only");
    const std::string folder = WorkingFolder();
    // Names are checked before anything is written, so one missing file leaves the entry as it
    // was. The path is made absolute because the working folder at login may differ.
    for (const std::string& name : line.names) {
        const std::string path = launch::AbsolutePath(name, folder);
        if (name.empty() || access(path.c_str(), F_OK) != 0)
            Refuse(1, launch::InUserLanguage(launch::Quoted(name) + " is not there; no autostart entry written",
                launch::Quoted(name) + " がありません。自動起動エントリは書き込みませんでした"));
        arguments.push_back(path);
    }
    const std::string path = launch::AutostartEntry::Path();
    try {
        launch::AutostartEntry::Write(launch::AutostartEntry::Text(ThisProgram(), arguments));
    } catch (const std::exception& e) {
        Refuse(1, launch::InUserLanguage(std::string(e.what()) + "; no autostart entry written",
            std::string(e.what()) + "。自動起動エントリは書き込みませんでした"));
    }
    Finish(0, launch::InUserLanguage("loopwall starts at login: the autostart entry is " + path + "\n",
        "loopwall はログイン時に起動します。自動起動エントリ: " + path + "\n"), stdout);
}

[[noreturn]] void RemoveAutostart()
{
    const std::string path = launch::AutostartEntry::Path();
    try {
        const bool removed = launch::AutostartEntry::Remove();
        // std::exit ends the process without unwinding, so the handler below sees only exceptions
        // raised before it.
        Finish(0, removed ? launch::InUserLanguage("removed the autostart entry " + path + "\n",
                                "自動起動エントリを削除しました: " + path + "\n")
                          : launch::InUserLanguage("there is no autostart entry at " + path + "\n",
                                "自動起動エントリはありません: " + path + "\n"),
            stdout);
    } catch (const std::exception& e) {
        Refuse(1, e.what());
    }
}

// What QApplication is given: the program's name and Qt's own options, kept for the process's life.
void KeepQtArguments(int& argc, char** argv, const std::vector<std::string>& qtArguments)
{
    // argv will point into these strings, so they must outlive this call and stay unmodified.
    static std::vector<std::string> kept;
    kept = qtArguments;
    argc = 1;
    for (std::string& argument : kept)
        argv[argc++] = argument.data();
    argv[argc] = nullptr;
    // With "-platform", "xcb" argc becomes 3, argv[3] is null and QT_QPA_PLATFORM becomes xcb,
    // replacing an inherited value. The bound i + 1 < size skips an option that comes last without
    // a value and also copes with an empty list.
    for (std::size_t i = 0; i + 1 < kept.size(); ++i) {
        const std::string& option = kept[i];
        if (option == "-display" || option == "--display")
            setenv("DISPLAY", kept[i + 1].c_str(), 1);
        if (option == "-platform" || option == "--platform")
            setenv("QT_QPA_PLATFORM", kept[i + 1].c_str(), 1);
    }
}

} // namespace

void ReadCommandLine(int& argc, char** argv)
{
    // Copies the strings before argv is rewritten; the min keeps the range valid when argc is 0.
    const std::vector<std::string> arguments(argv + std::min(argc, 1), argv + argc);
    const launch::CommandLine line = launch::CommandLine::Read(arguments);
    // The cases without a break cannot fall through, because what they call never returns.
    switch (line.action) {
    case launch::CommandLine::Action::Help:
        Finish(0, launch::HelpText(), stdout);
    case launch::CommandLine::Action::Version:
        Finish(0, launch::VersionText(), stdout);
    case launch::CommandLine::Action::Mistake:
        Refuse(2, line.mistake);
    case launch::CommandLine::Action::Autostart:
        WriteAutostart(line);
    case launch::CommandLine::Action::NoAutostart:
        RemoveAutostart();
    case launch::CommandLine::Action::Run:
        break;
    }
    KeepQtArguments(argc, argv, line.qtArguments);
    switches.clear();
    if (line.window)
        switches.insert("window");
    if (line.primaryOnly)
        switches.insert("primary-only");
    cmdShow = line.show == launch::ShowCommand::Minimized ? wsMinimized
        : line.show == launch::ShowCommand::Maximized     ? wsMaximized
                                                          : wsNormal;
    if (cmdShow == wsMinimized)
        switches.insert("minimized");
    if (cmdShow == wsMaximized)
        switches.insert("maximized");
    const launch::MediaFiles media = launch::MediaFiles::Of(line.names, WorkingFolder());
    for (const std::string& problem : media.problems)
        std::fprintf(stderr, "loopwall: %s\n", problem.c_str());
    // Cleared first, so that a repeated call replaces the list instead of extending it.
    paramFiles.Clear();
    for (const std::string& file : media.files)
        paramFiles.Add(file);
}

const TStrings& ParamFiles()
{
    return paramFiles;
}

bool FindCmdLineSwitch(const AnsiString& name)
{
    // Only window, primary-only, minimized and maximized are ever inserted; other names give
    // false.
    return switches.count(name) != 0;
}

TWindowState CmdShow()
{
    return cmdShow;
}

} // namespace vcl
