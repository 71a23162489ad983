// Timers: window timers on their form's top-level window, one id per Timer.
// A timer runs while its form is loaded, it is enabled and its interval is
// above 0; a tick raises OnTimer only in that state.
#include "platform/forms_internal.h"

#include <algorithm>

namespace platform {

namespace {
UINT NextTimerId() {
    static UINT next = 0;
    return ++next;
}

void Apply(Timer::Impl& t) {
    bool want = t.form.impl()->loaded && t.form.hWnd() && t.enabled && t.interval > 0;
    HWND w = t.form.hWnd();
    if (want) {
        // Setting it again starts the interval afresh, as a changed interval should.
        x11::SetTimer(w, t.id, static_cast<UINT>(t.interval));
        t.running = true;
    } else if (t.running) {
        if (w) x11::KillTimer(w, t.id);
        t.running = false;
    }
}
}  // namespace

namespace toolkit {
void StartTimers(Form::Impl& form) {
    for (Timer* t : form.timers) Apply(*t->impl());
}
void StopTimers(Form::Impl& form) {
    for (Timer* t : form.timers) {
        Timer::Impl& ti = *t->impl();
        if (ti.running && form.hwnd) x11::KillTimer(form.hwnd, ti.id);
        ti.running = false;
    }
}
void TimerTick(Form::Impl& form, UINT id) {
    for (Timer* t : form.timers) {
        Timer::Impl& ti = *t->impl();
        if (ti.id != id) continue;
        if (form.loaded && ti.enabled && ti.running && t->OnTimer) RaiseEvent([&] { t->OnTimer(); });
        return;
    }
}
}  // namespace toolkit

Timer::Timer(Form& form, int intervalMs, bool enabled)
    : impl_(new Impl{this, form, intervalMs, enabled, NextTimerId()}) {
    form.impl()->timers.push_back(this);
}

Timer::~Timer() {
    Form::Impl* f = impl_->form.impl();
    if (impl_->running && f->hwnd) x11::KillTimer(f->hwnd, impl_->id);
    std::erase(f->timers, this);
}

int Timer::Interval() const { return impl_->interval; }

void Timer::SetInterval(int ms) {
    impl_->interval = std::max(0, ms);
    Apply(*impl_);
}

bool Timer::Enabled() const { return impl_->enabled; }

void Timer::SetEnabled(bool enabled) {
    if (enabled == impl_->enabled) return;
    impl_->enabled = enabled;
    Apply(*impl_);
}

}  // namespace platform
