/*
 * Keeps the state in m_state beside a Qt check box and changes it along two paths: SetState pushes
 * a program's change into the widget, and UserToggled takes over a user's click. The paths do not
 * cross, as Qt emits clicked only for user action or click(), not for setCheckState.
 */
#include "TCheckBox.h"

#include "Dispatch.h"
#include "PropertyTable.h"
#include "QtBridge.h"

#include <QCheckBox>
#include <QSignalBlocker>

namespace vcl {

namespace {

Qt::CheckState ToQt(TCheckBoxState state)
{
    switch (state) {
    case cbChecked: return Qt::Checked;
    case cbGrayed: return Qt::PartiallyChecked;
    case cbUnchecked: break;
    }
    return Qt::Unchecked;
}

} // namespace

TCheckBox::TCheckBox(TComponent* AOwner)
    : TWinControl(AOwner, new QCheckBox)
{
    auto* box = static_cast<QCheckBox*>(Widget());
    QObject::connect(box, &QCheckBox::clicked, box, [this] { UserToggled(); });
}

void TCheckBox::SetState(TCheckBoxState state)
{
    // Setting the current state again fires no OnClick, so a handler may repeat it without
    // recursing.
    if (state == m_state)
        return;
    m_state = state;
    auto* box = static_cast<QCheckBox*>(Widget());
    const QSignalBlocker block(box);
    box->setTristate(state == cbGrayed);
    box->setCheckState(ToQt(state));
    // A state read from the description is only a starting value, so no handler runs for it.
    if (!Loading())
        Dispatch(OnClick, this);
}

void TCheckBox::UserToggled()
{
    // Stored before the dispatch, so a handler reading State() sees the new value.
    m_state = static_cast<QCheckBox*>(Widget())->isChecked() ? cbChecked : cbUnchecked;
    Dispatch(OnClick, this);
}

void TCheckBox::CaptionChanged()
{
    static_cast<QCheckBox*>(Widget())->setText(qt::Text(Caption()));
}

const PropertyTable& TCheckBox::Properties()
{
    static const PropertyTable table = [] {
        PropertyTable t("TCheckBox", &TWinControl::Properties());
        // Both entries end in SetState, so if a description gives both, the later one wins.
        t.Boolean("Checked", &TCheckBox::SetChecked)
            .Enum("State", &TCheckBox::SetState,
                  NamedValues<TCheckBoxState>{{"cbUnchecked", cbUnchecked}, {"cbChecked", cbChecked},
                      {"cbGrayed", cbGrayed}})
            .Event("OnClick", &TCheckBox::OnClick);
        return t;
    }();
    return table;
}

} // namespace vcl
