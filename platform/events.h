// What a backend tells the program. The program implements it; a backend calls nothing else
// of the program. Mouse positions are pixels of the window's visible surface.
#pragma once

#include "platform/platform.h"

namespace hv {

class PlatformEvents {
public:
    virtual ~PlatformEvents() = default;

    virtual void onTimer(TimerId t) = 0;
    // A button went down, the pointer moved (with the set of MouseButton bits held), a button
    // came up, on the clock or the panel surface. A release is reported to the window its
    // press went to, wherever the pointer is.
    virtual void onPress(WindowId w, MouseButton button, double x, double y) = 0;
    virtual void onMove(WindowId w, unsigned buttons, double x, double y) = 0;
    virtual void onRelease(WindowId w, MouseButton button, double x, double y) = 0;
    // A button went down on the tray icon.
    virtual void onTrayButton(MouseButton button) = 0;
    // The system (or the window manager) asks the clock window to close.
    virtual void onCloseRequest() = 0;
    // The system asks the panel to close (the panel's own close box or key).
    virtual void onPanelCloseRequest() = 0;
    // The panel became the active window.
    virtual void onPanelActivated() = 0;
};

}  // namespace hv
