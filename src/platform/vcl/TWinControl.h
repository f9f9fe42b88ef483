#pragma once
// Window controls: they contain other controls, align them, take part in the tab order and own a
// native window once someone asks for its handle.

#include "TControl.h"

#include <cstdint>
#include <vector>

namespace vcl {

/// A control that contains controls and has a native window on demand.
class TWinControl : public TControl {
public:
    ~TWinControl() override;

    /// The contained controls in insertion order.
    const std::vector<TControl*>& Controls() const { return m_controls; }

    /// The window's token for the media layer, which it describes anew on every call: a visible
    /// control, or a top-level window that was never shown. Its native window is made only when
    /// the media layer asks for it.
    std::uintptr_t Handle();
    /// Whether the window has its token (someone asked for Handle).
    bool HandleAllocated() const;

    /// Position among the siblings when the Tab key moves the focus.
    std::int32_t TabOrder() const { return m_tabOrder; }
    void SetTabOrder(std::int32_t order);
    /// Whether the Tab key stops at this control.
    virtual bool TakesFocus() const { return false; }

    /// Lays the aligned and anchored children out in the client area again.
    void Realign();

    static const PropertyTable& Properties();

protected:
    using TControl::TControl;
    void Resized() override;
    /// Realigns this control and every window control inside it.
    void RealignAll();
    /// Appends the widgets the Tab key visits inside this control, in tab order.
    void CollectTabStops(std::vector<QWidget*>& stops) const;
    /// Chains the focus through the tab stops of the whole window.
    void UpdateTabChain();

private:
    friend class TControl;
    void InsertControl(TControl* control);
    void RemoveControl(TControl* control);

    std::vector<TControl*> m_controls;
    std::int32_t m_tabOrder = -1;
    bool m_aligning = false;
    std::uintptr_t m_handle = 0;
};

} // namespace vcl
