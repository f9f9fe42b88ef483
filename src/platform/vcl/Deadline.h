#pragma once
// A teardown that may hang in the toolkit, at the very end of the process.

#include <chrono>
#include <functional>

namespace vcl {

/// Runs teardown; when it has not returned within limit, says so on stderr and ends the process
/// with success, as it would have ended.
void WithDeadline(std::chrono::milliseconds limit, const std::function<void()>& teardown);

} // namespace vcl
