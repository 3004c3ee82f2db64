// Running the clock on a Wayland compositor with the layer shell, for the programs that do
// (halvane-wayland, and halvane in such a session).
#pragma once

#include <string>

#include "shell/linux/linux_options.h"

namespace hv::wl {

// Connects to the compositor, runs the clock and its event loop, and closes down; the exit
// status.
int RunClock(const std::string& program, const lnx::Options& options);

// Whether this session is one for the Wayland program: $WAYLAND_DISPLAY (or wayland-0 in
// $XDG_RUNTIME_DIR) answers and offers the layer shell.
bool SessionOffersLayerShell();

}  // namespace hv::wl
