// fuzz.h -- what every fuzz target shares: a private working folder, the
// program's exit turned into the end of one input, and the input as a file.
//
// A target is one file fuzz/NAME.cpp that includes this header and defines
// LLVMFuzzerTestOneInput; its seeds are in fuzz/corpus/NAME/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <unistd.h>

#include "platform/host.h"

// Thrown by the exit hook: the program ended this input (a fatal error, the
// help text), and the fuzzer goes on with the next one.
struct FuzzExit {
    int status;
};

namespace fuzz_detail {
[[noreturn]] inline void exit_hook(int status) {
    throw FuzzExit{status};
}
} // namespace fuzz_detail

// Once per process: a fresh folder of its own as the working folder (in
// memory when the system has /dev/shm), the exit hook, and standard output
// (the program's console) thrown away so that it does not slow the fuzzer.
inline void fuzz_setup() {
    static bool done = false;
    if (done) return;
    done = true;
    const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string pattern = std::string(base) + "/v3fuzz.XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr || chdir(pattern.c_str()) != 0) {
        std::perror("fuzz: working folder");
        std::abort();
    }
    // The folder goes when the fuzzer ends normally; the files of one input
    // are small, so one left behind by a crash costs little.
    static std::string folder = pattern;
    std::atexit([] {
        std::string command = "rm -rf '" + folder + "'";
        if (std::system(command.c_str()) != 0) {
        }
    });
    if (!std::getenv("V3_FUZZ_VERBOSE")) {
        if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
    }
    host_set_exit_hook(fuzz_detail::exit_hook);
}

// Writes the bytes as the whole file `name` in the working folder.
inline void fuzz_write_file(const char* name, std::span<const uint8_t> bytes) {
    FILE* fp = std::fopen(name, "wb");
    if (fp == nullptr) std::abort();
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), fp) != bytes.size())
        std::abort();
    if (std::fclose(fp) != 0) std::abort();
}

// Runs one input's work; a program exit inside it ends only this input.
template <class Body> void fuzz_run(Body body) {
    try {
        body();
    } catch (const FuzzExit&) {
    }
}

// Stops the fuzzer with a finding: a check of the target's own failed.
#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", #condition, __FILE__,          \
                         __LINE__);                                                                \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)
