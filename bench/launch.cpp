// Starts a program under test, watches the screen from outside the process,
// and reports what it saw and what the kernel counted:
//
//   velmora_bench_launch [--grab FILE | --expect FILE | --wait-s S] [--linger-ms MS]
//                        [--timeout-s S] [--host WxH] [--region X,Y,W,H] -- PROGRAM [ARGS...]
//
//   --grab FILE    once the program marks its first frame (timing first_frame),
//                  let it settle, then keep a few patches of the screen in FILE
//   --expect FILE  poll those patches until the screen shows them: the time
//                  from our start of the program to the first frame it presented
//   --wait-s S     let the program end by itself (at most S seconds) instead of
//                  ending it; without --expect the screen is not watched
//   --linger-ms    how long the program may go on after its first frame before
//                  it is ended (default 1000), so its peak memory is reached
//   --host WxH     first make a window of that size at the screen's top-left
//                  corner (a preview area) and put its id, in decimal, in
//                  place of "{host}" in the program's arguments; the watched
//                  region is then that window, unless --region says otherwise
//   --region ...   watch every pixel of this part of the screen instead of the
//                  patches: --grab keeps it once it has stayed the same for
//                  half a second after the program changed it, --expect waits
//                  for the program to show it (for programs without frame marks)
//
// The program gets VELMORA_TIMING=1 and VELMORA_TIMING_T0 (our clock when we
// started it), and its "timing" and "result" lines come out on our standard
// output with ours:
//   result outside_first_frame_ms  the watched patches match (--expect)
//   result outside_changed_ms      every patch differs from what was there before
//   result peak_rss_kb             the program's peak resident memory (wait4)
//   result ended_ms                the program ended by itself (--wait-s)
// Anything else the program writes goes to our standard error.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <stdint.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/timing.h"

namespace {

// Patches away from the centre, where the quality banner covers the view
// during the first seconds.
constexpr std::array<std::array<double, 2>, 8> kSpots = {{
    {1.0 / 6, 1.0 / 6}, {0.5, 1.0 / 6}, {5.0 / 6, 1.0 / 6},
    {1.0 / 6, 0.5}, {5.0 / 6, 0.5},
    {1.0 / 6, 5.0 / 6}, {0.5, 5.0 / 6}, {5.0 / 6, 5.0 / 6},
}};
constexpr int kPatch = 8;        // pixels a side; the mean colour is compared
constexpr double kTolerance = 10;  // per channel, 0..255

using Colour = std::array<double, 3>;

[[noreturn]] void Fail(const std::string& text) {
    std::fprintf(stderr, "velmora_bench_launch: %s\n", text.c_str());
    std::exit(2);
}

int Shift(unsigned long mask) {
    int s = 0;
    while (mask && !(mask & 1)) mask >>= 1, ++s;
    return s;
}

class ScreenWatch {
public:
    ScreenWatch() {
        dpy_ = XOpenDisplay(nullptr);
        if (!dpy_) Fail("cannot open the display (is DISPLAY set?)");
        int s = DefaultScreen(dpy_);
        root_ = RootWindow(dpy_, s);
        width_ = DisplayWidth(dpy_, s);
        height_ = DisplayHeight(dpy_, s);
        Visual* v = DefaultVisual(dpy_, s);
        masks_ = {v->red_mask, v->green_mask, v->blue_mask};
    }
    ~ScreenWatch() { XCloseDisplay(dpy_); }

    std::vector<Colour> Sample() {
        std::vector<Colour> out;
        for (auto& spot : kSpots) {
            int x = int(spot[0] * width_) - kPatch / 2, y = int(spot[1] * height_) - kPatch / 2;
            XImage* img = XGetImage(dpy_, root_, x, y, kPatch, kPatch, AllPlanes, ZPixmap);
            Colour sum{};
            if (img) {
                for (int py = 0; py < kPatch; ++py)
                    for (int px = 0; px < kPatch; ++px) {
                        unsigned long p = XGetPixel(img, px, py);
                        for (int c = 0; c < 3; ++c) {
                            unsigned long m = masks_[c];
                            sum[c] += double((p & m) >> Shift(m)) * 255.0 / double(m >> Shift(m));
                        }
                    }
                XDestroyImage(img);
            }
            for (double& c : sum) c /= kPatch * kPatch;
            out.push_back(sum);
        }
        return out;
    }

private:
    Display* dpy_;
    Window root_;
    int width_, height_;
    std::array<unsigned long, 3> masks_;
};

// Every pixel of one part of the screen, as 0xRRGGBB.
struct Area {
    int x = 0, y = 0, width = 0, height = 0;
};

class RegionWatch {
public:
    explicit RegionWatch(Area r) : region_(r) {
        dpy_ = XOpenDisplay(nullptr);
        if (!dpy_) Fail("cannot open the display (is DISPLAY set?)");
        root_ = DefaultRootWindow(dpy_);
        Visual* v = DefaultVisual(dpy_, DefaultScreen(dpy_));
        masks_ = {v->red_mask, v->green_mask, v->blue_mask};
    }
    ~RegionWatch() { XCloseDisplay(dpy_); }

    std::vector<uint32_t> Sample() {
        std::vector<uint32_t> out(size_t(region_.width) * size_t(region_.height));
        XImage* img = XGetImage(dpy_, root_, region_.x, region_.y, unsigned(region_.width), unsigned(region_.height),
                                AllPlanes, ZPixmap);
        if (!img) return out;
        for (int py = 0; py < region_.height; ++py)
            for (int px = 0; px < region_.width; ++px) {
                unsigned long p = XGetPixel(img, px, py);
                uint32_t rgb = 0;
                for (unsigned long m : masks_) rgb = rgb << 8 | uint32_t(((p & m) >> Shift(m)) * 255 / (m >> Shift(m)));
                out[size_t(py) * size_t(region_.width) + size_t(px)] = rgb;
            }
        XDestroyImage(img);
        return out;
    }

private:
    Display* dpy_;
    Window root_;
    Area region_;
    std::array<unsigned long, 3> masks_;
};

// The same picture: all but a few pixels (one in a thousand) within the
// tolerance in every channel.
bool SamePicture(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    if (a.size() != b.size() || a.empty()) return false;
    size_t off = 0;
    for (size_t k = 0; k < a.size(); ++k)
        for (int shift : {0, 8, 16})
            if (std::abs(int(a[k] >> shift & 255) - int(b[k] >> shift & 255)) > kTolerance) {
                ++off;
                break;
            }
    return off <= a.size() / 1000;
}

std::vector<uint32_t> ReadPicture(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::vector<uint32_t> out;
    uint32_t v;
    while (f.read(reinterpret_cast<char*>(&v), sizeof v)) out.push_back(v);
    if (out.empty()) Fail("no picture in " + path);
    return out;
}

void WritePicture(const std::string& path, const std::vector<uint32_t>& picture) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(picture.data()), std::streamsize(picture.size() * sizeof picture[0]));
    if (!f) Fail("cannot write " + path);
}

// A mapped window at the top-left corner, grey, for a card to be put in.
class HostWindow {
public:
    HostWindow(int width, int height) {
        dpy_ = XOpenDisplay(nullptr);
        if (!dpy_) Fail("cannot open the display (is DISPLAY set?)");
        int s = DefaultScreen(dpy_);
        XSetWindowAttributes a{};
        a.override_redirect = True;
        a.background_pixel = 0x808080;
        a.event_mask = ExposureMask;
        window_ = XCreateWindow(dpy_, RootWindow(dpy_, s), 0, 0, unsigned(width), unsigned(height), 0, CopyFromParent,
                                InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel | CWEventMask, &a);
        XMapWindow(dpy_, window_);
        XEvent e;
        XWindowEvent(dpy_, window_, ExposureMask, &e);
        XSync(dpy_, False);
    }
    ~HostWindow() { XCloseDisplay(dpy_); }
    unsigned long Id() const { return window_; }

private:
    Display* dpy_;
    Window window_;
};

bool Near(const Colour& a, const Colour& b) {
    for (int c = 0; c < 3; ++c)
        if (std::fabs(a[c] - b[c]) > kTolerance) return false;
    return true;
}

bool AllNear(const std::vector<Colour>& a, const std::vector<Colour>& b) {
    if (a.size() != b.size()) return false;
    for (size_t k = 0; k < a.size(); ++k)
        if (!Near(a[k], b[k])) return false;
    return true;
}

bool NoneNear(const std::vector<Colour>& a, const std::vector<Colour>& b) {
    for (size_t k = 0; k < a.size(); ++k)
        if (Near(a[k], b[k])) return false;
    return true;
}

std::vector<Colour> ReadPatches(const std::string& path) {
    std::ifstream f(path);
    std::vector<Colour> out;
    Colour c;
    while (f >> c[0] >> c[1] >> c[2]) out.push_back(c);
    if (out.size() != kSpots.size()) Fail("no usable patches in " + path);
    return out;
}

void WritePatches(const std::string& path, const std::vector<Colour>& patches) {
    std::ofstream f(path);
    for (auto& c : patches) f << c[0] << ' ' << c[1] << ' ' << c[2] << '\n';
    if (!f) Fail("cannot write " + path);
}

double MsSince(int64_t t0) { return double(bench::MonotonicNs() - t0) / 1e6; }

struct Child {
    pid_t pid = -1;
    int err = -1;  // read end of its standard error
    bool ended = false;
    int status = 0;
    rusage usage{};

    bool Poll() {
        if (!ended && wait4(pid, &status, WNOHANG, &usage) == pid) ended = true;
        return ended;
    }
    void End() {
        if (Poll()) return;
        kill(pid, SIGTERM);
        for (int k = 0; k < 200 && !Poll(); ++k) usleep(10000);
        if (!ended) {
            kill(pid, SIGKILL);
            wait4(pid, &status, 0, &usage);
            ended = true;
        }
    }
};

Child Start(char** argv, int64_t t0) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) Fail("pipe");
    Child c;
    c.pid = fork();
    if (c.pid < 0) Fail("fork");
    if (c.pid == 0) {
        int devnull = open("/dev/null", O_RDONLY);
        dup2(devnull, 0);
        dup2(2, 1);
        dup2(fds[1], 2);
        setenv("VELMORA_TIMING", "1", 1);
        setenv("VELMORA_TIMING_T0", std::to_string(t0).c_str(), 1);
        execvp(argv[0], argv);
        std::fprintf(stderr, "velmora_bench_launch: cannot start %s\n", argv[0]);
        _exit(127);
    }
    close(fds[1]);
    c.err = fds[0];
    fcntl(c.err, F_SETFL, O_NONBLOCK);
    return c;
}

// Passes the program's lines on; tells when it marked its first frame.
class Lines {
public:
    bool Take(int fd) {
        char buf[4096];
        ssize_t n;
        bool firstFrame = false;
        while ((n = read(fd, buf, sizeof buf)) > 0) {
            pending_.append(buf, size_t(n));
            for (size_t nl; (nl = pending_.find('\n')) != std::string::npos; pending_.erase(0, nl + 1)) {
                std::string line = pending_.substr(0, nl);
                bool ours = line.rfind("timing ", 0) == 0 || line.rfind("result ", 0) == 0;
                std::fprintf(ours ? stdout : stderr, "%s\n", line.c_str());
                if (line.rfind("timing first_frame ", 0) == 0) firstFrame = true;
            }
        }
        return firstFrame;
    }

private:
    std::string pending_;
};

}  // namespace

int main(int argc, char** argv) {
    std::string grab, expect;
    double waitS = 0, timeoutS = 30;
    int lingerMs = 1000;
    int hostWidth = 0, hostHeight = 0;
    Area region;
    int k = 1;
    for (; k < argc; ++k) {
        std::string a = argv[k];
        if (a == "--") {
            ++k;
            break;
        }
        if (k + 1 >= argc) Fail("option " + a + " needs a value");
        if (a == "--grab") grab = argv[++k];
        else if (a == "--expect") expect = argv[++k];
        else if (a == "--wait-s") waitS = std::atof(argv[++k]);
        else if (a == "--linger-ms") lingerMs = std::atoi(argv[++k]);
        else if (a == "--timeout-s") timeoutS = std::atof(argv[++k]);
        else if (a == "--host") {
            if (std::sscanf(argv[++k], "%dx%d", &hostWidth, &hostHeight) != 2) Fail("--host WIDTHxHEIGHT");
        } else if (a == "--region") {
            if (std::sscanf(argv[++k], "%d,%d,%d,%d", &region.x, &region.y, &region.width, &region.height) != 4)
                Fail("--region X,Y,WIDTH,HEIGHT");
        } else Fail("unknown option " + a);
    }
    if (k >= argc) Fail("usage: velmora_bench_launch [--grab FILE | --expect FILE | --wait-s S] -- PROGRAM [ARGS...]");
    signal(SIGPIPE, SIG_IGN);

    std::unique_ptr<HostWindow> host;
    if (hostWidth > 0) {
        host = std::make_unique<HostWindow>(hostWidth, hostHeight);
        if (region.width == 0) region = {0, 0, hostWidth, hostHeight};
        for (int a = k; a < argc; ++a)
            if (std::string(argv[a]) == "{host}") argv[a] = strdup(std::to_string(host->Id()).c_str());
    }
    const bool regionMode = region.width > 0 && region.height > 0;
    std::unique_ptr<RegionWatch> regionWatch;
    std::vector<uint32_t> beforePicture, expectedPicture, lastPicture;
    if (regionMode) {
        regionWatch = std::make_unique<RegionWatch>(region);
        beforePicture = regionWatch->Sample();
        if (!expect.empty()) expectedPicture = ReadPicture(expect);
    }

    const bool ending = waitS == 0;  // we end the program, after its first frame
    const bool watch = !regionMode && (ending || !expect.empty());
    std::unique_ptr<ScreenWatch> screen;
    std::vector<Colour> before, expected;
    if (watch) {
        screen = std::make_unique<ScreenWatch>();
        before = screen->Sample();
        if (!expect.empty()) expected = ReadPatches(expect);
    }

    const int64_t t0 = bench::MonotonicNs();
    Child child = Start(argv + k, t0);
    Lines lines;
    double firstFrameMark = -1, matched = -1, changed = -1, stopAt = -1, lastChange = -1;
    const double limitMs = (ending ? timeoutS : waitS) * 1000;
    bool timedOut = false;

    while (!child.Poll()) {
        pollfd p{child.err, POLLIN, 0};
        poll(&p, 1, 2);
        if (lines.Take(child.err) && firstFrameMark < 0) firstFrameMark = MsSince(t0);
        double now = MsSince(t0);
        if (now > limitMs) {
            timedOut = true;
            break;
        }
        if (regionMode) {
            if (stopAt < 0 && now < timeoutS * 1000) {
                std::vector<uint32_t> seen = regionWatch->Sample();
                now = MsSince(t0);
                if (!expectedPicture.empty()) {
                    if (SamePicture(seen, expectedPicture)) matched = now, stopAt = now + lingerMs;
                } else if (changed < 0) {
                    if (!SamePicture(seen, beforePicture)) changed = lastChange = now, lastPicture = seen;
                } else if (seen != lastPicture) {
                    lastPicture = seen, lastChange = now;
                } else if (!grab.empty() && now - lastChange >= 500) {
                    WritePicture(grab, seen);
                    stopAt = now;
                }
            }
            if (stopAt >= 0 && now >= stopAt) break;
            continue;
        }
        if (!watch) continue;
        bool looking = expected.empty() ? changed < 0 : matched < 0;
        if (looking && now < timeoutS * 1000) {
            std::vector<Colour> seen = screen->Sample();
            now = MsSince(t0);
            if (changed < 0 && NoneNear(seen, before)) changed = now;
            if (matched < 0 && !expected.empty() && AllNear(seen, expected)) matched = now;
        }
        if (ending && stopAt < 0) {
            if (!expected.empty()) {
                if (matched >= 0) stopAt = matched + lingerMs;
            } else if (firstFrameMark >= 0) {
                stopAt = firstFrameMark + (grab.empty() ? lingerMs : 300);
            }
        }
        if (stopAt >= 0 && now >= stopAt) {
            if (!grab.empty()) {
                WritePatches(grab, screen->Sample());
                grab.clear();
                stopAt = now + lingerMs;
                continue;
            }
            break;
        }
    }
    const double endedBySelf = child.ended ? MsSince(t0) : -1;
    child.End();
    lines.Take(child.err);

    auto result = [](const char* name, double v) {
        if (v < 0) std::printf("result %s NA\n", name);
        else std::printf("result %s %.3f\n", name, v);
    };
    if (!expected.empty() || !expectedPicture.empty()) result("outside_first_frame_ms", matched);
    if (watch || regionMode) result("outside_changed_ms", changed);
    if (!ending) result("ended_ms", endedBySelf);
    result("peak_rss_kb", double(child.usage.ru_maxrss));
    if (timedOut) std::fprintf(stderr, "velmora_bench_launch: %s did not finish in time\n", argv[k]);
    if (WIFSIGNALED(child.status) && WTERMSIG(child.status) != SIGTERM)
        std::fprintf(stderr, "velmora_bench_launch: %s died of signal %d\n", argv[k], WTERMSIG(child.status));
    else if (WIFEXITED(child.status) && WEXITSTATUS(child.status) != 0)
        std::fprintf(stderr, "velmora_bench_launch: %s exited with status %d\n", argv[k], WEXITSTATUS(child.status));
    return timedOut ? 1 : 0;
}
