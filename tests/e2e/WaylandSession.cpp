/*
 * Drives a program under test on a headless sway by running command-line tools and parsing what
 * they print. Window queries fetch the whole layout tree afresh on each call, flatten it into a
 * list and filter that by pid, so a result is a snapshot that can go stale. WaylandProgram ties a
 * process to a temporary directory holding its log, and finds its main window by polling those
 * queries.
 */
#include "WaylandSession.h"

// Qt before Xlib (Session.h), whose macros clash with Qt's names.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "Session.h"

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sys/wait.h>
#include <unistd.h>

namespace e2e {

namespace {

std::string SwaySocketArg()
{
    const char* socket = testsupport::TestSwaySocket();
    return socket ? socket : "";
}

// Walks depth first, adding a container before its children. A missing child key reads as an empty
// array, which ends the recursion at the leaves.
void Collect(const QJsonObject& node, std::vector<SwayWindow>& windows)
{
    if (node.contains("pid") && node.value("type").toString() != "output") {
        const QJsonObject rect = node.value("rect").toObject();
        windows.push_back(SwayWindow{node.value("pid").toVariant().toLongLong(),
            node.value("name").toString().toStdString(), node.value("shell").toString().toStdString(),
            node.value("focused").toBool(), rect.value("x").toInt(), rect.value("y").toInt(),
            rect.value("width").toInt(), rect.value("height").toInt()});
    }
    for (const char* key : {"nodes", "floating_nodes"})
        for (const QJsonValue child : node.value(key).toArray())
            Collect(child.toObject(), windows);
}

} // namespace

std::vector<SwayWindow> SwayWindows()
{
    std::vector<SwayWindow> windows;
    const std::string tree = testsupport::RunCapture({"swaymsg", "-s", SwaySocketArg(), "-r", "-t", "get_tree"});
    // Output that is not JSON parses to an empty object, so a failed query gives an empty list,
    // the same as no windows.
    Collect(QJsonDocument::fromJson(QByteArray::fromStdString(tree)).object(), windows);
    return windows;
}

std::vector<SwayWindow> SwayWindowsOf(pid_t pid)
{
    std::vector<SwayWindow> mine;
    for (const SwayWindow& w : SwayWindows())
        if (w.pid == pid)
            mine.push_back(w);
    return mine;
}

bool Swaymsg(const std::string& command)
{
    const std::string answer = testsupport::RunCapture({"swaymsg", "-s", SwaySocketArg(), "-r", command});
    return answer.find("\"success\": true") != std::string::npos;
}

bool Wtype(const std::vector<std::string>& args)
{
    // Going through env sets the display for wtype alone. The display name must not be null here,
    // as it is appended to a std::string.
    std::vector<std::string> argv = {"env", std::string("WAYLAND_DISPLAY=") + testsupport::TestWaylandDisplay(), "wtype"};
    argv.insert(argv.end(), args.begin(), args.end());
    return testsupport::Run(argv) == 0;
}

WaylandProgram::WaylandProgram(const std::string& cwd, const std::map<std::string, std::string>& env,
    const std::vector<std::string>& args)
    : m_program(std::make_unique<Program>(args, env, cwd, [logPath = (m_dir / "stderr.log").string()] {
        // Close-on-exec drops this descriptor when the program starts, while the copy on 2 stays
        // open because dup2 does not carry the flag over.
        const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (log >= 0)
            dup2(log, 2);
        unsetenv("DISPLAY");
        unsetenv("QT_QPA_PLATFORM");
        setenv("WAYLAND_DISPLAY", testsupport::TestWaylandDisplay(), 1);
        setenv("QT_LOGGING_RULES", "loopwall.vcl.info=true;loopwall.desktop.info=true;loopwall.media.info=true;"
                                   "loopwall.wayland.info=true", 1);
    }))
{
}

// Defined here because unique_ptr needs the complete Program to delete it, and the header only
// declares it.
WaylandProgram::~WaylandProgram() = default;

pid_t WaylandProgram::pid() const
{
    return m_program->pid();
}

std::optional<int> WaylandProgram::waitExit(std::chrono::milliseconds limit)
{
    return m_program->waitExit(limit);
}

void WaylandProgram::signal(int sig)
{
    m_program->signal(sig);
}

std::string WaylandProgram::log() const
{
    std::ifstream file(m_dir / "stderr.log");
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::optional<SwayWindow> WaylandProgram::waitForMainWindow()
{
    std::optional<SwayWindow> found;
    // The result can go unused: on a timeout found is still empty. A width of zero counts as not
    // yet laid out.
    WaitUntil([&] {
        for (const SwayWindow& w : SwayWindowsOf(pid()))
            if (w.title == "Form1" && w.width > 0)
                found = w;
        return found.has_value();
    });
    return found;
}

} // namespace e2e
