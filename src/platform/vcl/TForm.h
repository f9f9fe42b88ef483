#pragma once
// Forms: top-level windows built from stored descriptions.

#include "TFont.h"
#include "TWinControl.h"

#include <cstdint>

namespace vcl {

class TFormClass;

/// A top-level window. Width and Height are the outer size of a classic frame around the client area.
class TForm : public TWinControl {
public:
    explicit TForm(TComponent* AOwner);
    ~TForm() override;

    TFormBorderStyle BorderStyle() const { return m_borderStyle; }
    /// Changes the frame; the outer size stays, so the client area changes.
    void SetBorderStyle(TFormBorderStyle style);
    /// Who places the window: the stored Left and Top, or the window system.
    TPosition Position() const { return m_position; }
    void SetPosition(TPosition position);
    /// The font of the form and of every control on it.
    TFont& Font() { return m_font; }

    std::int32_t ClientWidth() const override;
    std::int32_t ClientHeight() const override;

    /// Normal, minimised or maximised; set before the form first shows, it comes up so.
    TWindowState WindowState() const;
    void SetWindowState(TWindowState state);

    void SetVisible(bool visible) override;
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    /// Closes the window as the user's close does; closing the main form ends the application.
    void Close();

    /// Runs once the stored description is loaded.
    TNotifyEvent OnCreate;
    /// Runs once when destruction begins, while every component still exists.
    TNotifyEvent OnDestroy;

    static const PropertyTable& Properties();

protected:
    /// Loads the description named after the form class in upper case, binds fields and handlers,
    /// then runs OnCreate.
    void InitForm(const TFormClass& formClass);
    void BeforeDestruction() override;
    void Loaded() override;
    void ApplyGeometry() override;
    void CaptionChanged() override;
    void ColorChanged() override;

private:
    friend class FormWidget;
    void NativeResized(std::int32_t clientWidth, std::int32_t clientHeight);
    void NativeClosed();
    void ApplyFont();
    void SetOldCreateOrder(bool value) { m_oldCreateOrder = value; }
    void SetPixelsPerInch(std::int32_t value) { m_pixelsPerInch = value; }
    void SetTextHeight(std::int32_t value) { m_textHeight = value; }
    std::int32_t FrameWidth() const;
    std::int32_t FrameHeight() const;

    TFormBorderStyle m_borderStyle = bsSizeable;
    TPosition m_position = poDesigned;
    TFont m_font;
    bool m_oldCreateOrder = false;
    std::int32_t m_pixelsPerInch = 96;
    std::int32_t m_textHeight = 13;
    bool m_destroyHandled = false;
};

} // namespace vcl
