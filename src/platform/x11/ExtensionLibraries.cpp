// The client libraries of the X extensions the picture and the desktop use (Composite, Damage,
// RandR, and Xext's Shape and Sync) are loaded when first called, not when the program starts:
// linked, they cost every start some 0.3 ms before the main window maps, and none of them is
// needed before a picture plays or the desktop is read. The calls are defined here under the
// libraries' own names and forward to each library once it is loaded. Without a library its
// extension reads as missing, as on a server that lacks it.

#include <X11/Xlib.h>
#include <X11/extensions/Xcomposite.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/Xrandr.h>
#include <X11/extensions/shape.h>
#include <X11/extensions/sync.h>

#include <dlfcn.h>

namespace {

constexpr char CompositeLibrary[] = "libXcomposite.so.1";
constexpr char DamageLibrary[] = "libXdamage.so.1";
constexpr char RandRLibrary[] = "libXrandr.so.2";
constexpr char XextLibrary[] = "libXext.so.6";

// Each library is opened at the first call of one of its functions, once.
template <const char* Name>
void* Library()
{
    static void* const library = dlopen(Name, RTLD_LAZY | RTLD_LOCAL);
    return library;
}

// The library's own definition: a lookup in its handle never finds ours.
template <typename Function>
Function* Real(void* library, const char* name)
{
    return library ? reinterpret_cast<Function*>(dlsym(library, name)) : nullptr;
}

// Without the library a call does nothing and gives fallback (void() for a call that gives nothing).
#define LOOPWALL_X(library, name, fallback, ...)                                                                   \
    static auto* const real = Real<decltype(name)>(Library<library>(), #name);                                     \
    return real ? real(__VA_ARGS__) : fallback

// An extension's presence and version, asked alike in each of its libraries.
#define LOOPWALL_X_QUERIES(library, prefix)                                                                        \
    Bool prefix##QueryExtension(Display* dpy, int* event_base_return, int* error_base_return)                      \
    {                                                                                                              \
        LOOPWALL_X(library, prefix##QueryExtension, False, dpy, event_base_return, error_base_return);             \
    }                                                                                                              \
    Status prefix##QueryVersion(Display* dpy, int* major_version_return, int* minor_version_return)                \
    {                                                                                                              \
        LOOPWALL_X(library, prefix##QueryVersion, 0, dpy, major_version_return, minor_version_return);             \
    }

} // namespace

extern "C" {

LOOPWALL_X_QUERIES(CompositeLibrary, XComposite)

void XCompositeRedirectWindow(Display* dpy, Window window, int update)
{
    LOOPWALL_X(CompositeLibrary, XCompositeRedirectWindow, void(), dpy, window, update);
}

void XCompositeUnredirectWindow(Display* dpy, Window window, int update)
{
    LOOPWALL_X(CompositeLibrary, XCompositeUnredirectWindow, void(), dpy, window, update);
}

Pixmap XCompositeNameWindowPixmap(Display* dpy, Window window)
{
    LOOPWALL_X(CompositeLibrary, XCompositeNameWindowPixmap, 0, dpy, window);
}

LOOPWALL_X_QUERIES(DamageLibrary, XDamage)

Damage XDamageCreate(Display* dpy, Drawable drawable, int level)
{
    LOOPWALL_X(DamageLibrary, XDamageCreate, 0, dpy, drawable, level);
}

void XDamageDestroy(Display* dpy, Damage damage)
{
    LOOPWALL_X(DamageLibrary, XDamageDestroy, void(), dpy, damage);
}

void XDamageSubtract(Display* dpy, Damage damage, XserverRegion repair, XserverRegion parts)
{
    LOOPWALL_X(DamageLibrary, XDamageSubtract, void(), dpy, damage, repair, parts);
}

LOOPWALL_X_QUERIES(RandRLibrary, XRR)

void XRRSelectInput(Display* dpy, Window window, int mask)
{
    LOOPWALL_X(RandRLibrary, XRRSelectInput, void(), dpy, window, mask);
}

XRRMonitorInfo* XRRGetMonitors(Display* dpy, Window window, Bool get_active, int* nmonitors)
{
    if (nmonitors)
        *nmonitors = 0;
    LOOPWALL_X(RandRLibrary, XRRGetMonitors, nullptr, dpy, window, get_active, nmonitors);
}

void XRRFreeMonitors(XRRMonitorInfo* monitors)
{
    LOOPWALL_X(RandRLibrary, XRRFreeMonitors, void(), monitors);
}

Bool XShapeQueryExtension(Display* display, int* event_base, int* error_base)
{
    LOOPWALL_X(XextLibrary, XShapeQueryExtension, False, display, event_base, error_base);
}

void XShapeCombineMask(Display* display, Window dest, int dest_kind, int x_off, int y_off, Pixmap src, int op)
{
    LOOPWALL_X(XextLibrary, XShapeCombineMask, void(), display, dest, dest_kind, x_off, y_off, src, op);
}

void XShapeCombineRectangles(Display* display, Window dest, int dest_kind, int x_off, int y_off,
    XRectangle* rectangles, int n_rects, int op, int ordering)
{
    LOOPWALL_X(XextLibrary, XShapeCombineRectangles, void(), display, dest, dest_kind, x_off, y_off, rectangles, n_rects,
        op, ordering);
}

Status XShapeQueryExtents(Display* display, Window window, Bool* bounding_shaped, int* x_bounding,
    int* y_bounding, unsigned int* w_bounding, unsigned int* h_bounding, Bool* clip_shaped, int* x_clip,
    int* y_clip, unsigned int* w_clip, unsigned int* h_clip)
{
    LOOPWALL_X(XextLibrary, XShapeQueryExtents, 0, display, window, bounding_shaped, x_bounding, y_bounding, w_bounding,
        h_bounding, clip_shaped, x_clip, y_clip, w_clip, h_clip);
}

XRectangle* XShapeGetRectangles(Display* display, Window window, int kind, int* count, int* ordering)
{
    if (count)
        *count = 0;
    LOOPWALL_X(XextLibrary, XShapeGetRectangles, nullptr, display, window, kind, count, ordering);
}

Status XSyncQueryExtension(Display* dpy, int* event_base_return, int* error_base_return)
{
    LOOPWALL_X(XextLibrary, XSyncQueryExtension, False, dpy, event_base_return, error_base_return);
}

Status XSyncInitialize(Display* dpy, int* major_version_return, int* minor_version_return)
{
    LOOPWALL_X(XextLibrary, XSyncInitialize, 0, dpy, major_version_return, minor_version_return);
}

void XSyncIntToValue(XSyncValue* pv, int i)
{
    LOOPWALL_X(XextLibrary, XSyncIntToValue, void(), pv, i);
}

void XSyncIntsToValue(XSyncValue* pv, unsigned int l, int h)
{
    LOOPWALL_X(XextLibrary, XSyncIntsToValue, void(), pv, l, h);
}

XSyncCounter XSyncCreateCounter(Display* dpy, XSyncValue initial_value)
{
    LOOPWALL_X(XextLibrary, XSyncCreateCounter, 0, dpy, initial_value);
}

Status XSyncSetCounter(Display* dpy, XSyncCounter counter, XSyncValue value)
{
    LOOPWALL_X(XextLibrary, XSyncSetCounter, 0, dpy, counter, value);
}

} // extern "C"
