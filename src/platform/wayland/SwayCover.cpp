#include "SwayCover.h"

#include "Connection.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegion>
#include <QSocketNotifier>

#include <cerrno>
#include <chrono>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace wayland {

namespace {

// i3's IPC, which sway speaks: "i3-ipc", the payload's length and the message's type (native byte
// order), then the payload. Events have the high bit of their type set.
constexpr char kMagic[] = {'i', '3', '-', 'i', 'p', 'c'};
constexpr std::size_t kHeader = sizeof(kMagic) + 8;
constexpr std::uint32_t kSubscribe = 2;
constexpr std::uint32_t kGetTree = 4;
constexpr std::uint32_t kEvent = 0x80000000u;
constexpr std::uint32_t kWindowEvent = 3;

// How long sway may take to answer at the start before it is taken for absent.
constexpr int kAnswerMs = 2000;

QRect RectOf(const QJsonValue& value)
{
    const QJsonObject rect = value.toObject();
    return {rect["x"].toInt(), rect["y"].toInt(), rect["width"].toInt(), rect["height"].toInt()};
}

QJsonArray Children(const QJsonObject& node)
{
    QJsonArray children = node["nodes"].toArray();
    for (const QJsonValue& floating : node["floating_nodes"].toArray())
        children.append(floating);
    return children;
}

std::string Quoted(const QJsonObject& node)
{
    return "\"" + node["name"].toString().toStdString() + "\"";
}

// What one workspace shows: its fullscreen window, and the region its visible windows and tab bars
// cover.
struct Shown {
    std::string fullscreen;
    QRegion covered;
};

void Collect(const QJsonObject& container, Shown& shown)
{
    const QJsonArray children = Children(container);
    const QString layout = container["layout"].toString();
    // Sway draws the bar of a tabbed or stacked container above its children, which share one place.
    if ((layout == "tabbed" || layout == "stacked") && !children.isEmpty())
        shown.covered += QRegion(RectOf(container["rect"])).subtracted(RectOf(children[0].toObject()["rect"]));
    for (const QJsonValue& value : children) {
        const QJsonObject child = value.toObject();
        if (child["fullscreen_mode"].toInt() == 1 && shown.fullscreen.empty())
            shown.fullscreen = Quoted(child);
        if (Children(child).isEmpty()) {
            if (child["visible"].toBool())
                shown.covered += RectOf(child["rect"]);
        } else {
            Collect(child, shown);
        }
    }
}

// A window fullscreen over every output, anywhere in the tree.
std::string GlobalFullscreen(const QJsonObject& node)
{
    for (const QJsonValue& value : Children(node)) {
        const QJsonObject child = value.toObject();
        if (child["type"].toString() != "workspace" && child["fullscreen_mode"].toInt() == 2)
            return Quoted(child);
        if (std::string found = GlobalFullscreen(child); !found.empty())
            return found;
    }
    return {};
}

bool IsOutput(const QJsonObject& node)
{
    // Sway keeps its scratchpad on an output of its own, named like i3's.
    return node["type"].toString() == "output" && !node["name"].toString().startsWith("__");
}

// A window's new title, mark or urgency moves nothing: no reason to read the whole tree again.
bool CanChangeCover(std::uint32_t type, const QByteArray& payload)
{
    if (type != (kEvent | kWindowEvent))
        return true;
    const QString change = QJsonDocument::fromJson(payload).object()["change"].toString();
    return change != "title" && change != "mark" && change != "urgent";
}

} // namespace

std::map<std::string, std::string> SwayCover::CoveredOutputs(const QJsonObject& tree)
{
    std::map<std::string, std::string> covered;
    const std::string global = GlobalFullscreen(tree);
    for (const QJsonValue& value : tree["nodes"].toArray()) {
        const QJsonObject output = value.toObject();
        if (!IsOutput(output))
            continue;
        const std::string name = output["name"].toString().toStdString();
        if (!global.empty()) {
            covered[name] = "a window fullscreen on every output, " + global;
            continue;
        }
        for (const QJsonValue& workspaceValue : output["nodes"].toArray()) {
            const QJsonObject workspace = workspaceValue.toObject();
            if (workspace["name"] != output["current_workspace"])
                continue;
            Shown shown;
            Collect(workspace, shown);
            const QRect area = RectOf(workspace["rect"]);
            // The tree leaves out the outer gaps, which sway puts on every side, and the panels'
            // room, which lies along the edges of one side or two facing ones.
            const QRect whole = RectOf(output["rect"]);
            const bool gaps = (area.left() > whole.left() || area.right() < whole.right())
                && (area.top() > whole.top() || area.bottom() < whole.bottom());
            if (!shown.fullscreen.empty())
                covered[name] = "a fullscreen window " + shown.fullscreen;
            else if (!gaps && !shown.covered.isEmpty() && QRegion(area).subtracted(shown.covered).isEmpty())
                covered[name] = "windows over all of workspace " + Quoted(workspace);
        }
    }
    return covered;
}

std::unique_ptr<SwayCover> SwayCover::Create(const Connection& connection, const std::string& socketPath)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socketPath.size() >= sizeof(address.sun_path))
        return nullptr;
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return nullptr;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        qCInfo(lcWayland, "sway's socket %s: %s", socketPath.c_str(), std::strerror(errno));
        close(fd);
        return nullptr;
    }
    std::unique_ptr<SwayCover> watch(new SwayCover(fd));
    if (!watch->send(kSubscribe, R"(["window","workspace","output"])") || !watch->send(kGetTree)
        || !watch->awaitTree(kAnswerMs)) {
        qCInfo(lcWayland, "sway's socket %s gave no tree", socketPath.c_str());
        return nullptr;
    }
    // SWAYSOCK outlives a compositor nested in sway, or started from it.
    for (const auto& output : connection.outputs()) {
        if (!watch->m_outputs.contains(output->name)) {
            qCInfo(lcWayland, "sway's socket %s: its sway does not show output %s", socketPath.c_str(),
                output->name.c_str());
            return nullptr;
        }
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    watch->m_notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    QObject::connect(watch->m_notifier.get(), &QSocketNotifier::activated, [self = watch.get()] { self->readMessages(); });
    return watch;
}

SwayCover::SwayCover(int fd)
    : m_fd(fd)
{
}

SwayCover::~SwayCover()
{
    closeSocket();
}

std::string SwayCover::coveredBy(const std::string& output) const
{
    const auto found = m_covered.find(output);
    return found == m_covered.end() ? std::string() : found->second;
}

bool SwayCover::send(std::uint32_t type, const QByteArray& payload)
{
    if (m_fd < 0)
        return false;
    QByteArray message(kMagic, sizeof(kMagic));
    const std::uint32_t length = static_cast<std::uint32_t>(payload.size());
    message.append(reinterpret_cast<const char*>(&length), sizeof(length));
    message.append(reinterpret_cast<const char*>(&type), sizeof(type));
    message.append(payload);
    // Small enough to go out at once; sway reads its socket whenever it is idle.
    qsizetype sent = 0;
    while (sent < message.size()) {
        const ssize_t written = ::send(m_fd, message.constData() + sent, message.size() - sent, MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0 && errno == EAGAIN) {
            pollfd writable = {m_fd, POLLOUT, 0};
            poll(&writable, 1, kAnswerMs);
            continue;
        }
        if (written <= 0) {
            closeSocket();
            return false;
        }
        sent += written;
    }
    if (type == kGetTree)
        m_treeAsked = true;
    return true;
}

bool SwayCover::awaitTree(int timeoutMs)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (m_treeAsked && m_fd >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        pollfd readable = {m_fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&readable, 1, static_cast<int>(left.count())) <= 0)
            return false;
        char buffer[65536];
        const ssize_t got = recv(m_fd, buffer, sizeof(buffer), 0);
        if (got <= 0)
            return false;
        m_in.append(buffer, got);
        takeMessages();
    }
    return m_treeRead;
}

void SwayCover::readMessages()
{
    char buffer[65536];
    for (;;) {
        const ssize_t got = recv(m_fd, buffer, sizeof(buffer), 0);
        if (got > 0) {
            m_in.append(buffer, got);
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && errno == EAGAIN)
            break;
        // Sway has gone: nothing is known to cover anything any more.
        qCInfo(lcWayland, "sway's socket closed");
        closeSocket();
        m_covered.clear();
        changed();
        return;
    }
    takeMessages();
}

void SwayCover::takeMessages()
{
    while (m_in.size() >= static_cast<qsizetype>(kHeader)) {
        std::uint32_t length = 0;
        std::uint32_t type = 0;
        std::memcpy(&length, m_in.constData() + sizeof(kMagic), sizeof(length));
        std::memcpy(&type, m_in.constData() + sizeof(kMagic) + 4, sizeof(type));
        if (m_in.size() < static_cast<qsizetype>(kHeader + length))
            return;
        const QByteArray payload = m_in.mid(kHeader, length);
        m_in.remove(0, static_cast<qsizetype>(kHeader + length));
        handle(type, payload);
    }
}

void SwayCover::handle(std::uint32_t type, const QByteArray& payload)
{
    if (type & kEvent) {
        if (!CanChangeCover(type, payload))
            return;
        askTree();
        return;
    }
    if (type != kGetTree)
        return;
    m_treeAsked = false;
    const QJsonObject tree = QJsonDocument::fromJson(payload).object();
    m_outputs.clear();
    for (const QJsonValue& output : tree["nodes"].toArray())
        if (IsOutput(output.toObject()))
            m_outputs.insert(output.toObject()["name"].toString().toStdString());
    std::map<std::string, std::string> covered = CoveredOutputs(tree);
    m_treeRead = true;
    if (covered != m_covered) {
        for (const auto& [output, by] : covered)
            if (coveredBy(output) != by)
                qCDebug(lcWayland, "output %s covered by %s", output.c_str(), by.c_str());
        m_covered = std::move(covered);
        changed();
    }
    if (m_treeAgain) {
        m_treeAgain = false;
        askTree();
    }
}

void SwayCover::askTree()
{
    // One tree on its way at a time: a burst of events brings one more after it.
    if (m_treeAsked)
        m_treeAgain = true;
    else
        send(kGetTree);
}

void SwayCover::closeSocket()
{
    if (m_fd < 0)
        return;
    m_notifier.reset();
    close(m_fd);
    m_fd = -1;
    m_treeAsked = false;
}

} // namespace wayland
