// The layer shell's generated client header, whose get_layer_surface names a parameter with a
// C++ keyword.
#pragma once

#define namespace layer_namespace
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#undef namespace
