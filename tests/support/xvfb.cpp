#include "tests/support/xvfb.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace testsupport {

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

Xvfb::Xvfb(int width, int height, bool glx) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe");
    std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    std::string fd = std::to_string(fds[1]);
    pid_ = fork();
    if (pid_ == 0) {
        close(fds[0]);
        int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, 0);
        dup2(devnull, 1);
        dup2(devnull, 2);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-dpi", "96", "-nolisten",
               "tcp", glx ? "+extension" : "-extension", "GLX", "-noreset", (char*)nullptr);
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
    if (number.empty()) {
        Kill();
        throw std::runtime_error("Xvfb did not start");
    }
    display_ = ":" + number;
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
