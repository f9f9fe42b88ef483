/*
 * Joins two views of the screens: Qt knows which one a visible window is on, the program's own
 * Wayland connection knows the outputs themselves, and the connector's name is what matches one to
 * the other. PrimaryOutput asks afresh at each call and keeps no result. The logging stands apart
 * and has no say in the choice.
 */
#include "PrimaryOutput.h"

#include "Connection.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVariant>
#include <QWindow>

namespace wayland {

std::string WindowOutputName()
{
    // qGuiApp casts whatever application there is; tests may run a plain core one.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return {};
    for (const QWindow* window : QGuiApplication::topLevelWindows())
        if (window->isVisible() && window->type() != Qt::ToolTip && window->screen())
            return window->screen()->name().toStdString();
    return {};
}

void LogWindowOutputs()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    static constexpr char kWatched[] = "loopwallOutputLogged";
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->type() == Qt::ToolTip || window->property(kWatched).toBool())
            continue;
        // Marks the window as connected, so that a later call logs only windows new since then and
        // no move is logged twice.
        window->setProperty(kWatched, true);
        QObject::connect(window, &QWindow::screenChanged, window, [window](QScreen* screen) {
            if (window->isVisible() && screen)
                qCInfo(lcWayland, "window %s on output %s", qPrintable(window->title()), qPrintable(screen->name()));
        });
    }
}

const Output* PrimaryOutput(const Connection& connection)
{
    const std::string name = WindowOutputName();
    const Output* first = nullptr;
    for (const auto& output : connection.outputs()) {
        if (!output->described)
            continue;
        if (!name.empty() && output->name == name)
            return output.get();
        // The fallback: with A and B described and a name that matches neither, A is returned.
        if (!first)
            first = output.get();
    }
    return first;
}

} // namespace wayland
