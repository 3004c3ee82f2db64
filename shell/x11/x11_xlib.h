// Xlib for the backend's source files, included after the program's own headers: Xlib defines
// macros (None, Bool, Status, Success ...) that would otherwise break names in them.
#pragma once

#include "shell/x11/x11_platform.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <X11/extensions/shape.h>

namespace hv::x11 {

inline Visual* VisualOf(X11State& st) { return static_cast<Visual*>(st.visual); }
inline GC GcOf(X11State& st) { return static_cast<GC>(st.gc); }
// The program windows' visual, depth, colormap, pixel layout and drawing context.
inline Visual* WindowVisual(X11State& st) { return static_cast<Visual*>(st.argb ? st.argbVisual : st.visual); }
inline int WindowDepth(const X11State& st) { return st.argb ? 32 : st.depth; }
inline Colormap WindowColormap(const X11State& st) { return st.argb ? st.argbColormap : st.colormap; }
inline const PixelFormat& WindowFormat(const X11State& st) { return st.argb ? st.argbFormat : st.format; }
inline GC WindowGc(X11State& st) { return static_cast<GC>(st.argb ? st.argbGc : st.gc); }

// The pixel length a twips value lands on, nearest with ties to even; far values saturate.
int ToPixels(double twips, double twipsPerPixel);

// Sets a property of 32-bit items (atoms, cardinals, windows).
void SetLongs(Display* d, Window w, Atom property, Atom type, const long* items, int count);
// Sets a UTF-8 text property.
void SetUtf8(Display* d, Window w, Atom property, Atom utf8, const char* text);

}  // namespace hv::x11
