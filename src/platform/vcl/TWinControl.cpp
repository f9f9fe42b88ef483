/*
 * Arranges the children of a control, chains the Tab key through them and hands out a token for
 * its window. A change of size leads to Realign, which gives the aligned children their strips and
 * then lets the anchored ones follow. Tab order is computed from the root control down, since the
 * focus chain spans the whole window. Layout and tab order are both left alone while a control is
 * loading or being destroyed.
 */
#include "TWinControl.h"

#include "PropertyTable.h"

#include "mci/DisplayWindows.h"

#include <QWidget>

#include <algorithm>

namespace vcl {

TWinControl::~TWinControl()
{
    // Must come first: each child that leaves calls RemoveControl, whose Realign then returns at
    // once. The loop below ends only because Free takes the child out of m_controls.
    MarkDestroying();
    mci::ForgetDisplayWindow(m_handle);
    // Children that another component owns go with their parent, as the widgets would.
    while (!m_controls.empty())
        m_controls.back()->Free();
}

std::uintptr_t TWinControl::Handle()
{
    QWidget* widget = Widget();
    mci::DisplayWindow description;
    description.kind = widget->isWindow() && !widget->isVisible() ? mci::DisplayWindow::Kind::HiddenTopLevel
                                                                  : mci::DisplayWindow::Kind::Control;
    // Runs only when the media layer asks, since winId() creates the native window. It holds the
    // bare widget pointer, so the destructor has to withdraw the description.
    description.x11Window = [widget] {
        widget->setAttribute(Qt::WA_NativeWindow);
        return static_cast<unsigned long>(widget->winId());
    };
    description.widget = widget;
    // Zero means no token yet. Later calls renew the description under the same token, so a number
    // handed out earlier stays valid.
    if (m_handle == 0)
        m_handle = mci::RegisterDisplayWindow(std::move(description));
    else
        mci::DescribeDisplayWindow(m_handle, std::move(description));
    return m_handle;
}

bool TWinControl::HandleAllocated() const
{
    return m_handle != 0;
}

void TWinControl::SetTabOrder(std::int32_t order)
{
    m_tabOrder = order;
    UpdateTabChain();
}

void TWinControl::Realign()
{
    // m_aligning stops a nested pass when a child's new bounds lead back here.
    if (Loading() || Destroying() || m_aligning)
        return;
    m_aligning = true;
    // The four edges bound the space still free. In a 200x100 client area a top control 20 high
    // gets (0, 0, 200, 20), a left one 50 wide then gets (0, 20, 50, 80), and a client one the
    // remaining (50, 20, 150, 80).
    std::int32_t left = 0, top = 0, right = ClientWidth(), bottom = ClientHeight();
    // Strips larger than the client area can push the edges past each other; the size then stays
    // at 0 instead of going negative.
    const auto span = [](std::int32_t from, std::int32_t to) { return std::max(0, to - from); };
    // The order decides who owns the corners: top and bottom strips take the full width, left and
    // right ones only the height between them.
    for (const TAlign align : {alTop, alBottom, alLeft, alRight, alClient}) {
        std::vector<TControl*> list;
        for (TControl* c : m_controls)
            if (c->Visible() && c->Align() == align)
                list.push_back(c);
        // Controls of one alignment keep the order of their places, nearest the edge first.
        std::stable_sort(list.begin(), list.end(), [align](const TControl* a, const TControl* b) {
            switch (align) {
            case alTop: return a->Top() < b->Top();
            // Compares the far edges in descending order, so the control reaching lowest is placed
            // first, against the bottom.
            case alBottom: return a->Top() + a->Height() > b->Top() + b->Height();
            case alLeft: return a->Left() < b->Left();
            case alRight: return a->Left() + a->Width() > b->Left() + b->Width();
            default: return false;
            }
        });
        for (TControl* c : list) {
            switch (align) {
            case alTop:
                c->ChangeBounds(left, top, span(left, right), c->Height(), BoundsChange::Alignment);
                // Reads the height after ChangeBounds, so the next strip starts where this control
                // really ends.
                top += c->Height();
                break;
            case alBottom:
                c->ChangeBounds(left, bottom - c->Height(), span(left, right), c->Height(), BoundsChange::Alignment);
                bottom -= c->Height();
                break;
            case alLeft:
                c->ChangeBounds(left, top, c->Width(), span(top, bottom), BoundsChange::Alignment);
                left += c->Width();
                break;
            case alRight:
                c->ChangeBounds(right - c->Width(), top, c->Width(), span(top, bottom), BoundsChange::Alignment);
                right -= c->Width();
                break;
            default:
                // The free space is not reduced here, so several client controls get the same
                // rectangle.
                c->ChangeBounds(left, top, span(left, right), span(top, bottom), BoundsChange::Alignment);
                break;
            }
        }
    }
    for (TControl* c : m_controls)
        c->ApplyAnchors();
    m_aligning = false;
}

void TWinControl::Resized()
{
    Realign();
    TControl::Resized();
}

void TWinControl::RealignAll()
{
    // Parents go before children, because a child can only divide its own area once its size is
    // settled.
    Realign();
    for (TControl* c : m_controls)
        if (auto* w = dynamic_cast<TWinControl*>(c))
            w->RealignAll();
}

void TWinControl::CollectTabStops(std::vector<QWidget*>& stops) const
{
    std::vector<TWinControl*> children;
    for (TControl* c : m_controls)
        if (auto* w = dynamic_cast<TWinControl*>(c))
            children.push_back(w);
    // Equal tab orders keep insertion order; controls that never got one have -1 and come first.
    std::stable_sort(children.begin(), children.end(),
                     [](const TWinControl* a, const TWinControl* b) { return a->m_tabOrder < b->m_tabOrder; });
    for (TWinControl* w : children) {
        // A hidden control takes everything inside it out of the chain too.
        if (!w->Visible())
            continue;
        if (w->TakesFocus())
            stops.push_back(w->Widget());
        w->CollectTabStops(stops);
    }
}

void TWinControl::UpdateTabChain()
{
    // Climbs to the outermost control, as a change in one container moves its neighbours in the
    // chain as well.
    TWinControl* root = this;
    while (root->Parent())
        root = root->Parent();
    if (root->Loading() || root->Destroying())
        return;
    std::vector<QWidget*> stops;
    root->CollectTabStops(stops);
    // Links each stop to the one before it: A, B, C gives A-B, then B-C. With fewer than two stops
    // there is nothing to link.
    for (std::size_t i = 1; i < stops.size(); ++i)
        QWidget::setTabOrder(stops[i - 1], stops[i]);
}

void TWinControl::InsertControl(TControl* control)
{
    m_controls.push_back(control);
}

void TWinControl::RemoveControl(TControl* control)
{
    // Taken out before Realign, so the remaining controls close the gap it leaves.
    std::erase(m_controls, control);
    control->m_parent = nullptr;
    if (control->Align() != alNone)
        Realign();
}

const PropertyTable& TWinControl::Properties()
{
    static const PropertyTable table = [] {
        PropertyTable t("TWinControl", &TControl::Properties());
        t.Integer("TabOrder", &TWinControl::SetTabOrder);
        return t;
    }();
    return table;
}

} // namespace vcl
