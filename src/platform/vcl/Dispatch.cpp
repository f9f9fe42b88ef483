/*
 * Runs event handlers behind a catch for std::exception, turning what escapes into a log line and
 * an error dialog; without an Application the caption is empty.
 */
#include "Dispatch.h"

#include "Logging.h"
#include "ModalDialogs.h"
#include "QtBridge.h"
#include "TApplication.h"

namespace vcl {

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
    // Compared unsigned, so a trailing UTF-8 byte counts as above '.': "Failed" gains a stop,
    // "Failed!" does not.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > static_cast<unsigned char>('.'))
        return message + ".";
    return message;
}

void ShowException(const std::exception& e)
{
    const AnsiString caption = Application ? Application->Title() : AnsiString();
    const AnsiString text = ErrorDisplayText(e.what());
    qCInfo(lcVcl).noquote() << "error display:" << qt::Text(caption) << "-" << qt::Text(text);
    ApplicationDialogs().ShowError(caption, text);
}

} // namespace vcl
