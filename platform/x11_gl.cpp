// Pixel formats, rendering contexts and buffer swaps on GLX, and the
// palette calls, which a true-colour visual answers without doing anything.
//
// A pixel format is a 1-based index into the server's GLX-capable true-colour
// visuals, in the order the server lists them. Our windows are made with the
// screen's default visual, and GLX is first asked about anything when a
// program chooses a pixel format: a program that draws no GL never loads a
// GL driver. Of the formats, the one GL visual picked below can be chosen
// and set; the others can be described. X fixes a window's visual when the
// window is made, so setting the format gives the window a GL surface: a
// child window of the GL visual that covers it and takes no input of its
// own. The window keeps its id, and all the program knows of it.
#include <GL/glx.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <bit>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "platform/x11_internal.h"

namespace platform::x11 {

bool HaveGlx() {
    static int known = -1;
    if (known < 0) {
        int errorBase, eventBase;
        known = glXQueryExtension(Dpy(), &errorBase, &eventBase) ? 1 : 0;
    }
    return known == 1;
}

namespace {

int ConfigValue(GLXFBConfig config, int attribute) {
    int value = 0;
    glXGetFBConfigAttrib(Dpy(), config, attribute, &value);
    return value;
}

// The best frame-buffer configuration for the viewer: first a visual as deep
// as the screen's default one, which our windows have (a 32-bit visual would
// be blended with what lies behind by a compositor, and on a 16-bit screen
// it is a surface of another depth than the form it lies in); then a 24-bit
// depth buffer before a deeper one, 8 bits of red, green and blue before
// fewer, nothing unasked-for (stencil, multisampling) before extras.
bool ChooseGlxVisual(XVisualInfo* out) {
    static const int attributes[] = {GLX_X_RENDERABLE, True, GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT, GLX_RENDER_TYPE,
                                     GLX_RGBA_BIT, GLX_X_VISUAL_TYPE, GLX_TRUE_COLOR, GLX_RED_SIZE, 1,
                                     GLX_GREEN_SIZE, 1, GLX_BLUE_SIZE, 1, GLX_DEPTH_SIZE, 16, GLX_DOUBLEBUFFER, True,
                                     None};
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(Dpy(), Screen(), attributes, &count);
    bool found = false;
    long bestScore = 0;
    const int screenDepth = DefaultDepth(Dpy(), Screen());
    for (int i = 0; i < count; ++i) {
        XVisualInfo* visual = glXGetVisualFromFBConfig(Dpy(), configs[i]);
        if (!visual) continue;
        long score = 0;
        int depthBits = ConfigValue(configs[i], GLX_DEPTH_SIZE);
        score += visual->depth == screenDepth ? 0 : 100000;
        score += depthBits == 24 ? 0 : depthBits > 24 ? 1000 : 2000;
        int colourBits = ConfigValue(configs[i], GLX_RED_SIZE) + ConfigValue(configs[i], GLX_GREEN_SIZE) +
                         ConfigValue(configs[i], GLX_BLUE_SIZE);
        score += colourBits >= 24 ? 0 : (24 - colourBits) * 100;
        score += ConfigValue(configs[i], GLX_STENCIL_SIZE) ? 10 : 0;
        score += ConfigValue(configs[i], GLX_SAMPLES) * 20;
        score += ConfigValue(configs[i], GLX_ACCUM_RED_SIZE) ? 5 : 0;
        if (!found || score < bestScore) {
            *out = *visual;
            bestScore = score;
            found = true;
        }
        XFree(visual);
    }
    if (configs) XFree(configs);
    if (found) return true;
    // A GLX 1.2 server without frame-buffer configurations.
    int legacy[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 1, GLX_GREEN_SIZE, 1, GLX_BLUE_SIZE, 1,
                    GLX_DEPTH_SIZE, 16, None};
    XVisualInfo* visual = glXChooseVisual(Dpy(), Screen(), legacy);
    if (!visual) return false;
    *out = *visual;
    XFree(visual);
    return true;
}

}  // namespace

const XVisualInfo* GlVisual() {
    static const std::optional<XVisualInfo> chosen = []() -> std::optional<XVisualInfo> {
        XVisualInfo info{};
        if (!HaveGlx() || !ChooseGlxVisual(&info)) return std::nullopt;
        return info;
    }();
    return chosen ? &*chosen : nullptr;
}

namespace {

Colormap GlColormap() {
    static Colormap colormap = GlVisual()->visual == DefaultVisual(Dpy(), Screen())
                                   ? DefaultColormap(Dpy(), Screen())
                                   : XCreateColormap(Dpy(), Root(), GlVisual()->visual, AllocNone);
    return colormap;
}

std::map<HWND, int> pixelFormats;  // window -> index set by SetPixelFormat
std::map<HWND, Window> surfaces;   // window -> its GL surface, while both exist
std::set<Window> surfacesMade;      // every GL surface ever made, gone ones too
std::vector<GLXContext> contexts;   // HGLRC token -> context
constexpr HGLRC kFirstContext = 0x00010000;
uint64_t framesPresented = 0;

constexpr HPALETTE kDefaultPalette = 0x00200000;  // every window starts with it selected
constexpr HPALETTE kPaletteStep = 0x10;
HPALETTE lastPalette = kDefaultPalette;
std::map<HWND, HPALETTE> selectedPalettes;

const std::vector<XVisualInfo>& Formats() {
    static std::vector<XVisualInfo> formats = [] {
        std::vector<XVisualInfo> list;
        if (!HaveGlx()) return list;
        XVisualInfo want{};
        want.screen = Screen();
        int count = 0;
        XVisualInfo* all = XGetVisualInfo(Dpy(), VisualScreenMask, &want, &count);
        for (int i = 0; i < count; ++i) {
            int useGl = 0, rgba = 0;
            if (all[i].c_class != TrueColor) continue;
            if (glXGetConfig(Dpy(), &all[i], GLX_USE_GL, &useGl) != 0 || !useGl) continue;
            if (glXGetConfig(Dpy(), &all[i], GLX_RGBA, &rgba) != 0 || !rgba) continue;
            list.push_back(all[i]);
        }
        if (all) XFree(all);
        return list;
    }();
    return formats;
}

const XVisualInfo* Format(int index) {
    const auto& formats = Formats();
    return index >= 1 && index <= static_cast<int>(formats.size()) ? &formats[static_cast<size_t>(index - 1)] : nullptr;
}

int Glx(const XVisualInfo& visual, int attribute) {
    int value = 0;
    glXGetConfig(Dpy(), const_cast<XVisualInfo*>(&visual), attribute, &value);
    return value;
}

int Shift(unsigned long mask) { return mask ? std::countr_zero(mask) : 0; }

PIXELFORMATDESCRIPTOR Describe(const XVisualInfo& visual) {
    PIXELFORMATDESCRIPTOR pfd{};
    pfd.nSize = sizeof pfd;
    pfd.nVersion = 1;
    pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL;
    if (Glx(visual, GLX_DOUBLEBUFFER)) pfd.dwFlags |= PFD_DOUBLEBUFFER;
    if (Glx(visual, GLX_STEREO)) pfd.dwFlags |= 0x00000002;  // PFD_STEREO
    pfd.iPixelType = PFD_TYPE_RGBA;
    pfd.cRedBits = static_cast<uint8_t>(Glx(visual, GLX_RED_SIZE));
    pfd.cGreenBits = static_cast<uint8_t>(Glx(visual, GLX_GREEN_SIZE));
    pfd.cBlueBits = static_cast<uint8_t>(Glx(visual, GLX_BLUE_SIZE));
    pfd.cAlphaBits = static_cast<uint8_t>(Glx(visual, GLX_ALPHA_SIZE));
    pfd.cColorBits = static_cast<uint8_t>(pfd.cRedBits + pfd.cGreenBits + pfd.cBlueBits);
    pfd.cRedShift = static_cast<uint8_t>(Shift(visual.red_mask));
    pfd.cGreenShift = static_cast<uint8_t>(Shift(visual.green_mask));
    pfd.cBlueShift = static_cast<uint8_t>(Shift(visual.blue_mask));
    if (pfd.cAlphaBits) {
        unsigned long colour = visual.red_mask | visual.green_mask | visual.blue_mask;
        pfd.cAlphaShift = static_cast<uint8_t>(std::bit_width(colour));
    }
    pfd.cAccumRedBits = static_cast<uint8_t>(Glx(visual, GLX_ACCUM_RED_SIZE));
    pfd.cAccumGreenBits = static_cast<uint8_t>(Glx(visual, GLX_ACCUM_GREEN_SIZE));
    pfd.cAccumBlueBits = static_cast<uint8_t>(Glx(visual, GLX_ACCUM_BLUE_SIZE));
    pfd.cAccumAlphaBits = static_cast<uint8_t>(Glx(visual, GLX_ACCUM_ALPHA_SIZE));
    pfd.cAccumBits =
        static_cast<uint8_t>(pfd.cAccumRedBits + pfd.cAccumGreenBits + pfd.cAccumBlueBits + pfd.cAccumAlphaBits);
    pfd.cDepthBits = static_cast<uint8_t>(Glx(visual, GLX_DEPTH_SIZE));
    pfd.cStencilBits = static_cast<uint8_t>(Glx(visual, GLX_STENCIL_SIZE));
    pfd.cAuxBuffers = static_cast<uint8_t>(Glx(visual, GLX_AUX_BUFFERS));
    pfd.iLayerType = PFD_MAIN_PLANE;
    return pfd;
}

constexpr uint32_t kDoubleBufferDontCare = 0x40000000;
constexpr uint32_t kStereo = 0x00000002, kStereoDontCare = 0x80000000;

// How far a format is from the request; negative when it cannot serve it.
long Distance(const PIXELFORMATDESCRIPTOR& have, const PIXELFORMATDESCRIPTOR& want) {
    if (want.iPixelType != PFD_TYPE_RGBA) return -1;
    if (!(want.dwFlags & kDoubleBufferDontCare) &&
        ((want.dwFlags & PFD_DOUBLEBUFFER) != 0) != ((have.dwFlags & PFD_DOUBLEBUFFER) != 0))
        return -1;
    if (!(want.dwFlags & kStereoDontCare) && (want.dwFlags & kStereo) && !(have.dwFlags & kStereo)) return -1;
    if (want.cDepthBits && !have.cDepthBits) return -1;
    // Enough bits first, then the nearest count.
    auto bits = [](int have, int want) { return have >= want ? have - want : 1000 + (want - have); };
    return bits(have.cColorBits, want.cColorBits) * 4 + bits(have.cDepthBits, want.cDepthBits) * 2 +
           bits(have.cAlphaBits, want.cAlphaBits) + bits(have.cStencilBits, want.cStencilBits);
}

}  // namespace

namespace {

// GL draws on the surface no more: a context current on it lets go of it, and
// GL calls do nothing until a context is made current again.
void LetGo(Window surface) {
    if (glXGetCurrentDrawable() == static_cast<GLXDrawable>(surface)) {
        ErrorTrap trap;
        glXMakeCurrent(Dpy(), None, nullptr);
    }
}

// A child of hWnd with the GL visual, over all of it and below its other
// children, which stay in view. It selects only its exposures and its
// structure: pointer and key events pass on to hWnd, whose own event masks
// are untouched; no background, so showing it shows what hWnd shows until
// the first frame.
Window MakeSurface(HWND hWnd, const XVisualInfo& visual) {
    ::Display* d = Dpy();
    ErrorTrap trap;
    XWindowAttributes under{};
    if (!XGetWindowAttributes(d, static_cast<Window>(hWnd), &under)) return 0;
    XSetWindowAttributes attributes{};
    attributes.colormap = GlColormap();
    attributes.border_pixel = 0;
    attributes.background_pixmap = None;
    attributes.event_mask = ExposureMask | StructureNotifyMask;
    attributes.do_not_propagate_mask = NoEventMask;
    Window surface = XCreateWindow(d, static_cast<Window>(hWnd), 0, 0, static_cast<unsigned>(under.width),
                                   static_cast<unsigned>(under.height), 0, visual.depth, InputOutput, visual.visual,
                                   CWColormap | CWBorderPixel | CWBackPixmap | CWEventMask | CWDontPropagate,
                                   &attributes);
    XLowerWindow(d, surface);
    XMapWindow(d, surface);
    if (!trap.Failed()) return surface;
    XDestroyWindow(d, surface);
    return 0;
}

}  // namespace

void ForgetPixelFormat(HWND hWnd) {
    // The surface goes with the window.
    if (Window surface = SurfaceOf(hWnd)) LetGo(surface);
    surfaces.erase(hWnd);
    pixelFormats.erase(hWnd);
    selectedPalettes.erase(hWnd);
}

Window SurfaceOf(HWND hWnd) {
    auto found = surfaces.find(hWnd);
    return found == surfaces.end() ? 0 : found->second;
}

HWND SurfaceOwner(Window w) {
    for (const auto& [hWnd, surface] : surfaces)
        if (surface == w) return hWnd;
    return 0;
}

bool WasSurface(Window w) { return surfacesMade.count(w) != 0; }

void FitSurface(HWND hWnd, int width, int height) {
    Window surface = SurfaceOf(hWnd);
    if (!surface) return;
    ErrorTrap trap;
    XResizeWindow(Dpy(), surface, static_cast<unsigned>(std::max(width, 1)), static_cast<unsigned>(std::max(height, 1)));
}

void SurfaceDestroyed(Window w) {
    HWND owner = SurfaceOwner(w);
    if (!owner) return;
    LetGo(w);
    surfaces.erase(owner);
    // Gone with its window, whose own end follows; taken alone, the window
    // cannot be drawn on any more and is asked to close.
    XWindowAttributes attributes;
    ErrorTrap trap;
    if (XGetWindowAttributes(Dpy(), static_cast<Window>(owner), &attributes) && !trap.Failed())
        Deliver(owner, WM_CLOSE, 0, 0);
}

uint64_t FramesPresented() { return framesPresented; }

}  // namespace platform::x11

namespace platform {

using namespace x11;

int ChoosePixelFormat(HDC hdc, const PIXELFORMATDESCRIPTOR* ppfd) {
    if (!ppfd || !GlVisual()) return 0;
    const auto& formats = Formats();
    VisualID usable = GlVisual()->visualid;
    int best = 0;
    long bestDistance = 0;
    for (size_t i = 0; i < formats.size(); ++i) {
        if (formats[i].visualid != usable) continue;
        long distance = Distance(Describe(formats[i]), *ppfd);
        if (distance < 0) continue;
        if (!best || distance < bestDistance) {
            best = static_cast<int>(i) + 1;
            bestDistance = distance;
        }
    }
    return best;
}

BOOL SetPixelFormat(HDC hdc, int format, const PIXELFORMATDESCRIPTOR* ppfd) {
    if (!IsOurs(hdc)) return 0;
    const XVisualInfo* visual = Format(format);
    if (!visual || !GlVisual() || visual->visualid != GlVisual()->visualid) return 0;
    // As on Windows, a window's pixel format is set once.
    auto found = pixelFormats.find(hdc);
    if (found != pixelFormats.end()) return found->second == format;
    Window surface = MakeSurface(hdc, *visual);
    if (!surface) return 0;
    surfaces[hdc] = surface;
    surfacesMade.insert(surface);
    pixelFormats[hdc] = format;
    return 1;
}

int GetPixelFormat(HDC hdc) {
    auto found = pixelFormats.find(hdc);
    return found == pixelFormats.end() ? 0 : found->second;
}

int DescribePixelFormat(HDC hdc, int iPixelFormat, UINT nBytes, PIXELFORMATDESCRIPTOR* ppfd) {
    const XVisualInfo* visual = Format(iPixelFormat);
    if (!visual) return 0;
    if (ppfd && nBytes >= sizeof(PIXELFORMATDESCRIPTOR)) *ppfd = Describe(*visual);
    return static_cast<int>(Formats().size());
}

BOOL SwapBuffers(HDC hdc) {
    Window surface = SurfaceOf(hdc);
    if (!IsOurs(hdc) || !surface) return 0;
    glXSwapBuffers(Dpy(), static_cast<GLXDrawable>(surface));
    ++framesPresented;
    return 1;
}

HGLRC wglCreateContext(HDC hdc) {
    const XVisualInfo* visual = Format(GetPixelFormat(hdc));
    if (!IsOurs(hdc) || !visual) return 0;
    ErrorTrap trap;
    GLXContext context = glXCreateContext(Dpy(), const_cast<XVisualInfo*>(visual), nullptr, True);
    if (!context) context = glXCreateContext(Dpy(), const_cast<XVisualInfo*>(visual), nullptr, False);
    if (trap.Failed() || !context) return 0;
    contexts.push_back(context);
    return kFirstContext + static_cast<HGLRC>(contexts.size() - 1);
}

BOOL wglMakeCurrent(HDC hdc, HGLRC hglrc) {
    if (!HaveGlx()) return 0;
    if (hglrc == 0) return glXMakeCurrent(Dpy(), None, nullptr) ? 1 : 0;
    size_t index = static_cast<size_t>(hglrc - kFirstContext);
    Window surface = SurfaceOf(hdc);
    if (hglrc < kFirstContext || index >= contexts.size() || !surface) return 0;
    ErrorTrap trap;
    Bool made = glXMakeCurrent(Dpy(), static_cast<GLXDrawable>(surface), contexts[index]);
    return made && !trap.Failed() ? 1 : 0;
}

HPALETTE CreatePalette(const LOGPALETTE* plpal) {
    if (!plpal || plpal->palVersion != 0x300 || plpal->palNumEntries == 0 || plpal->palNumEntries > 256) return 0;
    lastPalette += kPaletteStep;
    return lastPalette;
}

HPALETTE SelectPalette(HDC hdc, HPALETTE hpal, BOOL bForceBackground) {
    bool known = hpal == kDefaultPalette || (hpal > kDefaultPalette && hpal <= lastPalette &&
                                             (hpal - kDefaultPalette) % kPaletteStep == 0);
    if (!IsOurs(hdc) || !known) return 0;
    auto [it, inserted] = selectedPalettes.try_emplace(hdc, kDefaultPalette);
    HPALETTE previous = it->second;
    it->second = hpal;
    return previous;
}

UINT RealizePalette(HDC hdc) {
    // A true-colour visual has no system palette to map entries into.
    return IsOurs(hdc) ? 0 : 0xFFFFFFFFu;  // GDI_ERROR
}

}  // namespace platform
