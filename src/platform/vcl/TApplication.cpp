/*
 * Carries the program from its window icon through the message loop to its end. Run() shows the
 * main form and blocks in Qt's loop, and Queue() posts calls into that loop. Terminate() sets a
 * flag that both check, then asks Qt to quit.
 */
#include "TApplication.h"

#include "CommandLine.h"
#include "QtBridge.h"
#include "Resources.h"

#include <QApplication>
#include <QIcon>
#include <QPixmap>

namespace vcl {

TApplication* Application = nullptr;

TApplication::TApplication(AnsiString title)
    : TComponent(nullptr), m_title(std::move(title))
{
}

void TApplication::Initialize()
{
    if (const auto icon = FindResource("MAINICON")) {
        // A PNG icon is read without an image plugin; an ICO one needs Qt's ICO plugin.
        const bool png = icon->substr(0, 8) == "\x89PNG\r\n\x1a\n";
        const QImage image = qt::Picture(*icon, png ? "png" : "ico");
        if (!image.isNull())
            QApplication::setWindowIcon(QIcon(QPixmap::fromImage(image)));
    }
}

void TApplication::Run()
{
    // quit() does nothing before exec() has started, so after a failed form creation only this
    // flag keeps the loop from running.
    if (m_terminated || !m_mainForm)
        return;
    m_mainForm->SetWindowState(CmdShow());
    m_mainForm->Show();
    QApplication::exec();
}

void TApplication::Queue(std::function<void()> call)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), [call = std::move(call)] {
        // Tested on delivery, not when queued: the application may have ended in between.
        if (!Application || Application->Terminated())
            return;
        // Qt's event loop does not support exceptions thrown through it.
        try {
            call();
        } catch (const std::exception& e) {
            ShowException(e);
        }
    }, Qt::QueuedConnection);
}

void TApplication::ProcessMessages()
{
    QCoreApplication::processEvents();
}

void TApplication::Terminate()
{
    m_terminated = true;
    QCoreApplication::quit();
}

void TApplication::SetDialogs(ModalDialogs* dialogs)
{
    m_dialogs = dialogs ? dialogs : &m_widgetDialogs;
}

void TApplication::Notification(TComponent* component, TOperation operation)
{
    TComponent::Notification(component, operation);
    // Without this, Run() and MainForm() would be left with a dangling pointer.
    if (operation == TOperation::opRemove && component == m_mainForm)
        m_mainForm = nullptr;
}

void TApplication::CreationFailed(const std::exception& e)
{
    ShowException(e);
    Terminate();
}

ModalDialogs& ApplicationDialogs()
{
    if (Application)
        return Application->Dialogs();
    static WidgetDialogs own;
    return own;
}

} // namespace vcl
