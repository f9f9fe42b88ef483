/*
 * Holds a control's bounds, look and caption and pushes them to its Qt widget. Changes of bounds
 * go through ChangeBounds, whose BoundsChange argument decides whether the widget, the anchor
 * rules and the parent's alignment follow. Anchors are worked out from a snapshot of parent and
 * control, not from the previous result, so repeated resizing adds up no errors. Bounds and
 * visibility set before there is a parent are kept, and SetParent applies them.
 */
#include "TControl.h"

#include "Dispatch.h"
#include "PropertyTable.h"
#include "QtBridge.h"
#include "TWinControl.h"

#include <QWidget>

#include <algorithm>

namespace vcl {

TControl::TControl(TComponent* AOwner, QWidget* widget)
    : TComponent(AOwner), m_widget(widget)
{
}

TControl::~TControl()
{
    if (m_parent)
        m_parent->RemoveControl(this);
    delete m_widget;
}

void TControl::SetParent(TWinControl* parent)
{
    if (parent == m_parent)
        return;
    if (m_parent)
        m_parent->RemoveControl(this);
    m_parent = parent;
    if (!parent) {
        // Without a parent the widget would be a window of its own, so it is hidden; m_visible
        // keeps its value for the next parent.
        m_widget->hide();
        m_widget->setParent(nullptr);
        return;
    }
    parent->InsertControl(this);
    m_widget->setParent(parent->Widget());
    ApplyGeometry();
    // Qt hides a widget when its parent changes, so visibility is set again after setParent.
    m_widget->setVisible(m_visible);
    UpdateAnchorRules();
    if (m_align != alNone)
        parent->Realign();
    parent->UpdateTabChain();
}

void TControl::SetBounds(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height)
{
    ChangeBounds(left, top, width, height, BoundsChange::Program);
}

void TControl::ChangeBounds(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height,
                            BoundsChange how)
{
    const bool moved = left != m_left || top != m_top;
    const bool resized = width != m_width || height != m_height;
    m_left = left;
    m_top = top;
    m_width = width;
    m_height = height;
    if ((moved || resized) && how != BoundsChange::Native)
        ApplyGeometry();
    // Runs even when the bounds are the same, because the parent's size may have changed since the
    // last snapshot.
    if (how == BoundsChange::Program)
        UpdateAnchorRules();
    if (resized)
        Resized();
    // Limited to Program, so a change made by alignment does not start another realign.
    if (how == BoundsChange::Program && (moved || resized) && m_parent && m_align != alNone)
        m_parent->Realign();
}

void TControl::ApplyGeometry()
{
    // The widget gets no negative size, though the fields may hold one, for example when anchors
    // shrink the control below 0.
    if (m_parent)
        m_widget->setGeometry(m_left, m_top, std::max(0, m_width), std::max(0, m_height));
}

void TControl::Resized()
{
    if (!Loading() && !Destroying())
        Dispatch(OnResize, this);
}

void TControl::SetAlign(TAlign align)
{
    if (align == m_align)
        return;
    m_align = align;
    if (m_parent)
        m_parent->Realign();
}

void TControl::SetAnchors(TAnchors anchors)
{
    m_anchors = anchors;
    UpdateAnchorRules();
}

void TControl::SetVisible(bool visible)
{
    if (visible == m_visible)
        return;
    m_visible = visible;
    if (m_parent) {
        m_widget->setVisible(visible);
        if (m_align != alNone)
            m_parent->Realign();
    }
}

void TControl::SetColor(TColor color)
{
    m_color = color;
    ColorChanged();
}

void TControl::SetCaption(const AnsiString& caption)
{
    m_caption = caption;
    CaptionChanged();
    UpdateAccessibleName();
}

AnsiString TControl::AccessibleName() const
{
    if (m_caption.empty())
        return m_accessibleName;
    // "&" marks the accelerator key and "&&" stands for a literal ampersand.
    AnsiString name;
    for (std::size_t i = 0; i < m_caption.size(); ++i) {
        // "&Play" gives "Play"; in "A&&B" the first mark is skipped and the second copied, giving
        // "A&B"; a single mark at the very end is dropped.
        if (m_caption[i] == '&' && ++i == m_caption.size())
            break;
        name += m_caption[i];
    }
    return name;
}

void TControl::SetAccessibleName(const AnsiString& name)
{
    m_accessibleName = name;
    UpdateAccessibleName();
}

void TControl::UpdateAccessibleName()
{
    m_widget->setAccessibleName(qt::Text(AccessibleName()));
}

void TControl::Loaded()
{
    TComponent::Loaded();
    // Loading must have ended by now, since UpdateAnchorRules does nothing while Loading() is
    // true.
    UpdateAnchorRules();
}

void TControl::UpdateAnchorRules()
{
    if (!m_parent || Loading())
        return;
    m_anchorBase = {m_parent->ClientWidth(), m_parent->ClientHeight(), m_left, m_top, m_width, m_height};
}

void TControl::ApplyAnchors()
{
    if (m_align != alNone || !m_parent)
        return;
    // Left and top distances hold by themselves, since bounds are relative to the parent.
    if (!m_anchors.Contains(akRight) && !m_anchors.Contains(akBottom))
        return;
    const AnchorBase& base = m_anchorBase;
    const std::int32_t dw = m_parent->ClientWidth() - base.parentWidth;
    const std::int32_t dh = m_parent->ClientHeight() - base.parentHeight;
    std::int32_t left = m_left, top = m_top, width = m_width, height = m_height;
    // Example: the parent grows from 200 to 260, so dw is 60. A control at left 10 with width 100
    // becomes 160 wide with akLeft and akRight, or moves to 70 with akRight alone.
    if (m_anchors.Contains(akRight)) {
        left = base.left;
        width = base.width;
        if (m_anchors.Contains(akLeft))
            width += dw;
        else
            left += dw;
    }
    if (m_anchors.Contains(akBottom)) {
        top = base.top;
        height = base.height;
        if (m_anchors.Contains(akTop))
            height += dh;
        else
            top += dh;
    }
    // Alignment leaves the snapshot alone, so later parent sizes are still measured from the same
    // base.
    ChangeBounds(left, top, width, height, BoundsChange::Alignment);
}

const PropertyTable& TControl::Properties()
{
    // Built once, on the first call. The entries name the setters, so a loaded value takes the
    // same path as one set by the program.
    static const PropertyTable table = [] {
        PropertyTable t("TControl", &TComponent::Properties());
        const NamedValues<TColor> colours = {{"clBackground", clBackground}, {"clWindow", clWindow},
            {"clWindowText", clWindowText}, {"clBtnFace", clBtnFace}, {"clBlack", clBlack}, {"clWhite", clWhite}};
        t.Integer("Left", &TControl::SetLeft)
            .Integer("Top", &TControl::SetTop)
            .Integer("Width", &TControl::SetWidth)
            .Integer("Height", &TControl::SetHeight)
            .Enum("Align", &TControl::SetAlign,
                  NamedValues<TAlign>{{"alNone", alNone}, {"alTop", alTop}, {"alBottom", alBottom},
                      {"alLeft", alLeft}, {"alRight", alRight}, {"alClient", alClient}})
            .Set("Anchors", &TControl::SetAnchors,
                 NamedValues<TAnchorKind>{{"akLeft", akLeft}, {"akTop", akTop}, {"akRight", akRight},
                     {"akBottom", akBottom}})
            .Boolean("Visible", &TControl::SetVisible)
            .Integer("Color", &TControl::SetColor, colours)
            .String("Caption", &TControl::SetCaption)
            .Event("OnResize", &TControl::OnResize);
        return t;
    }();
    return table;
}

} // namespace vcl
