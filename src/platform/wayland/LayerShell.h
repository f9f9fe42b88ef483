#pragma once
// The generated layer-shell client header: it names an argument "namespace", which C++ reserves.

#include <wayland-client.h>

#define namespace namespace_
#include "wayland/wlr-layer-shell-unstable-v1-client-protocol.h"
#undef namespace
