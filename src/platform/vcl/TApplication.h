#pragma once
// The application object: the main form, the message loop and the dialogs it asks the user through.

#include "Dispatch.h"
#include "TForm.h"
#include "WidgetDialogs.h"

#include <exception>
#include <functional>
#include <new>
#include <type_traits>

namespace vcl {

/// Owns the forms it creates; the first becomes the main form, whose close ends Run().
class TApplication : public TComponent {
public:
    /// title is the default caption of error messages (the executable's file name).
    explicit TApplication(AnsiString title);

    /// Prepares the application: the icon from the resource MAINICON.
    void Initialize();

    /// Creates a form of class T owned by the application and stores it in reference, which holds
    /// the form already while it is being built. A failure is reported and ends the application.
    template <class T>
    void CreateForm(T*& reference)
    {
        static_assert(std::is_base_of_v<TForm, T>, "CreateForm makes forms");
        static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
        void* memory = ::operator new(sizeof(T));
        reference = static_cast<T*>(memory);
        try {
            reference = new (memory) T(this);
        } catch (const std::exception& e) {
            reference = nullptr;
            ::operator delete(memory);
            CreationFailed(e);
            return;
        }
        if (!m_mainForm)
            m_mainForm = reference;
    }

    /// Shows the main form (minimised or maximised when the command line asks) and runs the message
    /// loop until the main form is closed.
    void Run();
    /// Runs call from the message loop once the events waiting now are handled (the main form's
    /// showing among them), unless the application has ended by then; an exception that escapes
    /// it goes to the error display.
    void Queue(std::function<void()> call);
    /// Handles the events that are waiting, then returns.
    void ProcessMessages();
    /// Ends the message loop.
    void Terminate();
    bool Terminated() const { return m_terminated; }

    TForm* MainForm() const { return m_mainForm; }
    const AnsiString& Title() const { return m_title; }
    void SetTitle(const AnsiString& title) { m_title = title; }

    /// The modal dialogs the application shows: the error display's and the open dialog's.
    ModalDialogs& Dialogs() const { return *m_dialogs; }
    /// Shows dialogs through dialogs from now on (it must outlive its use here); null gives back
    /// the toolkit's own.
    void SetDialogs(ModalDialogs* dialogs);

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    void CreationFailed(const std::exception& e);

    AnsiString m_title;
    WidgetDialogs m_widgetDialogs;
    ModalDialogs* m_dialogs = &m_widgetDialogs;
    TForm* m_mainForm = nullptr;
    bool m_terminated = false;
};

/// The application object; TPlatform makes it.
extern TApplication* Application;

/// The application object's dialogs; the toolkit's own while there is no application object.
ModalDialogs& ApplicationDialogs();

} // namespace vcl
