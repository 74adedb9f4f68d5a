// Xlib on SDL's display and window: the clipboard, window and pointer positions,
// the desktop size, the grab and centred pictures. The text-editing control pastes
// and copies through here; the event pump toggles the grab; start-up shows pictures.
#include "shell/oker_x11.h"
#include "shell/oker_signals.h"

#include <SDL/SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <poll.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace vask {

namespace {

constexpr long whole_property = 0x1FFFFFFF;
// How long a paste waits for the owner of the selection to answer.
constexpr Uint32 selection_wait_milliseconds = 1000;

char *clipboard_text = nullptr;
std::atomic<bool> selection_answered{false};

// The current window-manager information, or false when SDL has no X11 window.
bool get_x11_info(SDL_SysWMinfo *info)
{
    SDL_VERSION(&info->version);
    return SDL_GetWMInfo(info) > 0 && info->subsystem == SDL_SYSWM_X11 && info->info.x11.display;
}

struct x11_lock {
    const SDL_SysWMinfo &info;
    explicit x11_lock(const SDL_SysWMinfo &i) : info(i) { info.info.x11.lock_func(); }
    ~x11_lock() { info.info.x11.unlock_func(); }
    x11_lock(const x11_lock &) = delete;
    x11_lock &operator=(const x11_lock &) = delete;
};

void store_clipboard(const char *bytes, size_t length)
{
    char *copy = static_cast<char *>(std::malloc(length + 1));
    if (!copy)
        return;
    std::memcpy(copy, bytes, length);
    copy[length] = 0;
    std::free(clipboard_text);
    clipboard_text = copy;
}

// Errors of the answer's calls on our own connection are expected (a requestor
// may be gone by the time we write to its window) and must not end the program;
// errors of any other connection go to the handler that was there before.
Display *guarded_display = nullptr;
XErrorHandler previous_error_handler = nullptr;

int ignore_guarded_errors(Display *display, XErrorEvent *error)
{
    if (display == guarded_display)
        return 0;
    return previous_error_handler ? previous_error_handler(display, error) : 0;
}

void answer_selection_request(const SDL_SysWMinfo &info, const XSelectionRequestEvent &request)
{
    x11_lock lock(info);
    Display *display = info.info.x11.display;
    guarded_display = display;
    previous_error_handler = XSetErrorHandler(ignore_guarded_errors);

    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = request.display;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.time = request.time;
    reply.xselection.target = None;
    reply.xselection.property = None;

    Atom type = None;
    int format = 0;
    unsigned long items = 0, remaining = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(display, DefaultRootWindow(display), XA_CUT_BUFFER0, 0, whole_property, False,
                           request.target, &type, &format, &items, &remaining, &data) == Success) {
        reply.xselection.target = type;
        // A request without a property comes from a client too old to name one; it is refused.
        if (type == request.target && type != None && request.property != None) {
            if (type == XA_STRING && items > 0 && data[items - 1] == 0)
                --items;
            XChangeProperty(display, request.requestor, request.property, type, format, PropModeReplace, data,
                            int(items));
            reply.xselection.property = request.property;
        }
        if (data)
            XFree(data);
    }
    XSendEvent(display, request.requestor, False, 0, &reply);
    XSync(display, False);

    XSetErrorHandler(previous_error_handler);
    guarded_display = nullptr;
}

// Waits for the answer of a selection owner: the SelectionNotify for our window,
// taken from Xlib's queue here or seen by the event filter on SDL's event thread.
// Other events stay queued for SDL. The lock is let go between looks so that SDL's
// event thread keeps running while the owner takes its time.
void wait_for_selection(const SDL_SysWMinfo &info)
{
    Display *display = info.info.x11.display;
    const Window window = info.info.x11.window;
    const Uint32 start = SDL_GetTicks();
    for (;;) {
        {
            x11_lock lock(info);
            XEvent event;
            if (XCheckTypedWindowEvent(display, window, SelectionNotify, &event))
                return;
        }
        if (selection_answered.load() || SDL_GetTicks() - start >= selection_wait_milliseconds)
            return;
        SDL_Delay(2);
    }
}

} // namespace

int oker_initsdl(Uint32 flags)
{
    // The program's own signal handlers stay in place (oker_signals).
    flags |= SDL_INIT_NOPARACHUTE;
    int result = SDL_Init(flags);
    for (int attempt = 1; result < 0 && attempt < 5 && (flags & SDL_INIT_VIDEO); ++attempt) {
        SDL_Delay(100);
        result = SDL_Init(flags);
    }
    return result;
}

int oker_desktopsize(int *width, int *height)
{
    SDL_SysWMinfo info;
    if (!get_x11_info(&info))
        return 0;
    Display *display = info.info.x11.display;
    const int screen = DefaultScreen(display);
    *width = DisplayWidth(display, screen);
    *height = DisplayHeight(display, screen);
    return 1;
}

int oker_windowsize(int *width, int *height)
{
    SDL_SysWMinfo info;
    if (!get_x11_info(&info))
        return 0;
    x11_lock lock(info);
    Window root;
    int x, y;
    unsigned int w, h, border, depth;
    if (!XGetGeometry(info.info.x11.display, info.info.x11.window, &root, &x, &y, &w, &h, &border, &depth))
        return 0;
    *width = int(w);
    *height = int(h);
    return 1;
}

int oker_windowpos(int *x, int *y)
{
    SDL_SysWMinfo info;
    if (!get_x11_info(&info))
        return 0;
    x11_lock lock(info);
    Display *display = info.info.x11.display;
    XSync(display, False);
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, info.info.x11.window, &attributes))
        return 0;
    Window child;
    if (!XTranslateCoordinates(display, info.info.x11.window, attributes.root, -attributes.border_width,
                               -attributes.border_width, x, y, &child))
        return 0;
    return 1;
}

int oker_pointerpos(int *x, int *y)
{
    SDL_SysWMinfo info;
    if (!get_x11_info(&info))
        return 0;
    x11_lock lock(info);
    Window root, child;
    int window_x, window_y;
    unsigned int buttons;
    // The answer counts when the pointer is on the window's screen.
    return XQueryPointer(info.info.x11.display, info.info.x11.window, &root, &child, x, y, &window_x, &window_y,
                         &buttons)
               ? 1
               : 0;
}

bool oker_waitforinput(Uint32 milliseconds)
{
    SDL_SysWMinfo info;
    if (!get_x11_info(&info))
        return false;
    pollfd waited[2] = {};
    nfds_t count = 0;
    {
        x11_lock lock(info);
        Display *display = info.info.x11.display;
        // What the program asked of the server goes out first; events Xlib already
        // read are answered at once.
        XFlush(display);
        if (XEventsQueued(display, QueuedAlready) > 0)
            return true;
        waited[count++] = {ConnectionNumber(display), POLLIN, 0};
    }
    SDL_Event event;
    if (SDL_PeepEvents(&event, 1, SDL_PEEKEVENT, SDL_ALLEVENTS) > 0)
        return true;
    if (oker_signalfd() >= 0)
        waited[count++] = {oker_signalfd(), POLLIN, 0};
    poll(waited, count, int(milliseconds));
    return true;
}

void oker_togglegrab()
{
    SDL_WM_GrabInput(SDL_WM_GrabInput(SDL_GRAB_QUERY) == SDL_GRAB_OFF ? SDL_GRAB_ON : SDL_GRAB_OFF);
}

int oker_showbmp(const char *file, SDL_Surface *surface)
{
    SDL_RWops *stream = SDL_RWFromFile(file, "rb");
    if (!stream)
        return 0;
    SDL_Surface *picture = SDL_LoadBMP_RW(stream, 1);
    if (!picture)
        return 0;
    SDL_Rect where;
    where.x = Sint16((surface->w - picture->w) / 2);
    where.y = Sint16((surface->h - picture->h) / 2);
    SDL_UpperBlit(picture, nullptr, surface, &where);
    SDL_UpdateRects(surface, 1, &where);
    SDL_FreeSurface(picture);
    return 1;
}

void oker_clipboardinit()
{
    SDL_SysWMinfo info;
    if (!get_x11_info(&info))
        return;
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
    SDL_SetEventFilter(oker_selectionfilter);
}

int oker_selectionfilter(const SDL_Event *event)
{
    if (event->type != SDL_SYSWMEVENT)
        return 1;
    const XEvent &x_event = event->syswm.msg->event.xevent;
    if (x_event.type != SelectionRequest && x_event.type != SelectionNotify)
        return 1;
    SDL_SysWMinfo info;
    if (!get_x11_info(&info))
        return 1;
    if (x_event.type == SelectionRequest)
        answer_selection_request(info, x_event.xselectionrequest);
    else if (x_event.xselection.requestor == info.info.x11.window)
        selection_answered.store(true);
    return 1;
}

void oker_clipboardput(const char *text)
{
    store_clipboard(text, std::strlen(text));
    SDL_SysWMinfo info;
    if (!get_x11_info(&info))
        return;
    x11_lock lock(info);
    Display *display = info.info.x11.display;
    XChangeProperty(display, DefaultRootWindow(display), XA_CUT_BUFFER0, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(text), int(std::strlen(text)));
    if (XGetSelectionOwner(display, XA_PRIMARY) != info.info.x11.window)
        XSetSelectionOwner(display, XA_PRIMARY, info.info.x11.window, CurrentTime);
    XFlush(display);
}

const char *oker_clipboardget()
{
    SDL_SysWMinfo info;
    if (get_x11_info(&info)) {
        Display *display = info.info.x11.display;
        const Window window = info.info.x11.window;
        Window source = DefaultRootWindow(display);
        Atom property = XA_CUT_BUFFER0;
        bool ask_owner;
        {
            x11_lock lock(info);
            const Window owner = XGetSelectionOwner(display, XA_PRIMARY);
            ask_owner = owner != None && owner != window;
            if (ask_owner) {
                source = window;
                property = XInternAtom(display, "SDL_SELECTION", False);
                // What an earlier paste left there must not pass for this answer.
                XDeleteProperty(display, window, property);
                selection_answered.store(false);
                XConvertSelection(display, XA_PRIMARY, XA_STRING, property, window, CurrentTime);
                XFlush(display);
            }
        }
        if (ask_owner)
            wait_for_selection(info);

        x11_lock lock(info);
        Atom type = None;
        int format = 0;
        unsigned long items = 0, remaining = 0;
        unsigned char *data = nullptr;
        if (XGetWindowProperty(display, source, property, 0, whole_property, False, XA_STRING, &type, &format,
                               &items, &remaining, &data) == Success) {
            if (type == XA_STRING && data)
                store_clipboard(reinterpret_cast<const char *>(data), items);
            if (data)
                XFree(data);
        }
    }
    if (!clipboard_text)
        store_clipboard("", 0);
    return clipboard_text ? clipboard_text : "";
}

} // namespace vask
