#pragma once
// Conversions at the Qt boundary, for the library's own Qt backends only.

#include "Types.h"

#include <QColor>
#include <QImage>
#include <QString>

#include <string_view>

namespace vcl::qt {

/// UTF-8 bytes as a QString.
inline QString Text(const AnsiString& s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

/// A colour for painting; system colours come from the application's palette.
QColor ToQColor(TColor color);

/// The picture in bytes, read as format ("png", "bmp", "ico" …) only; null when they are not one.
QImage Picture(std::string_view bytes, const char* format);

} // namespace vcl::qt
