/*
 * Keeps a form's bounds, border, font and visibility in step with one Qt top-level window, in both
 * directions. The form stores the outer size of a classic frame while the widget is given only the
 * client area, so sizes crossing between them lose or gain FrameWidth and FrameHeight. Setters
 * push state to the widget, except that geometry waits until loading is over and is then sent from
 * Loaded. Resizes and closes from the window system come back through FormWidget to NativeResized
 * and NativeClosed, which update the form without driving the widget again.
 */
#include "TForm.h"

#include "DescriptionReader.h"
#include "Dispatch.h"
#include "FormLoader.h"
#include "Logging.h"
#include "PropertyTable.h"
#include "QtBridge.h"
#include "Resources.h"
#include "TApplication.h"
#include "TFormClass.h"

#include <QCloseEvent>
#include <QResizeEvent>
#include <QWidget>

#include <algorithm>

namespace vcl {

/// The form's window: reports size changes and closes that come from the window system.
class FormWidget : public QWidget {
public:
    // Set for the span between the form's constructor and destructor bodies; events outside that
    // span find null and stop at the widget.
    TForm* form = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        if (form)
            form->NativeResized(event->size().width(), event->size().height());
    }

    void closeEvent(QCloseEvent* event) override
    {
        event->accept();
        if (form)
            form->NativeClosed();
    }
};

TForm::TForm(TComponent* AOwner)
    : TWinControl(AOwner, new FormWidget)
{
    static_cast<FormWidget*>(Widget())->form = this;
    SetVisible(false);
    m_font.OnChange = [this] { ApplyFont(); };
}

TForm::~TForm()
{
    // Cuts the way back first, so that an event during the rest of the destruction cannot call
    // into a form that is half gone.
    static_cast<FormWidget*>(Widget())->form = nullptr;
}

void TForm::SetBorderStyle(TFormBorderStyle style)
{
    if (style == m_borderStyle)
        return;
    // Taken before m_borderStyle changes, because the client size is computed from it. With Width
    // 640, going from bsSizeable to bsNone moves the client width from 632 to 640.
    const std::int32_t oldWidth = ClientWidth(), oldHeight = ClientHeight();
    m_borderStyle = style;
    QWidget* w = Widget();
    // Must be read before setWindowFlags, which hides a visible widget; without the later show the
    // form would vanish on a border change.
    const bool shown = w->isVisible();
    w->setWindowFlags(style == bsNone ? Qt::Window | Qt::FramelessWindowHint : Qt::Window);
    ApplyGeometry();
    if (shown)
        w->show();
    // The outer bounds are unchanged, so the new client size has to be announced here.
    if (oldWidth != ClientWidth() || oldHeight != ClientHeight())
        Resized();
}

void TForm::SetPosition(TPosition position)
{
    m_position = position;
}

std::int32_t TForm::FrameWidth() const
{
    switch (m_borderStyle) {
    case bsNone: return 0;
    case bsSingle: return 6;
    case bsSizeable: return 8;
    }
    return 0;
}

std::int32_t TForm::FrameHeight() const
{
    switch (m_borderStyle) {
    case bsNone: return 0;
    case bsSingle: return 32;
    case bsSizeable: return 34;
    }
    return 0;
}

std::int32_t TForm::ClientWidth() const
{
    // Clamped because a form can be narrower than its frame: Width 5 with bsSizeable gives 0, not
    // -3.
    return std::max(0, Width() - FrameWidth());
}

std::int32_t TForm::ClientHeight() const
{
    return std::max(0, Height() - FrameHeight());
}

TWindowState TForm::WindowState() const
{
    const Qt::WindowStates states = Widget()->windowState();
    // Qt can hold both flags at once, so the order decides: a maximised window that is then
    // minimised reports wsMinimized.
    if (states & Qt::WindowMinimized)
        return wsMinimized;
    return states & Qt::WindowMaximized ? wsMaximized : wsNormal;
}

void TForm::SetWindowState(TWindowState state)
{
    // Before the first show this is what the window system is asked for when the window maps
    // (on X11 an iconic start, or the maximised state).
    constexpr Qt::WindowState kStates[] = {Qt::WindowNoState, Qt::WindowMinimized, Qt::WindowMaximized};
    // The state indexes the array, so its entries must stay in the order of TWindowState's values.
    Widget()->setWindowState(kStates[state]);
}

void TForm::SetVisible(bool visible)
{
    TControl::SetVisible(visible);
    Widget()->setVisible(visible);
}

void TForm::Close()
{
    // Goes through closeEvent, so NativeClosed runs just as for a close by the user.
    Widget()->close();
}

void TForm::InitForm(const TFormClass& formClass)
{
    const AnsiString name = formClass.ResourceName();
    const auto text = FindResource(name);
    if (!text)
        throw Exception("Resource " + name + " not found");
    // Loading comes before OnCreate because it binds the handler and the fields that the handler
    // may use.
    FormLoader(*this, formClass, name).Load(ParseDescription(*text, name));
    qCInfo(lcVcl).noquote() << "form" << qt::Text(Name()) << "of class" << qt::Text(formClass.ClassName())
                            << "created, client area" << ClientWidth() << "x" << ClientHeight();
    Dispatch(OnCreate, this);
}

void TForm::BeforeDestruction()
{
    // Marked before hiding, so that NativeResized ignores size events from here on.
    MarkDestroying();
    Hide();
    if (!m_destroyHandled) {
        // Set before the call, so that a handler that leads back here does not run a second time.
        m_destroyHandled = true;
        Dispatch(OnDestroy, this);
    }
    TWinControl::BeforeDestruction();
}

void TForm::Loaded()
{
    // The base runs first; ApplyGeometry returns early while Loading() holds.
    TWinControl::Loaded();
    ApplyFont();
    ApplyGeometry();
    RealignAll();
    UpdateTabChain();
}

void TForm::ApplyGeometry()
{
    if (Loading())
        return;
    QWidget* w = Widget();
    const QSize size(ClientWidth(), ClientHeight());
    if (m_borderStyle == bsSizeable) {
        // A fixed size from an earlier border style leaves equal minimum and maximum sizes behind;
        // they must be lifted or resize would be clamped to them.
        w->setMinimumSize(0, 0);
        w->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        w->resize(size);
    } else {
        w->setFixedSize(size);
    }
    // The window system places forms that leave it the choice; Qt would otherwise pin the place.
    if (m_position == poDesigned)
        w->move(Left(), Top());
}

void TForm::CaptionChanged()
{
    Widget()->setWindowTitle(qt::Text(Caption()));
}

void TForm::ColorChanged()
{
    // Works on a copy of the current palette, so that the text colour set by ApplyFont survives.
    QPalette palette = Widget()->palette();
    palette.setColor(QPalette::Window, qt::ToQColor(Color()));
    Widget()->setPalette(palette);
}

void TForm::ApplyFont()
{
    QFont font(qt::Text(m_font.Name()));
    // Qt needs a pixel size above 0, so height 0 keeps the default size. The sign is dropped: -11
    // and 11 both give 11 pixels.
    if (m_font.Height() != 0)
        font.setPixelSize(std::abs(m_font.Height()));
    font.setBold(m_font.Style().Contains(fsBold));
    font.setItalic(m_font.Style().Contains(fsItalic));
    font.setUnderline(m_font.Style().Contains(fsUnderline));
    font.setStrikeOut(m_font.Style().Contains(fsStrikeOut));
    Widget()->setFont(font);
    QPalette palette = Widget()->palette();
    palette.setColor(QPalette::WindowText, qt::ToQColor(m_font.Color()));
    Widget()->setPalette(palette);
}

void TForm::NativeResized(std::int32_t clientWidth, std::int32_t clientHeight)
{
    // An equal size is usually the echo of ApplyGeometry's own resize, and stopping it here
    // prevents a loop. A new client area of 632 x 446 under bsSizeable becomes outer bounds of 640
    // x 480.
    if (Loading() || Destroying() || (clientWidth == ClientWidth() && clientHeight == ClientHeight()))
        return;
    ChangeBounds(Left(), Top(), clientWidth + FrameWidth(), clientHeight + FrameHeight(), BoundsChange::Native);
}

void TForm::NativeClosed()
{
    // Calls the base version because the widget is already closing; only the form's own flag has
    // to follow.
    TControl::SetVisible(false);
    if (Application && Application->MainForm() == this)
        Application->Terminate();
}

const PropertyTable& TForm::Properties()
{
    // Built on the first call and shared by all forms; names not listed here are left to
    // TWinControl's table.
    static const PropertyTable table = [] {
        PropertyTable t("TForm", &TWinControl::Properties());
        t.Enum("BorderStyle", &TForm::SetBorderStyle,
               NamedValues<TFormBorderStyle>{{"bsNone", bsNone}, {"bsSingle", bsSingle}, {"bsSizeable", bsSizeable}})
            .Enum("Position", &TForm::SetPosition,
                  NamedValues<TPosition>{{"poDesigned", poDesigned}, {"poDefaultPosOnly", poDefaultPosOnly}})
            .Enum("WindowState", &TForm::SetWindowState,
                  NamedValues<TWindowState>{{"wsNormal", wsNormal}, {"wsMinimized", wsMinimized}, {"wsMaximized", wsMaximized}})
            .Integer("ClientWidth", &TForm::SetClientWidth)
            .Integer("ClientHeight", &TForm::SetClientHeight)
            .Boolean("OldCreateOrder", &TForm::SetOldCreateOrder)
            .Integer("PixelsPerInch", &TForm::SetPixelsPerInch)
            .Integer("TextHeight", &TForm::SetTextHeight)
            .Event("OnCreate", &TForm::OnCreate)
            .Event("OnDestroy", &TForm::OnDestroy)
            .Object("Font", &TForm::Font, &TFont::Properties);
        return t;
    }();
    return table;
}

} // namespace vcl
