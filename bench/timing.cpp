/*
 * Writes the benchmark's timing and result lines and the clocks behind them. ProcessStartNs fixes
 * the zero point once, from VELMORA_TIMING_T0 or else from the kernel's start time moved onto the
 * monotonic clock, and MsSinceStart and Mark measure from it. TimingWanted reads the environment
 * once and keeps the answer.
 */
#include "bench/timing.h"

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace bench {

static int64_t ClockNs(clockid_t clock) {
    timespec ts;
    clock_gettime(clock, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

int64_t MonotonicNs() { return ClockNs(CLOCK_MONOTONIC); }

// Field 22 of /proc/self/stat is the start in clock ticks after boot; the
// boot clock and the monotonic clock differ by the time spent suspended.
static int64_t StartFromKernelNs() {
    std::ifstream f("/proc/self/stat");
    std::string stat((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    size_t close = stat.rfind(')');  // the command name may hold blanks
    if (close == std::string::npos) return MonotonicNs();
    std::istringstream rest(stat.substr(close + 2));
    std::string field;
    // Fields after the closing parenthesis start at 3, so this leaves field 22 in field; a shorter
    // line leaves the last field read.
    for (int i = 3; i <= 22 && rest >> field; ++i) {
    }
    double ticks = std::strtod(field.c_str(), nullptr);
    // E.g. 1234 ticks at 100 per second is 12.34 s after boot; now on the boot clock minus that is
    // the age, taken off now on the monotonic clock.
    int64_t startBoot = int64_t(ticks * 1e9 / double(sysconf(_SC_CLK_TCK)));
    return MonotonicNs() - (ClockNs(CLOCK_BOOTTIME) - startBoot);
}

int64_t ProcessStartNs() {
    // Computed once, on the first call, and kept.
    static const int64_t start = [] {
        const char* t0 = std::getenv("VELMORA_TIMING_T0");
        return t0 && *t0 ? std::strtoll(t0, nullptr, 10) : StartFromKernelNs();
    }();
    return start;
}

double MsSinceStart() { return double(MonotonicNs() - ProcessStartNs()) / 1e6; }

bool TimingWanted() {
    static const bool wanted = [] {
        const char* v = std::getenv("VELMORA_TIMING");
        // Unset, empty or "0" turns the marks off.
        return v && *v && std::strcmp(v, "0") != 0;
    }();
    return wanted;
}

void Mark(const char* phase) {
    if (TimingWanted()) std::fprintf(stderr, "timing %s %.3f\n", phase, MsSinceStart());
}

void Result(const char* name, double value) { std::fprintf(stderr, "result %s %.4f\n", name, value); }

int64_t ResidentKb() {
    std::ifstream f("/proc/self/status");
    std::string line;
    while (std::getline(f, line)) {
        // The kB figure after "VmRSS:"; -1 when no such line is read.
        if (line.rfind("VmRSS:", 0) == 0) return std::strtoll(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

}  // namespace bench
