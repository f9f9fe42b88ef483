/*
 * Reads a pixel by asking GNOME Shell over D-Bus for a 1x1 screenshot, which the shell writes to a
 * file that is then loaded. The constructor connects and fixes the file's name, each pixel() call
 * reuses that file, and the destructor removes it. Without a connection, pixel() returns false.
 */
#include "GnomeScreen.h"

#include "TestSupport.h"

// GIO before Qt, whose "signals" keyword would rename a field of GIO's.
#include <gio/gio.h>

#include <QImage>

#include <filesystem>

#include <unistd.h>

namespace testsupport {

GnomeScreen::GnomeScreen(const std::string& address)
{
    GError* error = nullptr;
    m_bus = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT
                                          | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (error)
        g_error_free(error);
    // The process id keeps test processes running side by side from sharing a file.
    m_file = (std::filesystem::temp_directory_path() / ("loopwall-shot-" + std::to_string(getpid()) + ".png")).string();
}

GnomeScreen::~GnomeScreen()
{
    if (m_bus)
        g_object_unref(m_bus);
    std::error_code ignored;
    std::filesystem::remove(m_file, ignored);
}

bool GnomeScreen::pixel(int x, int y, Rgb& colour)
{
    if (!m_bus)
        return false;
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        m_bus, "org.gnome.Shell.Screenshot", "/org/gnome/Shell/Screenshot", "org.gnome.Shell.Screenshot",
        "ScreenshotArea", g_variant_new("(iiiibs)", x, y, 1, 1, FALSE, m_file.c_str()), G_VARIANT_TYPE("(bs)"),
        G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &error);
    if (error) {
        g_error_free(error);
        return false;
    }
    gboolean done = FALSE;
    const gchar* written = nullptr;
    // The "&s" format borrows the file name from the reply, so the reply is released only after
    // the image is loaded.
    g_variant_get(reply, "(b&s)", &done, &written);
    const QImage image(QString::fromLocal8Bit(written));
    g_variant_unref(reply);
    if (!done || image.isNull())
        return false;
    const QRgb p = image.pixel(0, 0);
    colour = {qRed(p), qGreen(p), qBlue(p)};
    return true;
}

} // namespace testsupport
