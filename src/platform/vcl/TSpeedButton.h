#pragma once
// Speed buttons: small picture buttons that take no focus.

#include "TControl.h"

namespace vcl {

/// A button showing a glyph whose bottom-left pixel colour is transparent; flat until the mouse is
/// over it when Flat is set; never takes the focus.
class TSpeedButton : public TControl {
public:
    explicit TSpeedButton(TComponent* AOwner);

    bool Flat() const { return m_flat; }
    void SetFlat(bool flat);
    /// Loads the glyph from the bitmap resource of that name; raises when there is none.
    void SetGlyph(const AnsiString& resourceName);

    /// Fires on each press.
    TNotifyEvent OnClick;

    static const PropertyTable& Properties();

protected:
    void CaptionChanged() override;

private:
    bool m_flat = false;
};

} // namespace vcl
