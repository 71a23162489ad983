// What the benchmark programs tell the runner, on standard error, one line each:
//
//   timing <phase> <ms>    a phase of the start-up ended, milliseconds since the process began
//   result <name> <value>  a measured figure (the name carries its unit: _ms, _per_s, _kb ...)
//
// Phase marks are written only while VELMORA_TIMING is set (and not "0").
// "Since the process began" counts from VELMORA_TIMING_T0, the monotonic clock
// in nanoseconds that the launcher read just before it started us; without it,
// from the start time the kernel keeps for the process (10 ms steps).
#pragma once

#include <cstdint>

namespace bench {

int64_t MonotonicNs();
int64_t ProcessStartNs();                // on the monotonic clock
double MsSinceStart();
bool TimingWanted();
void Mark(const char* phase);            // "timing <phase> <ms>" when wanted
void Result(const char* name, double value);
int64_t ResidentKb();                    // VmRSS of this process now

}  // namespace bench
