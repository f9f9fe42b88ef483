#pragma once
// Panels: plain containers painted in their colour.

#include "TWinControl.h"

namespace vcl {

/// A container painted in its Color; with BevelOuter bvNone it has no border.
class TPanel : public TWinControl {
public:
    explicit TPanel(TComponent* AOwner);

    TBevelCut BevelOuter() const { return m_bevelOuter; }
    void SetBevelOuter(TBevelCut bevel);

    static const PropertyTable& Properties();

protected:
    void ColorChanged() override;

private:
    TBevelCut m_bevelOuter = bvRaised;
};

} // namespace vcl
