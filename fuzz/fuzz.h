// What the fuzz targets share: a check that makes a wrong answer a finding as
// a crash would be, and a private folder that stands in for the user's home
// so a reader that works on files never touches the real ones.
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

// A broken promise of the code under test: reported, then abort(), which
// libFuzzer records as a crash with the input that caused it.
#define FUZZ_CHECK(condition)                                                                          \
    do {                                                                                               \
        if (!(condition)) {                                                                            \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);         \
            std::abort();                                                                              \
        }                                                                                              \
    } while (0)

namespace fuzz {

// A fresh folder under $TMPDIR (else /tmp) made the home, data and config
// folder of this process, and removed when the process ends normally. The
// name is never destroyed, so the removal at exit can still read it.
inline const std::string& PrivateHome() {
    static const std::string& home = *new std::string([] {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/velmora-fuzz-XXXXXX";
        if (!mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            std::abort();
        }
        setenv("HOME", pattern.c_str(), 1);
        setenv("XDG_DATA_HOME", (pattern + "/data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (pattern + "/config").c_str(), 1);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(PrivateHome(), ec);
        });
        return pattern;
    }());
    return home;
}

}  // namespace fuzz
