// Running the clock on X11, for the programs that do (halvane-x11, and halvane outside a
// Wayland session that offers the layer shell).
#pragma once

#include <string>

#include "shell/linux/linux_options.h"

namespace hv::x11 {

// Connects to the display, runs the clock and its event loop, and closes down; the exit status.
int RunClock(const std::string& program, const lnx::Options& options);

}  // namespace hv::x11
