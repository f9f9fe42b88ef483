/*
 * Shows a container as a Qt frame whose border style follows BevelOuter and whose background
 * follows Color through the palette.
 */
#include "TPanel.h"

#include "PropertyTable.h"
#include "QtBridge.h"

#include <QFrame>

namespace vcl {

TPanel::TPanel(TComponent* AOwner)
    : TWinControl(AOwner, new QFrame)
{
    // Without this a child widget leaves its background unpainted, and the colour set in
    // ColorChanged would not show.
    Widget()->setAutoFillBackground(true);
    Widget()->setFocusPolicy(Qt::NoFocus);
    SetBevelOuter(bvRaised);
}

void TPanel::SetBevelOuter(TBevelCut bevel)
{
    m_bevelOuter = bevel;
    // The cast holds because the constructor hands a QFrame to the base class.
    auto* frame = static_cast<QFrame*>(Widget());
    switch (bevel) {
    case bvNone: frame->setFrameStyle(QFrame::NoFrame); break;
    case bvLowered: frame->setFrameStyle(QFrame::Panel | QFrame::Sunken); break;
    case bvRaised: frame->setFrameStyle(QFrame::Panel | QFrame::Raised); break;
    case bvSpace: frame->setFrameStyle(QFrame::Panel | QFrame::Plain); break;
    }
}

void TPanel::ColorChanged()
{
    // Changing a copy of the current palette leaves its other colours as they are.
    QPalette palette = Widget()->palette();
    palette.setColor(QPalette::Window, qt::ToQColor(Color()));
    Widget()->setPalette(palette);
}

const PropertyTable& TPanel::Properties()
{
    static const PropertyTable table = [] {
        PropertyTable t("TPanel", &TWinControl::Properties());
        t.Enum("BevelOuter", &TPanel::SetBevelOuter,
               NamedValues<TBevelCut>{{"bvNone", bvNone}, {"bvLowered", bvLowered}, {"bvRaised", bvRaised},
                   {"bvSpace", bvSpace}});
        return t;
    }();
    return table;
}

} // namespace vcl
