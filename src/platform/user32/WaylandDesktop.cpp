/*
 * Stands in for the desktop on Wayland by showing a plain colour on a layer and leaving the user's
 * own wallpaper untouched. Setting any colour but UserColor acquires or reuses the layer in
 * m_layer, and setting UserColor lets go of it. Reads of the colour come from that same layer. The
 * layer and the work area both go by the output that PrimaryOutputName() picks from the
 * application's windows.
 */
#include "WaylandDesktop.h"

#include "Logging.h"

#include "wayland/Connection.h"
#include "wayland/DesktopLayer.h"
#include "wayland/UsableArea.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

namespace user32 {

namespace {

// qGuiApp casts whatever application there is; tests may run a plain core one.
bool GuiApplication()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

} // namespace

bool WaylandDesktop::Available()
{
    // Tested first, so that the shared Wayland connection is not asked for on another platform or
    // without a GUI application.
    if (!GuiApplication() || !QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return false;
    const wayland::Connection* connection = wayland::Connection::Shared();
    return connection && connection->layerShell();
}

WaylandDesktop::WaylandDesktop() = default;

WaylandDesktop::~WaylandDesktop() = default;

std::optional<std::string> WaylandDesktop::wallpaper()
{
    return std::string();
}

bool WaylandDesktop::setWallpaper(const std::string& path)
{
    // Removing the wallpaper succeeds with nothing to do, as wallpaper() reads empty anyway; a
    // real path is refused.
    return path.empty();
}

COLORREF WaylandDesktop::backgroundColor()
{
    return m_layer && m_layer->open() && m_layer->color() ? *m_layer->color() : UserColor;
}

bool WaylandDesktop::setBackgroundColor(COLORREF color)
{
    // Drops the top byte before comparing: 0x010000ff counts as 0x000000ff.
    color &= 0x00ffffff;
    if (color == UserColor) {
        if (m_layer) {
            // The picture may still hold the layer: the colour goes now, the layer with the last holder.
            if (m_layer.use_count() > 1)
                m_layer->setColor(std::nullopt);
            m_layer.reset();
            qCInfo(lcDesktop, "desktop colour layer removed: the user's wallpaper shows");
        }
        return true;
    }
    // An open layer stays on its output, even if PrimaryOutputName() would now give another.
    if (!m_layer || !m_layer->open())
        m_layer = wayland::DesktopLayer::Acquire(PrimaryOutputName());
    if (!m_layer)
        return false;
    m_layer->setColor(color);
    qCInfo(lcDesktop, "desktop colour layer on %s: 0x%08x", m_layer->outputName().c_str(), color);
    return true;
}

RECT WaylandDesktop::workArea()
{
    wayland::Connection* connection = wayland::Connection::Shared();
    const wayland::Output* output = connection ? connection->output(PrimaryOutputName()) : nullptr;
    if (!output)
        return RECT{0, 0, 0, 0};
    const std::optional<wayland::AreaSize> free = wayland::UsableArea(*connection, output->name);
    const int width = free ? free->width : output->width;
    const int height = free ? free->height : output->height;
    // Logical pixels to device pixels, as the other desktops report.
    const int scale = std::max(1, output->scale);
    // Only the size of the free area is known, so the rectangle starts at the output's corner.
    // With x 1920, width 1280 and scale 2, left is 3840 and right 6400.
    return RECT{output->x * scale, output->y * scale, (output->x + width) * scale, (output->y + height) * scale};
}

std::string PrimaryOutputName()
{
    if (!GuiApplication())
        return {};
    for (const QWindow* window : QGuiApplication::topLevelWindows())
        if (window->isVisible() && window->type() != Qt::ToolTip && window->screen())
            return window->screen()->name().toStdString();
    return {};
}

} // namespace user32
