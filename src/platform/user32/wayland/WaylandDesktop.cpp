#include "user32/wayland/WaylandDesktop.h"

#include "user32/Logging.h"

#include "wayland/Connection.h"
#include "wayland/DesktopLayer.h"
#include "wayland/PrimaryOutput.h"
#include "wayland/UsableArea.h"

#include <QGuiApplication>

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
    return path.empty();
}

COLORREF WaylandDesktop::backgroundColor()
{
    return m_layer && m_layer->open() && m_layer->color() ? *m_layer->color() : UserColor;
}

bool WaylandDesktop::setBackgroundColor(COLORREF color)
{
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
    // A closed layer is made again where there is an output; one that waits for an output shows
    // the colour once one comes.
    if (!m_layer || !m_layer->open())
        m_layer = wayland::DesktopLayer::Acquire();
    if (!m_layer)
        return false;
    m_layer->setColor(color);
    if (m_layer->open())
        qCInfo(lcDesktop, "desktop colour layer on %s: 0x%08x", m_layer->outputName().c_str(), color);
    else
        qCInfo(lcDesktop, "desktop colour layer: 0x%08x once an output comes", color);
    return true;
}

RECT WaylandDesktop::workArea()
{
    wayland::Connection* connection = wayland::Connection::Shared();
    // While the key colour shows, the output it shows on, where the picture lies too (the main
    // window may have moved on since); else where they would go.
    const wayland::Output* output = nullptr;
    if (connection && m_layer && m_layer->open())
        output = connection->output(m_layer->outputName());
    else if (connection)
        output = wayland::PrimaryOutput(*connection);
    if (!output)
        return m_workArea;
    const std::optional<wayland::AreaSize> free = wayland::UsableArea(*connection, output->name);
    const int width = free ? free->width : output->width;
    const int height = free ? free->height : output->height;
    // Logical pixels to device pixels, as the other desktops report.
    const int scale = std::max(1, output->scale);
    m_workArea = RECT{output->x * scale, output->y * scale, (output->x + width) * scale, (output->y + height) * scale};
    return m_workArea;
}

} // namespace user32
