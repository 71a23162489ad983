// Window services on windows that may belong to another client or may not
// exist at all: looking up, asking, re-parenting, stacking. None of them may
// print an X error or end the program.
#include "tests/x11/platform_fixture.h"

#include <X11/Xatom.h>

namespace platformtest {
namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

// Asks the server through the given connection for w's parent. parent starts at 0, so a failed
// query returns 0. The children list is freed because only the parent is wanted.
Window ParentOf(::Display* d, Window w) {
    Window root, parent = 0, *children = nullptr;
    unsigned count = 0;
    XQueryTree(d, w, &root, &parent, &children, &count);
    if (children) XFree(children);
    return parent;
}

// Adds nothing to LayerTest; it only names the suite so these tests share its setup.
class Windows : public LayerTest {};

// The cases cover the exact title, other letter case, and a title found only in _NET_WM_NAME. The
// last three are near misses that must give 0: one letter short, one trailing space, and a title
// nobody has. So a match is the whole title, not a prefix or a trimmed title. hidden is never
// mapped, so mapping does not matter.
TEST_F(Windows, FindWindowFindsAnotherClientsTopLevelWindowByTitleInAnyCaseMappedOrNot) {
    Window hidden = Foreign("Velmora Ekran Koruyucusu");
    Window shown = Foreign("Shown Window");
    XMapWindow(Other(), shown);
    // A title only in _NET_WM_NAME, in UTF-8.
    Window utf8 = Foreign(nullptr);
    // sizeof counts the terminating NUL, so "sizeof önizleme - 1" stores only the title's bytes in
    // the UTF-8 property.
    const char önizleme[] = "Önizleme Penceresi";
    XChangeProperty(Other(), utf8, XInternAtom(Other(), "_NET_WM_NAME", False),
                    XInternAtom(Other(), "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(önizleme), sizeof önizleme - 1);
    // Syncs the other connection so the windows and properties exist on the server before
    // FindWindowA asks through the program's own connection.
    XSync(Other(), False);

    struct Case {
        const char* title;
        Window expected;
    } cases[] = {
        {"Velmora Ekran Koruyucusu", hidden},
        {"VELMORA ekran KORUYUCUSU", hidden},
        {"shown window", shown},
        {"Önizleme PENCERESI", utf8},
        {"Velmora Ekran Koruyucus", 0},
        {"Velmora Ekran Koruyucusu ", 0},
        {"Nobody's Title", 0},
    };
    // Each handle is compared as an HWND. For the misses, the expected Window 0 becomes a null
    // HWND.
    for (const Case& c : cases) EXPECT_EQ(FindWindowA(nullptr, c.title), static_cast<HWND>(c.expected)) << c.title;
}

// "Only A Child" is a plain child of a top-level window and must not be found. "Managed Client"
// sits one level down inside an untitled frame, but carries WM_STATE, and must be found.
TEST_F(Windows, FindWindowNeverMatchesAChildWindowButFindsTheClientInsideAFrame) {
    Window top = Foreign("Parent Of A Child");
    Window child = XCreateSimpleWindow(Other(), top, 0, 0, 10, 10, 0, 0, 0);
    XStoreName(Other(), child, "Only A Child");
    // A window manager's frame: an untitled child of the root holding the
    // client, which carries WM_STATE.
    Window frame = Foreign(nullptr);
    Window client = XCreateSimpleWindow(Other(), frame, 0, 0, 10, 10, 0, 0, 0);
    XStoreName(Other(), client, "Managed Client");
    Atom wmState = XInternAtom(Other(), "WM_STATE", False);
    // WM_STATE holds two items: the state, where 1 is NormalState, and the icon window, here none.
    long state[2] = {1, 0};
    XChangeProperty(Other(), client, wmState, wmState, 32, PropModeReplace, reinterpret_cast<unsigned char*>(state),
                    2);
    XSync(Other(), False);
    EXPECT_EQ(FindWindowA(nullptr, "Only A Child"), 0);
    EXPECT_EQ(FindWindowA(nullptr, "Parent Of A Child"), static_cast<HWND>(top));
    // The lowercase query still finds "Managed Client", which shows the lookup inside frames
    // ignores case too.
    EXPECT_EQ(FindWindowA(nullptr, "managed client"), static_cast<HWND>(client));
}

TEST_F(Windows, FindWindowFindsOurOwnHiddenTopLevelByItsTitle) {
    // The window is never mapped, yet the lookup must still find it by the title set on the next
    // line.
    HWND ours = Make(0, 0, 0, 10, 10);
    x11::SetWindowTitle(ours, "Velmora Ekran Koruyucusu");
    EXPECT_EQ(FindWindowA(nullptr, "velmora ekran koruyucusu"), ours);
}

TEST_F(Windows, IsWindowIsZeroForWindowsThatNeverWereOrAreGoneWithoutAnyXErrorShown) {
    Window foreign = Foreign("short-lived");
    HWND ours = Make(0, 0, 0, 10, 10);
    HWND child = Make(ours, 0, 0, 5, 5);
    EXPECT_EQ(IsWindow(static_cast<HWND>(foreign)), 1);
    EXPECT_EQ(IsWindow(ours), 1);
    EXPECT_EQ(IsWindow(child), 1);

    Window gone = Foreign("gone");
    XDestroyWindow(Other(), gone);
    XSync(Other(), False);
    // Creates one of our windows and destroys it at once, leaving a handle that no longer names a
    // window.
    HWND ourGone = x11::CreateWindowX(0, 0, 0, 10, 10, Recorder);
    x11::DestroyWindowX(ourGone);
    // A pixmap XID is a real server resource but not a window. Every window call below must reject
    // it without an X error.
    Pixmap pixmap = XCreatePixmap(Other(), foreign, 4, 4, static_cast<unsigned>(DefaultDepth(Other(), 0)));
    XSync(Other(), False);

    // Capture starts before the calls so any X error Xlib prints to stderr is caught and compared
    // at the end.
    CaptureStderr();
    struct Case {
        const char* what;
        HWND hWnd;
    } cases[] = {
        {"0", 0},
        {"negative", -5},
        {"never existed", 0x1ff0ff0},
        {"another client's, destroyed", static_cast<HWND>(gone)},
        {"ours, destroyed", ourGone},
        {"not a window but a pixmap", static_cast<HWND>(pixmap)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsWindow(c.hWnd), 0) << c.what;
        // The rect is filled beforehand so the check below proves that a failed GetClientRect
        // leaves it untouched.
        RECT rect{1, 2, 3, 4};
        EXPECT_EQ(GetClientRect(c.hWnd, &rect), 0) << c.what;
        EXPECT_EQ(rect.right, 3) << c.what;  // left as it was
        EXPECT_EQ(SetParent(c.hWnd, ours), 0) << c.what;
        EXPECT_EQ(SetWindowPos(c.hWnd, HWND_TOPMOST, 0, 0, 0, 0, 0x53), 0) << c.what;
    }
    // X errors arrive asynchronously. Syncing the program's connection makes the server report any
    // error from the requests above before stderr is read.
    XSync(x11::Dpy(), False);
    EXPECT_EQ(GetCapturedStderr(), "");
}

TEST_F(Windows, GetClientRectGivesTheInnerSizeOfAnyWindow) {
    Window foreign = Foreign("sized", 320, 240);
    HWND ours = Make(0, 0, 0, 64, 48);
    RECT rect{};
    // The client rect always starts at 0,0. right and bottom are the window's inner width and
    // height, here 320x240 for the foreign window.
    ASSERT_EQ(GetClientRect(static_cast<HWND>(foreign), &rect), 1);
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(rect.right, 320);
    EXPECT_EQ(rect.bottom, 240);
    ASSERT_EQ(GetClientRect(ours, &rect), 1);
    EXPECT_EQ(rect.right, 64);
    EXPECT_EQ(rect.bottom, 48);
}

TEST_F(Windows, SetParentMovesOurChildIntoAnotherClientsWindowAndBack) {
    Window host = Foreign("preview host", 200, 150);
    XMapWindow(Other(), host);
    XSync(Other(), False);
    HWND form = Make(0, 0, 0, 300, 300);
    HWND card = Make(form, 7, 9, 100, 80);
    // The card is mapped before the move, so it becomes viewable once it is inside a mapped host.
    XMapWindow(x11::Dpy(), static_cast<Window>(card));

    // SetParent returns the previous parent, here form.
    EXPECT_EQ(SetParent(card, static_cast<HWND>(host)), form);
    XSync(x11::Dpy(), False);
    // The parent is checked through the second client, as the server sees it, not through the
    // program's own records.
    EXPECT_EQ(ParentOf(Other(), static_cast<Window>(card)), host);
    XWindowAttributes attributes;
    XGetWindowAttributes(Other(), static_cast<Window>(card), &attributes);
    EXPECT_EQ(attributes.x, 7);
    EXPECT_EQ(attributes.y, 9);
    EXPECT_EQ(attributes.map_state, IsViewable);  // a shown host shows the card

    // Still ours: messages still go through its procedure.
    EXPECT_TRUE(x11::IsOurs(card));
    // Moving back returns the foreign host as the old parent and puts the card under form again.
    EXPECT_EQ(SetParent(card, form), static_cast<HWND>(host));
    XSync(x11::Dpy(), False);
    EXPECT_EQ(ParentOf(Other(), static_cast<Window>(card)), static_cast<Window>(form));

    // A parent that does not exist leaves the child where it is.
    EXPECT_EQ(SetParent(card, 0x1ff0ff0), 0);
    XSync(x11::Dpy(), False);
    EXPECT_EQ(ParentOf(Other(), static_cast<Window>(card)), static_cast<Window>(form));
}

TEST_F(Windows, OurChildGoesWithTheForeignWindowItLivesInAfterWmDestroy) {
    Window host = Foreign("host that goes away");
    HWND form = Make(0, 0, 0, 100, 100);
    HWND card = Make(form, 0, 0, 50, 50);
    ASSERT_NE(SetParent(card, static_cast<HWND>(host)), 0);
    XSync(x11::Dpy(), False);
    // Destroying a window also destroys its children on the server. The card goes with the host,
    // and the program learns of it only through events, hence the pump below.
    XDestroyWindow(Other(), host);
    XSync(Other(), False);
    ASSERT_TRUE(PumpUntil([&] { return !x11::IsOurs(card); }));
    auto destroyed = RecordedOf(WM_DESTROY);
    ASSERT_EQ(destroyed.size(), 1u);
    EXPECT_EQ(destroyed[0].hWnd, card);
    EXPECT_EQ(IsWindow(card), 0);
    // Only the card is lost. Its former parent form is still ours.
    EXPECT_TRUE(x11::IsOurs(form));
}

TEST_F(Windows, GetActiveWindowIsOurTopLevelHoldingTheKeyboardAndZeroWhileAnotherClientHasIt) {
    HWND form = Make(0, 0, 0, 100, 100);
    HWND picture = Make(form, 0, 0, 100, 100);
    MapAndWait(form);
    // The first SetFocus returns 0 because nothing of ours held the focus before it.
    EXPECT_EQ(SetFocus(picture), 0);
    EXPECT_EQ(GetFocus(), picture);
    EXPECT_EQ(GetActiveWindow(), form);

    Window other = Foreign("other program");
    XMapWindow(Other(), other);
    XSync(Other(), False);
    // The second client moves the keyboard away; the server makes no check of which client owns
    // the window.
    XSetInputFocus(Other(), other, RevertToParent, CurrentTime);
    XSync(Other(), False);
    EXPECT_EQ(GetActiveWindow(), 0);
    // Our own focus record stays: keys come back to it when the form is active again.
    EXPECT_EQ(GetFocus(), picture);
    // Asking for the focus again does not take the keyboard back from the other program.
    SetFocus(picture);
    EXPECT_EQ(GetActiveWindow(), 0);
}

TEST_F(Windows, SetFocusRefusesAnotherClientsWindowAndSendsFocusMessagesOnChange) {
    HWND form = Make(0, 0, 0, 100, 100);
    HWND a = Make(form, 0, 0, 50, 50);
    HWND b = Make(form, 50, 0, 50, 50);
    Window foreign = Foreign("not ours");
    SetFocus(a);
    // The log is cleared after the first SetFocus, so only messages from the calls below are
    // counted.
    Recorded().clear();
    EXPECT_EQ(SetFocus(static_cast<HWND>(foreign)), 0);
    EXPECT_EQ(GetFocus(), a);
    EXPECT_EQ(SetFocus(b), a);
    // Exactly two messages, in this order: WM_KILLFOCUS to the old window, then WM_SETFOCUS to the
    // new one.
    ASSERT_EQ(Recorded().size(), 2u);
    EXPECT_EQ(Recorded()[0].message, WM_KILLFOCUS);
    EXPECT_EQ(Recorded()[0].hWnd, a);
    EXPECT_EQ(Recorded()[1].message, WM_SETFOCUS);
    EXPECT_EQ(Recorded()[1].hWnd, b);
    Recorded().clear();
    // Setting the focus to the window that already holds it sends no messages.
    SetFocus(b);
    EXPECT_TRUE(Recorded().empty());
    x11::DestroyWindowX(form);
    // Destroying form also destroys b, its child, so our focus record drops to 0.
    EXPECT_EQ(GetFocus(), 0);
}

// Reads at most 32 atoms of _NET_WM_STATE. Xlib hands back 32-bit items as unsigned long in client
// memory, so the cast suits 64-bit builds too. A missing property gives an empty list.
std::vector<Atom> NetWmState(Window w) {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::vector<Atom> atoms;
    XGetWindowProperty(Other(), w, XInternAtom(Other(), "_NET_WM_STATE", False), 0, 32, False, XA_ATOM, &type,
                       &format, &count, &after, &data);
    if (data) {
        auto* list = reinterpret_cast<unsigned long*>(data);
        atoms.assign(list, list + count);
        XFree(data);
    }
    return atoms;
}

TEST_F(Windows, TopMostShowsRaisesAndMarksAboveWithoutMovingSizingOrTakingTheFocus) {
    Window other = Foreign("focused program");
    XMapWindow(Other(), other);
    XSync(Other(), False);
    // The other program holds the keyboard first, so the test can show that SWP_NOACTIVATE leaves
    // it there.
    XSetInputFocus(Other(), other, RevertToParent, CurrentTime);
    HWND form = Make(0, 30, 40, 120, 90);
    XSync(Other(), False);

    EXPECT_EQ(SetWindowPos(form, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_SHOWWINDOW),
              1);
    XSync(x11::Dpy(), False);
    XWindowAttributes attributes;
    XGetWindowAttributes(Other(), static_cast<Window>(form), &attributes);
    EXPECT_EQ(attributes.map_state, IsViewable);
    EXPECT_EQ(attributes.x, 30);
    EXPECT_EQ(attributes.y, 40);
    EXPECT_EQ(attributes.width, 120);
    EXPECT_EQ(attributes.height, 90);
    auto state = NetWmState(static_cast<Window>(form));
    EXPECT_NE(std::find(state.begin(), state.end(), XInternAtom(Other(), "_NET_WM_STATE_ABOVE", False)),
              state.end());
    Window focus;
    int revert;
    XGetInputFocus(Other(), &focus, &revert);
    EXPECT_EQ(focus, other);
    // Raised: last among the root's children.
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    XQueryTree(Other(), DefaultRootWindow(Other()), &root, &parent, &children, &count);
    ASSERT_GT(count, 0u);
    EXPECT_EQ(children[count - 1], static_cast<Window>(form));
    XFree(children);
}

TEST_F(Windows, SetWindowPosMovesAndSizesAndReportsTheNewSizeOfATopLevel) {
    HWND form = Make(0, 0, 0, 100, 100);
    EXPECT_EQ(SetWindowPos(form, 0, 5, 6, 250, 150, SWP_NOZORDER | SWP_NOACTIVATE), 1);
    RECT rect{};
    GetClientRect(form, &rect);
    EXPECT_EQ(rect.right, 250);
    EXPECT_EQ(rect.bottom, 150);
    auto sizes = RecordedOf(WM_SIZE);
    ASSERT_EQ(sizes.size(), 1u);
    // WM_SIZE packs the width into the low 16 bits and the height into the high 16 bits: 250 |
    // (150 << 16) = 9830650.
    EXPECT_EQ(sizes[0].lParam, 250 | (150 << 16));
    // The server's own notice of the same size brings no second WM_SIZE.
    PumpPending();
    EXPECT_EQ(RecordedOf(WM_SIZE).size(), 1u);
    // A size set from outside (a window manager) does.
    XResizeWindow(Other(), static_cast<Window>(form), 300, 200);
    XSync(Other(), False);
    ASSERT_TRUE(PumpUntil([] { return RecordedOf(WM_SIZE).size() == 2; }));
    EXPECT_EQ(RecordedOf(WM_SIZE)[1].lParam, 300 | (200 << 16));
}

}  // namespace
}  // namespace platformtest
