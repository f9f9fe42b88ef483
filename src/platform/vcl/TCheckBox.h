#pragma once
// Check boxes.

#include "TWinControl.h"

namespace vcl {

/// A check box left of its caption. OnClick fires when the user toggles it and when SetChecked
/// changes the state.
class TCheckBox : public TWinControl {
public:
    explicit TCheckBox(TComponent* AOwner);

    bool Checked() const { return m_state == cbChecked; }
    void SetChecked(bool checked) { SetState(checked ? cbChecked : cbUnchecked); }
    TCheckBoxState State() const { return m_state; }
    void SetState(TCheckBoxState state);
    bool TakesFocus() const override { return true; }

    /// Fires on each toggle; the program may also call it directly.
    TNotifyEvent OnClick;

    static const PropertyTable& Properties();

protected:
    void CaptionChanged() override;

private:
    void UserToggled();

    TCheckBoxState m_state = cbUnchecked;
};

} // namespace vcl
