/*
 * Runs event handlers and turns a std::exception escaping one into an error message, shown in a
 * modal box or given to a replacement hook.
 */
#include "Dispatch.h"

#include "Logging.h"
#include "QtBridge.h"
#include "TApplication.h"

#include <QMessageBox>

namespace vcl {

namespace {

std::function<void(const AnsiString&, const AnsiString&)>& Hook()
{
    static std::function<void(const AnsiString&, const AnsiString&)> hook;
    return hook;
}

} // namespace

void Dispatch(const TNotifyEvent& handler, TObject* sender)
{
    if (!handler)
        return;
    try {
        handler(sender);
    } catch (const std::exception& e) {
        ShowException(e);
    }
}

AnsiString ErrorDisplayText(const AnsiString& message)
{
    // Compared as unsigned so that a message ending in a multi-byte UTF-8 character also gets its
    // full stop. "Failed" becomes "Failed.", while "Done!" stays, because '!' sorts below '.'.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > static_cast<unsigned char>('.'))
        return message + ".";
    return message;
}

void ShowException(const std::exception& e)
{
    // An error may be shown while no application object exists; the caption is then empty.
    const AnsiString caption = Application ? Application->Title() : AnsiString();
    const AnsiString text = ErrorDisplayText(e.what());
    qCInfo(lcVcl).noquote() << "error display:" << qt::Text(caption) << "-" << qt::Text(text);
    if (Hook()) {
        Hook()(caption, text);
        return;
    }
    QMessageBox box(QMessageBox::Critical, qt::Text(caption), qt::Text(text), QMessageBox::Ok);
    box.exec();
}

void SetErrorDisplayHook(std::function<void(const AnsiString& caption, const AnsiString& text)> hook)
{
    Hook() = std::move(hook);
}

} // namespace vcl
