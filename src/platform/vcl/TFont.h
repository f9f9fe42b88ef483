#pragma once
// A form's font as stored descriptions give it.

#include "TPersistent.h"
#include "Types.h"

#include <cstdint>
#include <functional>

namespace vcl {

class PropertyTable;

/// Family, height in pixels (negative: character height), colour, style and character set.
class TFont : public TPersistent {
public:
    const AnsiString& Name() const { return m_name; }
    void SetName(const AnsiString& name) { m_name = name; Changed(); }
    std::int32_t Height() const { return m_height; }
    void SetHeight(std::int32_t height) { m_height = height; Changed(); }
    TColor Color() const { return m_color; }
    void SetColor(TColor color) { m_color = color; Changed(); }
    TFontStyles Style() const { return m_style; }
    void SetStyle(TFontStyles style) { m_style = style; Changed(); }
    std::int32_t Charset() const { return m_charset; }
    void SetCharset(std::int32_t charset) { m_charset = charset; Changed(); }

    /// Runs after every change, so that the owner can show the new font.
    std::function<void()> OnChange;

    static const PropertyTable& Properties();

private:
    void Changed()
    {
        if (OnChange)
            OnChange();
    }

    AnsiString m_name = "MS Sans Serif";
    std::int32_t m_height = -11;
    TColor m_color = clWindowText;
    TFontStyles m_style;
    std::int32_t m_charset = 1;
};

} // namespace vcl
