#include "QtBridge.h"

#include <QBuffer>
#include <QByteArray>
#include <QGuiApplication>
#include <QImageReader>
#include <QPalette>

namespace vcl::qt {

QColor ToQColor(TColor color)
{
    const auto value = static_cast<std::uint32_t>(color);
    // Red sits in the lowest byte: 0x00FF8000 gives red 0, green 128, blue 255.
    if ((value & 0x80000000u) == 0)
        return QColor(static_cast<int>(value & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                      static_cast<int>((value >> 16) & 0xFF));
    const QPalette palette = QGuiApplication::palette();
    switch (value & 0xFF) {
    case 5: // window
        return palette.color(QPalette::Base);
    case 8: // window text
        return palette.color(QPalette::WindowText);
    default: // button face and everything else: the ordinary background
        return palette.color(QPalette::Window);
    }
}

QImage Picture(std::string_view bytes, const char* format)
{
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    // A reader that guesses loads every image plugin to ask each one first (some 0.5 ms at the start,
    // before the main window shows); Qt reads PNG and BMP itself.
    reader.setAutoDetectImageFormat(false);
    return reader.read();
}

} // namespace vcl::qt
