#pragma once
// Controls: place and size within a parent, alignment, anchors, visibility, colour and caption.
// Each control has its Qt widget; the control keeps the state and the widget follows it.

#include "TComponent.h"
#include "TNotifyEvent.h"

#include <cstdint>

class QWidget;

namespace vcl {

class TWinControl;

/// A visible element placed in a parent window control.
class TControl : public TComponent {
public:
    ~TControl() override;

    /// The window control that contains this one, or null.
    TWinControl* Parent() const { return m_parent; }
    void SetParent(TWinControl* parent);

    std::int32_t Left() const { return m_left; }
    std::int32_t Top() const { return m_top; }
    std::int32_t Width() const { return m_width; }
    std::int32_t Height() const { return m_height; }
    void SetLeft(std::int32_t v) { SetBounds(v, m_top, m_width, m_height); }
    void SetTop(std::int32_t v) { SetBounds(m_left, v, m_width, m_height); }
    void SetWidth(std::int32_t v) { SetBounds(m_left, m_top, v, m_height); }
    void SetHeight(std::int32_t v) { SetBounds(m_left, m_top, m_width, v); }
    /// Sets place and size in one step; OnResize fires when the size changes.
    void SetBounds(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height);

    /// The size inside the control's border (the whole control unless a class has a border).
    virtual std::int32_t ClientWidth() const { return m_width; }
    virtual std::int32_t ClientHeight() const { return m_height; }
    /// Resizes the control so that the client area gets that size; the other dimension stays.
    void SetClientWidth(std::int32_t v) { SetBounds(m_left, m_top, v + m_width - ClientWidth(), m_height); }
    void SetClientHeight(std::int32_t v) { SetBounds(m_left, m_top, m_width, v + m_height - ClientHeight()); }

    /// Alignment within the parent; the parent realigns on every change of its size.
    TAlign Align() const { return m_align; }
    void SetAlign(TAlign align);
    /// The parent's edges whose distance the control keeps.
    TAnchors Anchors() const { return m_anchors; }
    void SetAnchors(TAnchors anchors);

    bool Visible() const { return m_visible; }
    virtual void SetVisible(bool visible);
    TColor Color() const { return m_color; }
    void SetColor(TColor color);
    const AnsiString& Caption() const { return m_caption; }
    void SetCaption(const AnsiString& caption);
    /// The name assistive tools announce: the caption without its accelerator marks, else the name
    /// given with SetAccessibleName.
    AnsiString AccessibleName() const;
    /// The name announced while the control has no caption (picture buttons, lists, the video area).
    void SetAccessibleName(const AnsiString& name);

    /// Fires after each change of the control's size.
    TNotifyEvent OnResize;

    /// The Qt widget that shows the control.
    QWidget* Widget() const { return m_widget; }

    static const PropertyTable& Properties();

protected:
    /// The control takes ownership of widget.
    TControl(TComponent* AOwner, QWidget* widget);

    enum class BoundsChange { Program, Alignment, Native };
    /// Stores new bounds; Native means the widget reported them, so they are not pushed back.
    void ChangeBounds(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height,
                      BoundsChange how);
    /// Pushes place and size to the widget.
    virtual void ApplyGeometry();
    /// Runs after a change of size: window controls realign their children, then OnResize fires.
    virtual void Resized();
    /// Shows the caption; the base class keeps it only.
    virtual void CaptionChanged() {}
    /// Shows the colour; the base class keeps it only.
    virtual void ColorChanged() {}
    void Loaded() override;

private:
    friend class TWinControl;
    struct AnchorBase {
        std::int32_t parentWidth = 0, parentHeight = 0, left = 0, top = 0, width = 0, height = 0;
    };
    void UpdateAnchorRules();
    void ApplyAnchors();
    void UpdateAccessibleName();

    QWidget* m_widget;
    TWinControl* m_parent = nullptr;
    std::int32_t m_left = 0;
    std::int32_t m_top = 0;
    std::int32_t m_width = 0;
    std::int32_t m_height = 0;
    TAlign m_align = alNone;
    TAnchors m_anchors = {akLeft, akTop};
    AnchorBase m_anchorBase;
    bool m_visible = true;
    TColor m_color = clBtnFace;
    AnsiString m_caption;
    AnsiString m_accessibleName;
};

} // namespace vcl
