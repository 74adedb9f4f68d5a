// Xlib defines None and Bool as macros: GoogleTest comes first.
#include <gtest/gtest.h>

#include "shell/oker_x11.h"

#include "support/child_process.h"
#include "support/scratch_folder.h"

#include <SDL/SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using namespace vask;

// Without an SDL window every call does nothing, but the clipboard text is kept.
// (First in this file, so that it runs before SDL's video starts in this process.)
TEST(OkerClipboardWithoutX11, KeepsTheTextAndChangesNothingElse)
{
    if (SDL_WasInit(SDL_INIT_VIDEO))
        GTEST_SKIP() << "SDL's video already runs in this process";
    int a = -7, b = -7;
    EXPECT_EQ(oker_desktopsize(&a, &b), 0);
    EXPECT_EQ(oker_windowsize(&a, &b), 0);
    EXPECT_EQ(oker_windowpos(&a, &b), 0);
    EXPECT_EQ(oker_pointerpos(&a, &b), 0);
    EXPECT_EQ(a, -7);
    EXPECT_EQ(b, -7);
    // Whatever an earlier test left, the text put is the text got.
    oker_clipboardput("");
    EXPECT_STREQ(oker_clipboardget(), "");
    oker_clipboardput("kept");
    EXPECT_STREQ(oker_clipboardget(), "kept");
}

namespace {

struct program_output {
    int status;
    std::string out;
};

// Runs another X client with an argument vector and collects its standard output.
program_output run_client(std::vector<std::string> words, const std::string &input = "")
{
    int out_pipe[2], in_pipe[2];
    if (pipe(out_pipe) != 0 || pipe(in_pipe) != 0)
        return {-1, ""};
    const pid_t child = fork();
    if (child == 0) {
        dup2(in_pipe[0], STDIN_FILENO);
        dup2(out_pipe[1], STDOUT_FILENO);
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDERR_FILENO);
        close(out_pipe[0]);
        close(in_pipe[1]);
        std::vector<char *> arguments;
        for (std::string &word : words)
            arguments.push_back(word.data());
        arguments.push_back(nullptr);
        execvp(arguments[0], arguments.data());
        _exit(127);
    }
    close(in_pipe[0]);
    close(out_pipe[1]);
    if (!input.empty() && write(in_pipe[1], input.data(), input.size()) < 0)
        return {-1, ""};
    close(in_pipe[1]);
    std::string text;
    char buffer[256];
    ssize_t n;
    while ((n = read(out_pipe[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, size_t(n));
    close(out_pipe[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
}

// SDL's window and a connection of the test's own, a second X client.
class OkerX11 : public ::testing::Test {
protected:
    static inline SDL_Surface *screen = nullptr;
    static inline Display *other = nullptr;
    static inline Window sdl_window = 0;

    static void SetUpTestSuite()
    {
        if (!std::getenv("DISPLAY"))
            return;
        // X11 only: if the server refuses a moment, SDL would fall back to another driver.
        setenv("SDL_VIDEODRIVER", "x11", 1);
        const int started = oker_initsdl(SDL_INIT_VIDEO | SDL_INIT_EVENTTHREAD);
        unsetenv("SDL_VIDEODRIVER");
        if (started != 0)
            return;
        screen = SDL_SetVideoMode(64, 48, 0, SDL_SWSURFACE);
        oker_clipboardinit();
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (SDL_GetWMInfo(&info) > 0)
            sdl_window = info.info.x11.window;
        // The X server may reset a new connection now and then; ask again.
        for (int attempt = 0; attempt < 5 && !other; ++attempt)
            if (!(other = XOpenDisplay(nullptr)))
                SDL_Delay(100);
    }

    // The suite's SDL (with its event thread and filter) and its second X connection
    // end with it, so the tests after it run in a process without them.
    static void TearDownTestSuite()
    {
        if (other)
            XCloseDisplay(other);
        other = nullptr;
        SDL_SetEventFilter(nullptr);
        SDL_Quit();
        screen = nullptr;
        sdl_window = 0;
    }

    int display_lock = -1;

    // The selection, the cut buffer and the pointer belong to the whole display, and
    // ctest runs tests side by side: one test at a time uses them.
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no X display";
        std::string lock_name = std::string("/tmp/vask-x11-test-") + std::getenv("DISPLAY") + ".lock";
        display_lock = open(lock_name.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0666);
        ASSERT_GE(display_lock, 0);
        ASSERT_EQ(flock(display_lock, LOCK_EX), 0);
        ASSERT_NE(screen, nullptr) << SDL_GetError();
        ASSERT_NE(other, nullptr);
        ASSERT_NE(sdl_window, 0u);
    }

    void TearDown() override
    {
        if (display_lock >= 0)
            close(display_lock);
    }

    static Window selection_owner()
    {
        return XGetSelectionOwner(other, XA_PRIMARY);
    }

    // Asks the owner of PRIMARY for a target, as any other client would: the text,
    // or "<refused>" when the answer names no property.
    static std::string convert_primary(Atom target)
    {
        const Window window = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 1, 1, 0, 0, 0);
        const Atom property = XInternAtom(other, "VASK_TEST", False);
        XConvertSelection(other, XA_PRIMARY, target, property, window, CurrentTime);
        XFlush(other);
        std::string text = "<no answer>";
        for (int tries = 0; tries < 500; ++tries) {
            XEvent event;
            if (XCheckTypedWindowEvent(other, window, SelectionNotify, &event)) {
                text = "<refused>";
                if (event.xselection.property != None) {
                    Atom type;
                    int format;
                    unsigned long items, remaining;
                    unsigned char *data = nullptr;
                    XGetWindowProperty(other, window, property, 0, 1 << 20, True, AnyPropertyType, &type, &format,
                                       &items, &remaining, &data);
                    text.assign(reinterpret_cast<char *>(data), items);
                    XFree(data);
                }
                break;
            }
            SDL_Delay(10);
        }
        XDestroyWindow(other, window);
        XSync(other, False);
        return text;
    }
};

} // namespace

TEST_F(OkerX11, WindowPointerAndDesktopGeometry)
{
    int width = 0, height = 0;
    ASSERT_EQ(oker_desktopsize(&width, &height), 1);
    EXPECT_EQ(width, DisplayWidth(other, DefaultScreen(other)));
    EXPECT_EQ(height, DisplayHeight(other, DefaultScreen(other)));
    ASSERT_EQ(oker_windowsize(&width, &height), 1);
    EXPECT_EQ(width, 64);
    EXPECT_EQ(height, 48);

    int x = 0, y = 0;
    XWarpPointer(other, None, DefaultRootWindow(other), 0, 0, 0, 0, 300, 200);
    XSync(other, False);
    ASSERT_EQ(oker_pointerpos(&x, &y), 1);
    EXPECT_EQ(x, 300);
    EXPECT_EQ(y, 200);

    // With the pointer on the window's corner, both report the same root position.
    XWarpPointer(other, None, sdl_window, 0, 0, 0, 0, 0, 0);
    XSync(other, False);
    int corner_x = -1, corner_y = -1;
    ASSERT_EQ(oker_windowpos(&corner_x, &corner_y), 1);
    ASSERT_EQ(oker_pointerpos(&x, &y), 1);
    EXPECT_EQ(corner_x, x);
    EXPECT_EQ(corner_y, y);
}

TEST_F(OkerX11, TheGrabToggles)
{
    const SDL_GrabMode before = SDL_WM_GrabInput(SDL_GRAB_QUERY);
    oker_togglegrab();
    EXPECT_NE(SDL_WM_GrabInput(SDL_GRAB_QUERY), before);
    oker_togglegrab();
    EXPECT_EQ(SDL_WM_GrabInput(SDL_GRAB_QUERY), before);
}

TEST_F(OkerX11, PicturesAreShownCentred)
{
    scratch_folder folder;
    SDL_Surface *picture = SDL_CreateRGBSurface(SDL_SWSURFACE, 8, 6, 32, 0xFF0000, 0xFF00, 0xFF, 0);
    ASSERT_NE(picture, nullptr);
    SDL_FillRect(picture, nullptr, SDL_MapRGB(picture->format, 255, 0, 0));
    const std::string file = folder / "splash.bmp";
    ASSERT_EQ(SDL_SaveBMP(picture, file.c_str()), 0);
    SDL_FreeSurface(picture);

    SDL_FillRect(screen, nullptr, SDL_MapRGB(screen->format, 0, 0, 0));
    ASSERT_EQ(oker_showbmp(file.c_str(), screen), 1);
    const auto red_at = [](int x, int y) {
        SDL_LockSurface(screen);
        const uint8_t *row = static_cast<const uint8_t *>(screen->pixels) + y * screen->pitch;
        Uint32 pixel = 0;
        std::memcpy(&pixel, row + x * screen->format->BytesPerPixel, screen->format->BytesPerPixel);
        SDL_UnlockSurface(screen);
        Uint8 r, g, b;
        SDL_GetRGB(pixel, screen->format, &r, &g, &b);
        return r == 255 && g == 0 && b == 0;
    };
    // (64 - 8) / 2 = 28 and (48 - 6) / 2 = 21.
    EXPECT_TRUE(red_at(28, 21));
    EXPECT_TRUE(red_at(35, 26));
    EXPECT_FALSE(red_at(27, 21));
    EXPECT_FALSE(red_at(36, 26));
    EXPECT_FALSE(red_at(28, 20));
    EXPECT_FALSE(red_at(28, 27));

    EXPECT_EQ(oker_showbmp((folder / "missing.bmp").c_str(), screen), 0);
}

TEST_F(OkerX11, TextCopiedInTheGameIsPastedInAnotherClient)
{
    oker_clipboardput("copied in the game");
    EXPECT_EQ(selection_owner(), sdl_window);
    // xclip gives up when the X server resets its connection; it is asked again.
    program_output pasted = run_client({"timeout", "10", "xclip", "-o", "-selection", "primary"});
    for (int attempt = 0; attempt < 4 && pasted.status != 0; ++attempt)
        pasted = run_client({"timeout", "10", "xclip", "-o", "-selection", "primary"});
    EXPECT_EQ(pasted.status, 0);
    EXPECT_EQ(pasted.out, "copied in the game");

    // What is served is what CUT_BUFFER0 holds, and only as STRING.
    const char changed[] = "changed by another client";
    XStoreBytes(other, changed, int(std::strlen(changed)));
    XSync(other, False);
    EXPECT_EQ(convert_primary(XA_STRING), changed);
    EXPECT_EQ(convert_primary(XInternAtom(other, "UTF8_STRING", False)), "<refused>");
    EXPECT_EQ(convert_primary(XInternAtom(other, "TARGETS", False)), "<refused>");
}

TEST_F(OkerX11, TextCopiedInAnotherClientIsPastedInTheGame)
{
    // The other client is a connection of this test's own that owns PRIMARY and
    // answers requests for STRING until it loses the selection.
    Display *owner_display = XOpenDisplay(nullptr);
    ASSERT_NE(owner_display, nullptr);
    const Window owner = XCreateSimpleWindow(owner_display, DefaultRootWindow(owner_display), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(owner_display, XA_PRIMARY, owner, CurrentTime);
    XSync(owner_display, False);
    ASSERT_EQ(selection_owner(), owner);
    std::atomic<bool> lost{false};
    std::thread client([&] {
        const char text[] = "copied in another client";
        for (int tries = 0; tries < 6000 && !lost; ++tries) {
            while (XPending(owner_display)) {
                XEvent event;
                XNextEvent(owner_display, &event);
                if (event.type == SelectionClear) {
                    lost = true;
                } else if (event.type == SelectionRequest) {
                    const XSelectionRequestEvent &request = event.xselectionrequest;
                    XEvent reply{};
                    reply.xselection.type = SelectionNotify;
                    reply.xselection.requestor = request.requestor;
                    reply.xselection.selection = request.selection;
                    reply.xselection.target = request.target;
                    reply.xselection.time = request.time;
                    reply.xselection.property = None;
                    if (request.target == XA_STRING && request.property != None) {
                        XChangeProperty(owner_display, request.requestor, request.property, XA_STRING, 8,
                                        PropModeReplace, reinterpret_cast<const unsigned char *>(text),
                                        int(std::strlen(text)));
                        reply.xselection.property = request.property;
                    }
                    XSendEvent(owner_display, request.requestor, False, 0, &reply);
                    XFlush(owner_display);
                }
            }
            SDL_Delay(5);
        }
    });
    // The wait for an answer is bounded at about a second; on a loaded machine the
    // other client may take longer to answer, so a few asks are allowed.
    std::string pasted;
    for (int asks = 0; asks < 10 && pasted != "copied in another client"; ++asks)
        pasted = oker_clipboardget();
    EXPECT_EQ(pasted, "copied in another client");
    oker_clipboardput("taken back");   // the other client ends when it loses the selection
    client.join();
    EXPECT_TRUE(lost);
    XDestroyWindow(owner_display, owner);
    XCloseDisplay(owner_display);
}

TEST_F(OkerX11, WithoutAnOwnerTheCutBufferOrThePreviousTextIsPasted)
{
    oker_clipboardput("previous text");
    XSetSelectionOwner(other, XA_PRIMARY, None, CurrentTime);
    const char cut[] = "from the cut buffer";
    XStoreBytes(other, cut, int(std::strlen(cut)));
    XSync(other, False);
    EXPECT_STREQ(oker_clipboardget(), cut);

    XDeleteProperty(other, DefaultRootWindow(other), XA_CUT_BUFFER0);
    XSync(other, False);
    EXPECT_STREQ(oker_clipboardget(), cut);
}

// An owner that never answers costs a bounded wait, and the events that arrive
// meanwhile still reach SDL.
TEST_F(OkerX11, AnOwnerThatNeverAnswersLeavesThePreviousTextAndOtherEvents)
{
    oker_clipboardput("before the silent owner");
    const Window silent = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(other, XA_PRIMARY, silent, CurrentTime);
    XSync(other, False);
    ASSERT_EQ(selection_owner(), silent);

    SDL_Event event;
    while (SDL_PollEvent(&event)) {
    }
    const Window target = sdl_window;
    std::thread sender([target] {
        Display *display = XOpenDisplay(nullptr);
        SDL_Delay(200);
        XEvent message{};
        message.xclient.type = ClientMessage;
        message.xclient.window = target;
        message.xclient.message_type = XInternAtom(display, "VASK_TEST_MESSAGE", False);
        message.xclient.format = 32;
        XSendEvent(display, target, False, 0, &message);
        XSync(display, False);
        XCloseDisplay(display);
    });
    EXPECT_STREQ(oker_clipboardget(), "before the silent owner");
    sender.join();

    const Atom message_type = XInternAtom(other, "VASK_TEST_MESSAGE", False);
    bool delivered = false;
    for (int tries = 0; tries < 1000 && !delivered; ++tries) {
        SDL_PumpEvents();
        while (SDL_PollEvent(&event)) {
            if (event.type == SDL_SYSWMEVENT && event.syswm.msg->event.xevent.type == ClientMessage &&
                event.syswm.msg->event.xevent.xclient.message_type == message_type)
                delivered = true;
        }
        SDL_Delay(10);
    }
    EXPECT_TRUE(delivered);
    XDestroyWindow(other, silent);
    XSync(other, False);
}
