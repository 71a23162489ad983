#include "tests/support/xvfb.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace testsupport {

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

namespace {

// Display numbers. -displayfd alone hands out the lowest free number, so a
// number freed by a test that killed its server went at once to the next
// server any test started, and a program still reaching for the dead server
// met a stranger's (a second "/S" there finds the other viewer and quietly
// ends). So a number this process has used stays its own until the process
// ends: an flock on a file per number keeps every other test process (of any
// build folder) off it, and within the process no number is handed out twice.
// The range lies above the low numbers that desktops and hand-started servers
// take.
constexpr int kFirstDisplay = 200;
constexpr int kDisplays = 800;

std::mutex displaysMutex;
std::set<int> displaysTaken;  // by this process, each with its flock held until the end

// Whether an X server that is not one of ours runs on display n: it left a
// lock file naming a live process. A lock file whose process is gone was
// left by a killed server; it and its socket are cleared away.
bool ForeignServerOn(int n) {
    const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
    std::ifstream in(lock);
    if (!in) return false;
    long pid = 0;
    in >> pid;
    if (pid > 0 && (kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM)) return true;
    unlink(lock.c_str());
    unlink(("/tmp/.X11-unix/X" + std::to_string(n)).c_str());
    return false;
}

// A display number no other test process holds and this one has not used.
int TakeDisplayNumber() {
    std::lock_guard<std::mutex> guard(displaysMutex);
    for (int n = kFirstDisplay; n < kFirstDisplay + kDisplays; ++n) {
        if (displaysTaken.count(n)) continue;
        const std::string path = "/tmp/.velmora-test-display-" + std::to_string(n) + ".lock";
        int fd = open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);  // another account's file
        if (fd < 0) continue;
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            close(fd);
            continue;
        }
        displaysTaken.insert(n);  // fd stays open: the lock lasts as long as the process
        if (ForeignServerOn(n)) continue;
        return n;
    }
    throw std::runtime_error("no free display number for a test server");
}

// ":n", built by appending (GCC 12 warns, wrongly, about ":" + std::string
// in a Release build).
std::string DisplayName(int n) { return std::string(":").append(std::to_string(n)); }

// Starts Xvfb on display n; its pid, or -1 when it did not come up (the
// number taken by a server outside the tests, say).
pid_t StartXvfb(int n, const std::string& screen, bool glx) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe");
    std::string display = DisplayName(n);
    std::string fd = std::to_string(fds[1]);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, 0);
        dup2(devnull, 1);
        dup2(devnull, 2);
        // -displayfd: the number is written there once the server takes connections.
        // A key pressed and let go at once by XTest is held for as long as
        // the server is kept from running between the two: on a loaded
        // machine that passed the usual 660 ms, and the key repeated. Keys
        // repeat here only after half a minute (or as a test sets them).
        execlp("Xvfb", "Xvfb", display.c_str(), "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-dpi",
               "96", "-nolisten", "tcp", glx ? "+extension" : "-extension", "GLX", "-noreset", "-ardelay", "30000",
               (char*)nullptr);
        _exit(127);
    }
    close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
        if (poll(&p, 1, 100) > 0) {
            char buf[32];
            ssize_t n = read(fds[0], buf, sizeof buf);
            if (n <= 0) break;
            number.append(buf, n);
            if (number.find('\n') != std::string::npos) break;
        }
    }
    close(fds[0]);
    while (!number.empty() && (number.back() == '\n' || number.back() == ' ')) number.pop_back();
    if (number == std::to_string(n)) return pid;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

}  // namespace

Xvfb::Xvfb(int width, int height, bool glx, int depth) {
    std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth);
    for (int attempt = 0; attempt < 5 && pid_ < 0; ++attempt) {
        int n = TakeDisplayNumber();
        pid_ = StartXvfb(n, screen, glx);
        if (pid_ > 0) display_ = DisplayName(n);
    }
    if (pid_ < 0) throw std::runtime_error("Xvfb did not start");
}

Xvfb::~Xvfb() {
    for (Display* d : connections_) XCloseDisplay(d);
    Kill();
}

Display* Xvfb::Connect() {
    Display* d = XOpenDisplay(display_.c_str());
    if (!d) throw std::runtime_error("cannot connect to " + display_);
    connections_.push_back(d);
    return d;
}

void Xvfb::UseForThisProcess() const { setenv("DISPLAY", display_.c_str(), 1); }

void Xvfb::Kill() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status;
        for (int i = 0; i < 200 && waitpid(pid_, &status, WNOHANG) == 0; ++i) SleepMs(10);
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }
}

TempDir::TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "velmora-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp");
    path_ = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    // Make everything writable again first: tests make folders read-only.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_symlink(ec)) std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                                              std::filesystem::perm_options::add, ec);
    }
    std::filesystem::remove_all(path_, ec);
}

Process::Process(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env) {
    char outTmpl[] = "/tmp/velmora-out-XXXXXX";
    char errTmpl[] = "/tmp/velmora-err-XXXXXX";
    int out = mkstemp(outTmpl);
    int err = mkstemp(errTmpl);
    outPath_ = outTmpl;
    errPath_ = errTmpl;
    std::map<std::string, std::string> all;
    for (char** e = environ; *e; ++e) {
        std::string s = *e;
        auto eq = s.find('=');
        if (eq != std::string::npos) all[s.substr(0, eq)] = s.substr(eq + 1);
    }
    for (auto& [k, v] : env) all[k] = v;
    std::vector<std::string> envStrings;
    for (auto& [k, v] : all) envStrings.push_back(k + "=" + v);
    pid_ = fork();
    if (pid_ == 0) {
        int devnull = open("/dev/null", O_RDONLY);
        dup2(devnull, 0);
        dup2(out, 1);
        dup2(err, 2);
        std::vector<char*> a, e;
        for (auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
        a.push_back(nullptr);
        for (auto& s : envStrings) e.push_back(const_cast<char*>(s.c_str()));
        e.push_back(nullptr);
        execve(a[0], a.data(), e.data());
        _exit(127);
    }
    close(out);
    close(err);
}

Process::~Process() {
    Kill();
    unlink(outPath_.c_str());
    unlink(errPath_.c_str());
}

bool Process::Running() {
    if (pid_ <= 0) return false;
    if (status_ != -1) return false;
    int status;
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
        status_ = status;
        return false;
    }
    return true;
}

bool Process::Wait(int timeoutMs, int* exitCode) {
    bool ended = WaitFor([&] { return !Running(); }, timeoutMs, 5);
    if (ended && exitCode) {
        *exitCode = WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
    }
    return ended;
}

void Process::Kill() {
    if (Running()) {
        kill(pid_, SIGKILL);
        int status;
        waitpid(pid_, &status, 0);
        status_ = status;
    }
}

static std::string ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

std::string Process::Stderr() { return ReadAll(errPath_); }
std::string Process::Stdout() { return ReadAll(outPath_); }

std::string VelmoraBinary() { return VELMORA_BINARY; }

std::map<std::string, std::string> ProgramEnv(const Xvfb& x, const TempDir& dataDir) {
    return {{"DISPLAY", x.display()},
            {"HOME", dataDir.path()},
            {"XDG_DATA_HOME", dataDir.path() + "/data"},
            {"XDG_CONFIG_HOME", dataDir.path() + "/config"}};
}

std::vector<std::string> Args(std::initializer_list<std::string> args) {
    std::vector<std::string> v{VelmoraBinary()};
    v.insert(v.end(), args);
    return v;
}

}  // namespace testsupport
