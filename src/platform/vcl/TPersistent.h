#pragma once
// Objects whose properties a stored description can set.

#include "TObject.h"

namespace vcl {

/// An object with a property table (components, and sub-objects such as a font).
class TPersistent : public TObject {};

} // namespace vcl
