/*
 * Starts the program as a child process and works it from outside, with Xlib for looking and
 * xdotool and xclip for input. The pid from fork is the key to everything else: the window tree is
 * walked for windows whose _NET_WM_PID matches it, and their geometry turns client coordinates
 * into screen points to click. Since the program and the window manager act in their own time,
 * nearly every step is followed by a polling wait on what can be observed. Typing into a dialog
 * depends on a fixed order: settled window, click, dialog, focus, paste, Return. Windows may
 * vanish between two calls, so X errors are ignored and queries report absence as empty or zero
 * values.
 */
#include "Session.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace e2e {

namespace {

// The file dialog remembers its folder under XDG_STATE_HOME: what the tests start keeps it in the
// build's folder, or the shard's, never in the user's.
[[maybe_unused]] const int kOwnState = setenv("XDG_STATE_HOME", testsupport::StateFolder(LOOPWALL_TEST_STATE), 1);

} // namespace

// Calls pred about every 20 ms, so pred has to bear being run many times. The limit is checked
// only between calls; a slow pred can overrun it.
bool WaitUntil(const std::function<bool()>& pred, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (pred())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // One last look after the deadline: it catches a condition that came true during the final
    // sleep, and gives a limit of zero one check.
    return pred();
}

namespace {

// Windows come and go while the tests walk the tree; a vanished one is no failure.
int IgnoreXError(Display*, XErrorEvent*)
{
    // Xlib's default handler would end the test process. With this one the failed call returns its
    // error status, which the callers check.
    return 0;
}

} // namespace

XSession::XSession()
    : m_display(XOpenDisplay(nullptr))
{
    if (!m_display)
        throw std::runtime_error("no X display");
    // The handler is set for the whole process, not for this connection alone, and stays after the
    // session is gone.
    XSetErrorHandler(IgnoreXError);
}

XSession::~XSession()
{
    // Closing the connection also destroys the windows created through it, such as docks and plain
    // top-level windows not yet destroyed.
    XCloseDisplay(m_display);
}

Window XSession::root() const
{
    return DefaultRootWindow(m_display);
}

namespace {

// A window's property of 32-bit items; empty when it has none.
std::vector<long> Items(Display* d, Window w, const char* name, Atom type)
{
    Atom actual;
    int format;
    unsigned long n, after;
    unsigned char* data = nullptr;
    std::vector<long> items;
    // The length counts 32-bit units, so at most 64 items are read. A property of another type
    // than the one asked for gives no items.
    if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 64, False, type, &actual, &format, &n, &after, &data)
            == Success && data && format == 32) {
        // Xlib hands out items of format 32 as C longs, which take 8 bytes each on 64-bit systems;
        // reading them as 32-bit integers would be wrong there.
        const long* values = reinterpret_cast<long*>(data);
        items.assign(values, values + n);
    }
    if (data)
        XFree(data);
    return items;
}

std::optional<long> PidOf(Display* d, Window w)
{
    const std::vector<long> pid = Items(d, w, "_NET_WM_PID", XA_CARDINAL);
    return pid.size() == 1 ? std::optional<long>(pid.front()) : std::nullopt;
}

// Visits a window before its children, and siblings from the bottom of the stack to the top. If w
// has vanished by the time its children are asked for, only that branch ends.
void Walk(Display* d, Window w, const std::function<void(Window)>& visit)
{
    visit(w);
    Window root, parent, *children = nullptr;
    unsigned int n = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &n))
        return;
    for (unsigned int i = 0; i < n; ++i)
        Walk(d, children[i], visit);
    if (children)
        XFree(children);
}

} // namespace

std::vector<Window> XSession::mappedTreeWindowsOf(pid_t pid)
{
    std::vector<Window> found;
    Walk(m_display, root(), [&](Window w) {
        XWindowAttributes a;
        // IsViewable asks that the window and all its ancestors are mapped, so a window inside an
        // unmapped parent is left out. A window without a pid gives nullopt, which equals no pid.
        if (w != root() && XGetWindowAttributes(m_display, w, &a) && a.map_state == IsViewable
            && PidOf(m_display, w) == pid)
            found.push_back(w);
    });
    return found;
}

std::vector<Window> XSession::windowsOf(pid_t pid)
{
    // Managed top-level windows carry WM_STATE; native child windows carry the pid too, and the
    // picture's own desktop-layer window is no window a user would count.
    const Atom wmState = XInternAtom(m_display, "WM_STATE", False);
    const Atom type = XInternAtom(m_display, "_NET_WM_WINDOW_TYPE", False);
    const Atom desktopType = XInternAtom(m_display, "_NET_WM_WINDOW_TYPE_DESKTOP", False);
    std::vector<Window> found;
    for (Window w : mappedTreeWindowsOf(pid)) {
        Atom actual;
        int format;
        unsigned long n, after;
        unsigned char* data = nullptr;
        bool managed = XGetWindowProperty(m_display, w, wmState, 0, 2, False, AnyPropertyType, &actual, &format,
                           &n, &after, &data) == Success && data;
        if (data)
            XFree(data);
        // The buffer was just freed. Without the reset, a second query that fails before setting
        // the pointer would lead to a second free of the same memory.
        data = nullptr;
        bool desktop = false;
        if (XGetWindowProperty(m_display, w, type, 0, 1, False, XA_ATOM, &actual, &format, &n, &after, &data)
                == Success && data && n == 1)
            desktop = *reinterpret_cast<Atom*>(data) == desktopType;
        if (data)
            XFree(data);
        if (managed && !desktop)
            found.push_back(w);
    }
    return found;
}

std::string XSession::title(Window w)
{
    const Atom utf8 = XInternAtom(m_display, "UTF8_STRING", False);
    const Atom name = XInternAtom(m_display, "_NET_WM_NAME", False);
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char* data = nullptr;
    std::string result;
    // 1024 units of 32 bits allow 4096 bytes of title. A window without a UTF-8 _NET_WM_NAME gives
    // an empty string; the older WM_NAME is not consulted.
    if (XGetWindowProperty(m_display, w, name, 0, 1024, False, utf8, &type, &format, &n, &after, &data) == Success
        && data)
        result.assign(reinterpret_cast<char*>(data), n);
    if (data)
        XFree(data);
    return result;
}

Geometry XSession::clientGeometry(Window w)
{
    XWindowAttributes a;
    Geometry g;
    if (!XGetWindowAttributes(m_display, w, &a))
        return g;
    Window child;
    // The x and y in the attributes are relative to the parent, which under a window manager is
    // usually the frame. Translating the client's own (0, 0) to the root gives screen coordinates:
    // a client at (4, 24) in a frame at (556, 356) comes out as (560, 380).
    XTranslateCoordinates(m_display, w, root(), 0, 0, &g.x, &g.y, &child);
    g.width = a.width;
    g.height = a.height;
    return g;
}

bool XSession::hasFocus(Window w)
{
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(m_display, &focus, &revert);
    if (focus == None || focus == PointerRoot)
        return false;
    // The focus often sits on a child window, so both sides are raised to their top-level window
    // before comparing. The None check keeps two vanished windows from counting as equal.
    const Window top = topLevelOf(w);
    return top != None && topLevelOf(focus) == top;
}

void XSession::requestClose(Window w)
{
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(m_display, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(m_display, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the event goes to the client that created the window. It is a
    // request only: whether the process ends has to be watched with waitExit.
    XSendEvent(m_display, w, False, NoEventMask, &e);
    // The message would otherwise wait in Xlib's output buffer, as waitExit makes no X call that
    // would send it.
    XFlush(m_display);
}

std::vector<long> XSession::property(Window w, const char* name)
{
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char* data = nullptr;
    std::vector<long> items;
    if (XGetWindowProperty(m_display, w, XInternAtom(m_display, name, False), 0, 64, False, AnyPropertyType,
            &type, &format, &n, &after, &data) == Success && data && format == 32) {
        const long* values = reinterpret_cast<long*>(data);
        items.assign(values, values + n);
    }
    if (data)
        XFree(data);
    return items;
}

bool XSession::windowManagerRunning()
{
    const std::vector<long> check = rootProperty("_NET_SUPPORTING_WM_CHECK");
    return check.size() == 1 && property(static_cast<Window>(check[0]), "_NET_SUPPORTING_WM_CHECK") == check;
}

void XSession::setRootColour(unsigned long rgb)
{
    XSetWindowBackground(m_display, root(), rgb);
    // A new background is not painted by itself; clearing the window makes it visible. The value
    // is used as a raw pixel, so 0x336699 is that colour on a visual laid out as red, green, blue.
    XClearWindow(m_display, root());
    XSync(m_display, False);
}

// Creates without mapping, so that makeLeftDock can set its properties before a window manager
// sees the window.
Window XSession::createWindow(int x, int y, int width, int height, unsigned long rgb)
{
    XSetWindowAttributes attrs{};
    attrs.background_pixel = rgb;
    return XCreateWindow(m_display, root(), x, y, static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
        CopyFromParent, InputOutput, CopyFromParent, CWBackPixel, &attrs);
}

Window XSession::makeTopLevel(int x, int y, int width, int height, unsigned long rgb)
{
    const Window window = createWindow(x, y, width, height, rgb);
    XMapWindow(m_display, window);
    XSync(m_display, False);
    return window;
}

Window XSession::makeLeftDock(int width)
{
    const int height = DisplayHeight(m_display, DefaultScreen(m_display));
    const Window dock = createWindow(0, 0, width, height, WhitePixel(m_display, DefaultScreen(m_display)));
    const Atom type = XInternAtom(m_display, "_NET_WM_WINDOW_TYPE", False);
    const Atom dockType = XInternAtom(m_display, "_NET_WM_WINDOW_TYPE_DOCK", False);
    XChangeProperty(m_display, dock, type, XA_ATOM, 32, PropModeReplace,
        reinterpret_cast<const unsigned char*>(&dockType), 1);
    // The first four items are the left, right, top and bottom widths, the next two the start and
    // end of the left strut. A 60 pixel dock on a 768 pixel high screen gives 60, 0, 0, 0, 0, 767.
    // The items must be longs, as format 32 requires.
    long strut[12] = {width, 0, 0, 0, 0, height - 1, 0, 0, 0, 0, 0, 0};
    XChangeProperty(m_display, dock, XInternAtom(m_display, "_NET_WM_STRUT_PARTIAL", False), XA_CARDINAL, 32,
        PropModeReplace, reinterpret_cast<const unsigned char*>(strut), 12);
    // The older property takes just the first four items, for window managers that do not read the
    // partial one.
    XChangeProperty(m_display, dock, XInternAtom(m_display, "_NET_WM_STRUT", False), XA_CARDINAL, 32,
        PropModeReplace, reinterpret_cast<const unsigned char*>(strut), 4);
    // Marks the position as chosen by the user, so that the window manager keeps the dock at (0,
    // 0) instead of placing it.
    XSizeHints hints{};
    hints.flags = USPosition | PPosition;
    XSetWMNormalHints(m_display, dock, &hints);
    XMapWindow(m_display, dock);
    XSync(m_display, False);
    return dock;
}

Window XSession::windowUnderPointer(int x, int y)
{
    XWarpPointer(m_display, None, root(), 0, 0, 0, 0, x, y);
    XSync(m_display, False);
    Window rootReturn, child = None;
    int rx, ry, wx, wy;
    unsigned int mask;
    // The child returned is a direct child of the root, so under a window manager it is the frame
    // and not the client window.
    XQueryPointer(m_display, root(), &rootReturn, &child, &rx, &ry, &wx, &wy, &mask);
    return child;
}

void XSession::move(Window w, int x, int y)
{
    XMoveWindow(m_display, w, x, y);
    XSync(m_display, False);
}

std::vector<Window> XSession::stacking()
{
    Window rootReturn, parent, *children = nullptr;
    unsigned int n = 0;
    std::vector<Window> order;
    if (XQueryTree(m_display, root(), &rootReturn, &parent, &children, &n) && children)
        order.assign(children, children + n);
    if (children)
        XFree(children);
    return order;
}

Window XSession::topLevelOf(Window w)
{
    // Climbs one parent at a time. For a client inside a frame, the first round finds the frame as
    // parent, the second finds the root and returns the frame. The root has no parent, so asking
    // for it ends in None.
    while (w != None) {
        Window rootReturn, parent = None, *children = nullptr;
        unsigned int n = 0;
        if (!XQueryTree(m_display, w, &rootReturn, &parent, &children, &n))
            return None;
        if (children)
            XFree(children);
        if (parent == root())
            return w;
        w = parent;
    }
    return None;
}

Window XSession::windowOfClass(const std::string& name)
{
    Window found = None;
    Walk(m_display, root(), [&](Window w) {
        XClassHint hint{};
        // The walk cannot be stopped early; once a match is found, the remaining windows are
        // visited but no longer queried. Both strings of the hint belong to the caller and are
        // freed here.
        if (found == None && XGetClassHint(m_display, w, &hint)) {
            if (hint.res_name && name == hint.res_name)
                found = w;
            XFree(hint.res_name);
            XFree(hint.res_class);
        }
    });
    return found;
}

std::vector<std::pair<Window, pid_t>> XSession::clientWindowsTitled(const std::string& title)
{
    std::vector<std::pair<Window, pid_t>> found;
    Walk(m_display, root(), [&](Window w) {
        if (w == root() || !wmState(w) || this->title(w) != title)
            return;
        // A managed window with the right title but no _NET_WM_PID is left out, since its owner
        // cannot be told.
        if (const std::optional<long> pid = PidOf(m_display, w))
            found.emplace_back(w, static_cast<pid_t>(*pid));
    });
    return found;
}

std::optional<long> XSession::wmState(Window w)
{
    const std::vector<long> state = Items(m_display, w, "WM_STATE", XInternAtom(m_display, "WM_STATE", False));
    return state.empty() ? std::nullopt : std::optional<long>(state.front());
}

std::vector<std::string> XSession::netWmState(Window w)
{
    std::vector<std::string> names;
    for (const long atom : Items(m_display, w, "_NET_WM_STATE", XA_ATOM)) {
        if (char* name = XGetAtomName(m_display, static_cast<Atom>(atom))) {
            names.emplace_back(name);
            XFree(name);
        }
    }
    return names;
}

Window OtherWindowOf(XSession& x, pid_t pid, Window main, std::chrono::milliseconds limit)
{
    Window other = 0;
    WaitUntil([&] {
        // When several other windows are up, the last one visited is kept, which among siblings is
        // the topmost.
        for (Window w : x.windowsOf(pid))
            if (w != main)
                other = w;
        return other != 0;
    }, limit);
    return other;
}

namespace {

// Where the window manager has put main for good: under load it may still move a window it has
// just mapped, and a click read from the first place would land beside the button.
Geometry SettledGeometry(XSession& x, Window main)
{
    Geometry g = x.clientGeometry(main);
    WaitUntil([&] {
        // A predicate that is never true makes this a plain pause of 200 ms. The place counts as
        // settled when two readings that far apart agree and the window is in NormalState; if that
        // does not happen within ten seconds, the latest reading is returned.
        WaitUntil([] { return false; }, std::chrono::milliseconds(200));
        const Geometry now = x.clientGeometry(main);
        const bool same = now.x == g.x && now.y == g.y && now.width == g.width && now.height == g.height;
        g = now;
        return same && x.wmState(main) == std::optional<long>(NormalState);
    });
    return g;
}

// Keys typed before the window has the focus go elsewhere.
bool Focused(XSession& x, Window window)
{
    if (!WaitUntil([&] { return x.hasFocus(window); }, std::chrono::seconds(20)))
        return false;
    // The window has the focus; its line edit takes it as the dialog's event loop comes round.
    WaitUntil([] { return false; }, std::chrono::milliseconds(300));
    return true;
}

// xdotool types a character the keymap lacks by mapping a spare key to it for a moment, and a busy
// client may read that key after the map has changed again ("フォルダ" came out "フォル/"): the text
// goes through the clipboard in one piece. xclip stays to serve it, away from the test's output,
// which ctest reads to its end.
bool Paste(XSession& x, const std::string& text)
{
    const Atom clipboard = XInternAtom(x.display(), "CLIPBOARD", False);
    // Remembered so that the wait below can tell the new xclip from an earlier one still serving
    // its text; pasting too soon would insert the old text.
    const Window before = XGetSelectionOwner(x.display(), clipboard);
    // The text travels as $1, with "paste" filling $0, so the quotes around file names reach xclip
    // untouched by the shell. printf adds no line end.
    if (testsupport::Run({"sh", "-c", "printf '%s' \"$1\" | xclip -selection clipboard >/dev/null 2>&1", "paste", text}) != 0)
        return false;
    if (!WaitUntil([&] {
            const Window owner = XGetSelectionOwner(x.display(), clipboard);
            return owner != None && owner != before;
        }))
        return false;
    return Xdotool({"key", "ctrl+v"});
}

} // namespace

bool TypeIntoTheDialog(XSession& x, pid_t pid, Window main, int addX, int addY, const std::string& typed)
{
    const Geometry g = SettledGeometry(x, main);
    Xdotool({"mousemove", std::to_string(g.x + addX), std::to_string(g.y + addY), "click", "1"});
    const Window dialog = OtherWindowOf(x, pid, main, std::chrono::seconds(20));
    if (!dialog)
        return false;
    Xdotool({"windowactivate", std::to_string(dialog)});
    if (!Focused(x, dialog))
        return false;
    if (!Paste(x, typed))
        return false;
    Xdotool({"key", "Return"});
    // One window left means that the dialog closed and nothing took its place. This needs main to
    // be the program's only window beforehand; a message box that follows the dialog keeps the
    // count at two and gives false.
    return WaitUntil([&] { return x.windowsOf(pid).size() == 1; }, std::chrono::seconds(20));
}

bool ConfirmTheMessageBox(XSession& x, pid_t pid, Window main)
{
    const Window box = OtherWindowOf(x, pid, main, std::chrono::seconds(20));
    if (!box)
        return false;
    Xdotool({"windowactivate", std::to_string(box)});
    if (!Focused(x, box))
        return false;
    Xdotool({"key", "Return"});
    return WaitUntil([&] { return x.windowsOf(pid).size() == 1; }, std::chrono::seconds(20));
}

std::unique_ptr<testsupport::TempDir> RedAndGreenClips()
{
    auto media = std::make_unique<testsupport::TempDir>();
    // As named colours go, lime is full green (0, 255, 0), while green is only about half as
    // bright.
    testsupport::MakeClip(*media / "red.mp4", {.colour = "red", .seconds = 1.0});
    testsupport::MakeClip(*media / "green.mp4", {.colour = "lime", .seconds = 1.0});
    return media;
}

bool Xdotool(const std::vector<std::string>& args)
{
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    return testsupport::Run(argv) == 0;
}

void AddFiles(XSession& x, const Program& program, Window main, const std::string& typed, int scale)
{
    // The button's place grows with the layout: scale 1 clicks (77, 242), scale 2 clicks (154,
    // 484).
    ASSERT_TRUE(TypeIntoTheDialog(x, program.pid(), main, 77 * scale, 242 * scale, typed)) << "no dialog, or it stayed";
}

Program::Program(const std::map<std::string, std::string>& env, const std::string& cwd)
    : Program(env, cwd, {})
{
}

Program::Program(const std::map<std::string, std::string>& env, const std::string& cwd, const std::function<void()>& prepare)
    : Program(std::vector<std::string>{}, env, cwd, prepare)
{
}

Program::Program(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
    const std::string& cwd, const std::function<void()>& prepare)
{
    // Built before the fork, so the child only has to use it. The entries point into args, and
    // execv needs the closing null pointer.
    std::vector<char*> argv{const_cast<char*>("loopwall")};
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    m_pid = fork();
    if (m_pid == 0) {
        // The directory changes before execv, so a relative executable path would be looked up
        // from cwd. Exit status 126 tells a failed chdir from 127, a failed execv. _exit keeps the
        // child from running the test process's exit handlers and flushing its copied buffers.
        if (!cwd.empty() && chdir(cwd.c_str()) != 0)
            _exit(126);
        if (prepare)
            prepare();
        for (const auto& [k, v] : env)
            setenv(k.c_str(), v.c_str(), 1);
        execv(LOOPWALL_EXECUTABLE, argv.data());
        _exit(127);
    }
}

Program::~Program()
{
    // Once reaped, the pid may belong to another process, so it must not be signalled again. The
    // check for a positive value keeps the -1 of a failed fork away from kill, which would take it
    // as every process it may signal.
    if (!m_reaped && m_pid > 0) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
}

std::optional<int> Program::waitExit(std::chrono::milliseconds limit)
{
    std::optional<int> result;
    WaitUntil([&] {
        int status = 0;
        // WNOHANG lets the poll go on while the child runs. The call that succeeds also reaps the
        // child, so a later waitExit finds nothing and returns nullopt after its limit.
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_reaped = true;
            // A death by signal is reported as a shell does: SIGKILL gives 128 + 9 = 137, which no
            // test mistakes for the exit status 0.
            result = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return true;
        }
        return false;
    }, limit);
    return result;
}

void Program::signal(int sig)
{
    // Meant for a process not yet reaped; after waitExit has returned a status, the pid is no
    // longer this program's.
    kill(m_pid, sig);
}

} // namespace e2e
