// The X11 platform object's own life: the stop-signal pipe made with it, and closing the
// windows, the sound worker and the display when it goes. It lives in the backend library (not
// the program's entry) so the class's key function, and with it its type information, is there
// for every program and test that links the backend.
#include <fcntl.h>
#include <unistd.h>

#include "shell/linux/linux_sound.h"
#include "shell/x11/x11_xlib.h"

namespace hv::x11 {

X11Platform::X11Platform() {
    if (pipe2(st_.signalPipe, O_NONBLOCK | O_CLOEXEC) != 0) st_.signalPipe[0] = st_.signalPipe[1] = -1;
}

X11Platform::~X11Platform() {
    close();
    CloseZoneWatch(st_.zone);
    for (int& fd : st_.signalPipe) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
}

void X11Platform::close() {
    st_.sound.reset();  // stops the worker before anything it might use goes
    if (!st_.dpy || st_.lost) return;
    if (st_.tray.icon) XDestroyWindow(st_.dpy, st_.tray.icon);
    st_.tray.icon = 0;
    for (WindowSlot& w : st_.windows) {
        releaseImage(w);
        if (w.xid) XDestroyWindow(st_.dpy, w.xid);
        w = WindowSlot{};
    }
    if (st_.instanceOwner) XDestroyWindow(st_.dpy, st_.instanceOwner);  // lets the next clock start
    st_.instanceOwner = 0;
    if (st_.gc) XFreeGC(st_.dpy, GcOf(st_));
    st_.gc = nullptr;
    if (st_.argbGc) XFreeGC(st_.dpy, static_cast<GC>(st_.argbGc));
    st_.argbGc = nullptr;
    XCloseDisplay(st_.dpy);
    st_.dpy = nullptr;
}

}  // namespace hv::x11
