/*
 * Backs the button with a QPushButton, passing captions to it and its clicks to OnClick.
 */
#include "TButton.h"

#include "Dispatch.h"
#include "PropertyTable.h"
#include "QtBridge.h"

#include <QPushButton>

namespace vcl {

TButton::TButton(TComponent* AOwner)
    : TWinControl(AOwner, new QPushButton)
{
    auto* button = static_cast<QPushButton*>(Widget());
    button->setAutoDefault(false);
    // With the button as context, Qt drops the connection when the widget is destroyed.
    QObject::connect(button, &QPushButton::clicked, button, [this] { Dispatch(OnClick, this); });
}

void TButton::CaptionChanged()
{
    static_cast<QPushButton*>(Widget())->setText(qt::Text(Caption()));
}

const PropertyTable& TButton::Properties()
{
    // Built once, on the first call; later calls share it.
    static const PropertyTable table = [] {
        PropertyTable t("TButton", &TWinControl::Properties());
        t.Event("OnClick", &TButton::OnClick);
        return t;
    }();
    return table;
}

} // namespace vcl
