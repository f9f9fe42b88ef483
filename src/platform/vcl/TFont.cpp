/*
 * Lists the font values that a stored description may set, each through a TFont setter that runs
 * OnChange, so a description with several font values triggers one update per value.
 */
#include "TFont.h"

#include "PropertyTable.h"

namespace vcl {

const PropertyTable& TFont::Properties()
{
    // TFont derives straight from TPersistent, so no base table is passed, unlike in the control
    // classes.
    static const PropertyTable table = [] {
        PropertyTable t("TFont");
        t.String("Name", &TFont::SetName)
            .Integer("Height", &TFont::SetHeight)
            .Integer("Color", &TFont::SetColor, NamedValues<TColor>{{"clWindowText", clWindowText}, {"clBlack", clBlack}})
            .Set("Style", &TFont::SetStyle,
                 NamedValues<TFontStyle>{{"fsBold", fsBold}, {"fsItalic", fsItalic}, {"fsUnderline", fsUnderline},
                     {"fsStrikeOut", fsStrikeOut}})
            .Integer("Charset", &TFont::SetCharset,
                     NamedValues<std::int32_t>{{"ANSI_CHARSET", 0}, {"DEFAULT_CHARSET", 1}, {"SHIFTJIS_CHARSET", 128}});
        return t;
    }();
    return table;
}

} // namespace vcl
