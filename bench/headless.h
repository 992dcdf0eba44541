// headless.h -- headless runs for the benchmarks: the host started in the
// benchmark's own program, unpaced (--fps=0) and playing a script of its
// own, and the real editor run unpaced on a copy of the generated data set.
#pragma once

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/resource.h>

#include "platform/host.h"

namespace bench {

// Writes `lines` to the temporary file `name` and starts the host on it as
// its script. Once a program: the host keeps the arguments.
inline void start_headless(const char* name, const char* lines) {
    static std::string script_arg;
    static char arg0[] = "bench", arg1[] = "--headless", arg2[] = "--fps=0";
    static std::array<char*, 5> argv;
    const std::string script = (std::filesystem::temp_directory_path() / name).string();
    std::ofstream(script) << lines;
    script_arg = "--script=" + script;
    argv = {arg0, arg1, arg2, script_arg.data(), nullptr};
    int argc = 4;
    host_start(argc, argv.data());
}

// The build folder: the benchmarks are in its bench/.
inline std::filesystem::path build_dir() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path();
}

// A fresh copy of build/data/ in the temporary folder `name`, or an empty
// path (and the benchmark skipped) when the data set has not been generated.
inline std::filesystem::path copy_data_set(benchmark::State& state, const char* name) {
    const std::filesystem::path data = build_dir() / "data";
    if (!std::filesystem::exists(data / "v3maped.ndb")) {
        state.SkipWithError("no generated data set in build/data");
        return {};
    }
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / name;
    std::filesystem::remove_all(dir);
    std::filesystem::copy(data, dir, std::filesystem::copy_options::recursive);
    return dir;
}

// Runs the editor headless and unpaced in `dir`, quitting after `frames`
// frames with the mouse over the map; false when it does not end with
// status 0.
inline bool run_editor(const std::filesystem::path& dir, int frames) {
    std::ofstream(dir / "run.txt") << "@f40 mouse 150 100\n@f" << frames << " key ctrl-q\n";
    const std::string command = "cd '" + dir.string() + "' && '" +
                                (build_dir() / "v3maped").string() +
                                "' --headless --fps=0 -skip --script=run.txt >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// Seconds of wall time of run_editor; -1 when it fails.
inline double run_editor_seconds(const std::filesystem::path& dir, int frames) {
    const auto start = std::chrono::steady_clock::now();
    if (!run_editor(dir, frames)) return -1;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Seconds of CPU time (user and system) that run_editor's processes took;
// -1 when it fails.
inline double run_editor_cpu_seconds(const std::filesystem::path& dir, int frames) {
    auto children = [] {
        rusage r{};
        getrusage(RUSAGE_CHILDREN, &r);
        return static_cast<double>(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
               static_cast<double>(r.ru_utime.tv_usec + r.ru_stime.tv_usec) * 1e-6;
    };
    const double start = children();
    if (!run_editor(dir, frames)) return -1;
    return children() - start;
}

} // namespace bench
