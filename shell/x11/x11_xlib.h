// Xlib for the backend's source files, included after the program's own headers: Xlib defines
// macros (None, Bool, Status, Success ...) that would otherwise break names in them.
#pragma once

#include "shell/x11/x11_platform.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

namespace hv::x11 {

inline Display* Dpy(X11State& st) { return st.dpy; }
inline Visual* VisualOf(X11State& st) { return static_cast<Visual*>(st.visual); }
inline GC GcOf(X11State& st) { return static_cast<GC>(st.gc); }

// The pixel length a twips value lands on, nearest with ties to even; far values saturate.
int ToPixels(double twips, double twipsPerPixel);

// Sets a property of 32-bit items (atoms, cardinals, windows).
void SetLongs(Display* d, Window w, Atom property, Atom type, const long* items, int count);
// Sets a UTF-8 text property.
void SetUtf8(Display* d, Window w, Atom property, Atom utf8, const char* text);

}  // namespace hv::x11
