// Test support: a private Xvfb per test, the real program as a child
// process, and a private data folder (the program's drive C:) per test.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

typedef struct _XDisplay Display;

namespace testsupport {

// An Xvfb on a display number of this test process's own (no other test
// process takes it while this one runs, and this one never hands it out
// again), stopped when the object goes.
class Xvfb {
public:
    explicit Xvfb(int width = 1024, int height = 768, bool glx = true, int depth = 24);
    ~Xvfb();
    Xvfb(const Xvfb&) = delete;
    Xvfb& operator=(const Xvfb&) = delete;

    const std::string& display() const { return display_; }  // ":N"
    // A connection of the test's own (a second X client), closed with the server.
    Display* Connect();
    // Points this process's DISPLAY at the server, for code under test that opens it.
    void UseForThisProcess() const;
    void Kill();  // ends the server now (for tests of a dying display)

private:
    pid_t pid_ = -1;
    std::string display_;
    std::vector<Display*> connections_;
};

// A fresh empty folder, removed with everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// The program (or any command) as a child process.
class Process {
public:
    // env entries are added to (or replace) the test's own environment.
    Process(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env);
    ~Process();  // kills it if it still runs
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t pid() const { return pid_; }
    bool Running();
    // Waits up to timeoutMs; true when it ended. exitCode: the exit status, or
    // 128 + signal when a signal ended it.
    bool Wait(int timeoutMs, int* exitCode = nullptr);
    void Kill();
    std::string Stderr();  // all it wrote on standard error so far
    std::string Stdout();

private:
    pid_t pid_ = -1;
    int status_ = -1;
    std::string outPath_, errPath_;
};

// The built program, and an environment that runs it on the given server
// with its data (drive C: and the rest) inside dataDir.
std::string VelmoraBinary();
std::map<std::string, std::string> ProgramEnv(const Xvfb& x, const TempDir& dataDir);
// Starts the program with these arguments, e.g. {"/S"}.
std::vector<std::string> Args(std::initializer_list<std::string> args);

// Polls until pred() is true or timeoutMs passes; returns pred()'s last answer.
template <class Pred>
bool WaitFor(Pred pred, int timeoutMs, int stepMs = 10);
void SleepMs(int ms);

}  // namespace testsupport

#include <chrono>
template <class Pred>
bool testsupport::WaitFor(Pred pred, int timeoutMs, int stepMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
        if (pred()) return true;
        if (std::chrono::steady_clock::now() >= end) return pred();
        SleepMs(stepMs);
    }
}
