#pragma once
// Push buttons.

#include "TWinControl.h"

namespace vcl {

/// A push button with a caption; OnClick fires when the user presses it.
class TButton : public TWinControl {
public:
    explicit TButton(TComponent* AOwner);

    bool TakesFocus() const override { return true; }

    /// Fires on each press.
    TNotifyEvent OnClick;

    static const PropertyTable& Properties();

protected:
    void CaptionChanged() override;
};

} // namespace vcl
