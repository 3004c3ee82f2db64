// The X connection breaking (the server ended, a log-out, xkill): the program's settings are
// saved before it ends, where Xlib's own handler would end it at once. From that moment no Xlib
// call is made: the handler runs inside Xlib, on a connection that is gone.
#include <signal.h>

#include <cstdio>
#include <cstdlib>

#include "shell/linux/linux_sound.h"
#include "shell/x11/x11_xlib.h"

namespace hv::x11 {

namespace {

X11Platform* gPlatform = nullptr;

int OnConnectionBroken(Display*) {
    X11State& st = gPlatform->state();
    st.lost = true;
    const bool saved = static_cast<bool>(st.connectionLost);
    if (saved) st.connectionLost();
    st.sound.reset();  // the worker thread ends before the program does
    std::fprintf(stderr, "halvane-x11: the connection to the X server was lost%s\n",
                 saved ? "; the settings were saved" : "");
    // Xlib ends the program if the handler returns; ending here says how.
    std::exit(1);
}

void OnBrokenPipe(int) {
    // A write to a server that has gone fails with EPIPE instead of ending the program: Xlib
    // then reports the broken connection to the handler above. (A handler, unlike an ignored
    // signal, is not passed on to the programs this one starts.)
}

}  // namespace

void WatchConnection(X11Platform& platform) {
    gPlatform = &platform;
    XSetIOErrorHandler(OnConnectionBroken);
    struct sigaction sa{};
    sa.sa_handler = OnBrokenPipe;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGPIPE, &sa, nullptr);
}

}  // namespace hv::x11
