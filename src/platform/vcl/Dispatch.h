#pragma once
// The one point through which the library runs handlers: an exception that escapes a handler goes
// to the application's default error display, and the program goes on.

#include "TNotifyEvent.h"

#include <exception>

namespace vcl {

/// Runs handler with sender when one is assigned; shows an escaping exception's message.
void Dispatch(const TNotifyEvent& handler, TObject* sender);

/// The default error display for e: the application's error dialog, captioned with its title.
void ShowException(const std::exception& e);

/// The text the error display shows: a full stop appended when the last byte sorts above '.'.
AnsiString ErrorDisplayText(const AnsiString& message);

} // namespace vcl
