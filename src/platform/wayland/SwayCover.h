#pragma once
// Sway's own account of its windows, over its IPC socket: which workspace each output shows, the
// fullscreen windows, and where each window and tab bar lies. An output is covered where its
// workspace shows a fullscreen window, or where the windows shown there (tiled side by side,
// floating, tab bars) leave no pixel of the workspace free. The area panels keep for themselves
// counts as theirs: they are drawn over the desktop. A workspace with outer gaps is never covered
// by its tiles.
// Toplevel lists cannot tell this: sway keeps a fullscreen window on a workspace not shown in its
// list as fullscreen on the output, and never calls a tile maximized.

#include "CoverWatch.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

#include <QByteArray>

class QJsonObject;
class QSocketNotifier;

namespace wayland {

/// One connection to sway's IPC socket, told of every change to windows, workspaces and outputs;
/// GUI thread only.
class SwayCover : public CoverWatch {
public:
    /// Connects to socketPath and reads sway's tree once; null when sway cannot be reached, or when
    /// it is not the compositor of connection (another sway, a compositor nested in it).
    static std::unique_ptr<SwayCover> Create(const Connection& connection, const std::string& socketPath);
    ~SwayCover() override;

    std::string coveredBy(const std::string& output) const override;
    const char* source() const override { return "sway's tree"; }

    /// What covers each covered output of the tree (the answer to get_tree): its name, and what covers it.
    static std::map<std::string, std::string> CoveredOutputs(const QJsonObject& tree);

private:
    explicit SwayCover(int fd);

    bool send(std::uint32_t type, const QByteArray& payload = {});
    // Waits up to timeoutMs for the answer to the last get_tree asked; false when none came.
    bool awaitTree(int timeoutMs);
    void readMessages();
    // Takes the messages complete in what was read.
    void takeMessages();
    void handle(std::uint32_t type, const QByteArray& payload);
    void askTree();
    void closeSocket();

    int m_fd;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QByteArray m_in;
    bool m_treeAsked = false;
    bool m_treeAgain = false; // something changed while the tree was on its way
    bool m_treeRead = false;
    std::map<std::string, std::string> m_covered;
    std::set<std::string> m_outputs; // the outputs of the last tree
};

} // namespace wayland
