#pragma once
// Conversions at the Qt boundary, for the library's own Qt backends only.

#include "Types.h"

#include <QColor>
#include <QString>

namespace vcl::qt {

/// UTF-8 bytes as a QString.
inline QString Text(const AnsiString& s)
{
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

/// A colour for painting; system colours come from the application's palette.
QColor ToQColor(TColor color);

} // namespace vcl::qt
