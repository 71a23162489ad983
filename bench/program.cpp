// The program itself, started as "/S" starts it, with a bench's eyes inside:
//
//   velmora_bench [--redraw N] [--tour SECONDS] [--soak MINUTES] [--report-every SECONDS]
//
// Start-up phases: the library calls that bound them are wrapped at link time
// (bench.cmake), so the product carries no timing code. With VELMORA_TIMING
// set, the marks go to standard error as the reference writes them:
//   display      XOpenDisplay returned
//   context      the first glXMakeCurrent with a context returned
//   decode_start jpeg_start_decompress of the 2048 x 2048 panorama
//   decode       its jpeg_finish_decompress returned
//   bmp          glTexImage2D called with it: the BMP round trip is done
//   upload       glTexImage2D returned
//   first_frame  the first present after a full-screen viewport was set
//
// Measurements run inside ticks of Timer1, once the first frame is shown and
// the event loop has settled:
//   --redraw N       N calls of RedrawFromList, then N of FullRedraw, each batch timed
//   --tour SECONDS   the tour put straight into its turning phases (IdleTicks
//                    300); ticks handled per second
//   --soak MINUTES   the tour left to itself from the start; resident memory
//                    and ticks handled, every --report-every seconds (default 60)
// Without any of them it runs like the program until it is killed.
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "bench/program_marks.h"
#include "bench/timing.h"
#include "host/EkranKoruYordam.h"
#include "platform/forms.h"
#include "viewer/Form1.h"

// ---- measurements inside Timer1 ----------------------------------------------

namespace {

struct Plan {
    int redraws = 0;
    double tourSeconds = 0;
    double soakSeconds = 0;
    double reportEverySeconds = 60;
};

// Ticks after the first frame before anything is measured: the window's
// mapping and exposure have been handled by then.
constexpr int kSettleTicks = 20;
constexpr int kGiveUpTicks = 200;  // ... or, if no such frame is seen, after these

template <class Step>
double AverageMs(int count, Step step) {
    for (int k = 0; k < 3; ++k) step();  // warm-up
    bench::SyncDisplay();
    int64_t start = bench::MonotonicNs();
    for (int k = 0; k < count; ++k) step();
    bench::SyncDisplay();  // the last present reaches the screen
    return double(bench::MonotonicNs() - start) / 1e6 / count;
}

void MeasureRedraws(Form1& f, int count) {
    bench::Result("quick_redraw_ms", AverageMs(count, [&] {
                      f.RotY -= 0.2f;
                      f.RedrawFromList();
                  }));
    bench::Result("full_redraw_ms", AverageMs(count, [&] {
                      f.RotY -= 0.2f;
                      f.FullRedraw();
                  }));
}

// Wraps Timer1's handler; every stage runs in a tick of its own.
class Bench {
public:
    Bench(Form1& form, Plan plan) : f_(form), plan_(plan), tick_(form.Timer1.OnTimer) {
        form.Timer1.OnTimer = [this] { Tick(); };
    }

private:
    enum class Stage { Settle, Redraw, Tour, Soak, Idle };

    void Tick() {
        int64_t now = bench::MonotonicNs();
        switch (stage_) {
            case Stage::Settle:
                ++waited_;
                if (bench::FirstFrameShown()) ++settled_;
                if (settled_ >= kSettleTicks || waited_ >= kGiveUpTicks) {
                    if (!bench::FirstFrameShown()) std::fprintf(stderr, "velmora_bench: no full-screen frame seen\n");
                    stage_ = Next(Stage::Settle, now);
                }
                break;
            case Stage::Redraw:
                MeasureRedraws(f_, plan_.redraws);
                stage_ = Next(Stage::Redraw, bench::MonotonicNs());
                return;  // the tick went into the measurement
            case Stage::Tour:
                if (now >= stageEnd_) {
                    bench::Result("tour_ticks_per_s", double(ticks_) / Seconds(now - stageStart_));
                    stage_ = Next(Stage::Tour, now);
                    return;
                }
                break;
            case Stage::Soak:
                if (now >= nextReport_ || now >= stageEnd_) {
                    std::fprintf(stderr, "soak %4.0f s: resident %.1f MiB, %ld ticks\n", Seconds(now - stageStart_),
                                 double(bench::ResidentKb()) / 1024, ticks_);
                    nextReport_ += int64_t(plan_.reportEverySeconds * 1e9);
                }
                if (now >= stageEnd_) {
                    bench::Result("soak_end_resident_kb", double(bench::ResidentKb()));
                    bench::Result("soak_ticks", double(ticks_));
                    bench::Result("soak_ticks_per_s", double(ticks_) / Seconds(now - stageStart_));
                    stage_ = Next(Stage::Soak, now);
                    return;
                }
                break;
            case Stage::Idle:
                break;
        }
        ++ticks_;
        tick_();
    }

    // The stage after `done` that the plan asks for; none left ends the run.
    Stage Next(Stage done, int64_t now) {
        ticks_ = 0;
        stageStart_ = now;
        if (done < Stage::Redraw && plan_.redraws > 0) return Stage::Redraw;
        if (done < Stage::Tour && plan_.tourSeconds > 0) {
            f_.IdleTicks = 300;  // the zoom is over: turning from the next tick on
            stageEnd_ = now + int64_t(plan_.tourSeconds * 1e9);
            return Stage::Tour;
        }
        if (done < Stage::Soak && plan_.soakSeconds > 0) {
            bench::Result("soak_start_resident_kb", double(bench::ResidentKb()));
            stageEnd_ = now + int64_t(plan_.soakSeconds * 1e9);
            nextReport_ = now + int64_t(plan_.reportEverySeconds * 1e9);
            return Stage::Soak;
        }
        if (plan_.redraws > 0 || plan_.tourSeconds > 0 || plan_.soakSeconds > 0) {
            bench::Result("resident_kb", double(bench::ResidentKb()));
            platform::End();
        }
        return Stage::Idle;
    }

    static double Seconds(int64_t ns) { return double(ns) / 1e9; }

    Form1& f_;
    Plan plan_;
    std::function<void()> tick_;
    Stage stage_ = Stage::Settle;
    int settled_ = 0, waited_ = 0;
    long ticks_ = 0;
    int64_t stageStart_ = 0, stageEnd_ = 0, nextReport_ = 0;
};

[[noreturn]] void Usage() {
    std::fprintf(stderr, "usage: velmora_bench [--redraw N] [--tour SECONDS] [--soak MINUTES] [--report-every SECONDS]\n");
    std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
    bench::ProcessStartNs();
    Plan plan;
    for (int k = 1; k < argc; ++k) {
        std::string a = argv[k];
        if (k + 1 >= argc) Usage();
        if (a == "--redraw") plan.redraws = std::atoi(argv[++k]);
        else if (a == "--tour") plan.tourSeconds = std::atof(argv[++k]);
        else if (a == "--soak") plan.soakSeconds = std::atof(argv[++k]) * 60;
        else if (a == "--report-every") plan.reportEverySeconds = std::atof(argv[++k]);
        else Usage();
    }
    if (plan.reportEverySeconds <= 0) Usage();

    char s[] = "/S";
    char* programArgs[] = {argv[0], s, nullptr};
    platform::App::Init(2, programArgs);
    Bench bench(TheForm1(), plan);
    EkranKoruYordam::Main();
    platform::App::RunApplication();
    return 0;
}
