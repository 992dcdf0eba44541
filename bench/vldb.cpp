// vldb.cpp -- VL database speed: finding a name among 10000 entries, and
// extracting a 1 MB entry to a file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "vldb/vl.h"

namespace {

// A database in a folder of its own under the system's temporary folder,
// built once for all runs.
struct BenchDatabase {
    std::filesystem::path folder;
    std::string file;
    BenchDatabase() {
        folder = std::filesystem::temp_directory_path() / "v3bench-vldb";
        // Clears what a run that ended before the destructor may have left behind.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        file = (folder / "bench.ndb").string();
        // Written directly (one rewrite per entry would take minutes): 10000
        // small entries, then one of 1 MB through the library.
        const int count = 10000;
        // A 13-byte header: nine signature characters, two fixed bytes, then the entry count, low
        // byte first. 10000 is 0x2710, stored as 0x10, 0x27.
        std::vector<uint8_t> b = {'D',
                                  'o',
                                  'r',
                                  'v',
                                  'a',
                                  'n',
                                  'L',
                                  'i',
                                  'b',
                                  1,
                                  0,
                                  static_cast<uint8_t>(count),
                                  static_cast<uint8_t>(count >> 8)};
        // Positions in the records count from 1: header and records take 13 + 270000 bytes, so the
        // first data byte is number 270014.
        uint32_t at = 13 + 27 * count + 1;
        for (int i = 0; i < count; ++i) {
            uint8_t record[27] = {};
            // The name field takes 12 characters and a zero; "e00000.dat" uses 10, and the rest
            // stays zero.
            std::snprintf(reinterpret_cast<char*>(record), 13, "e%05d.dat", i);
            auto put = [&](int o, uint32_t v) {
                for (int k = 0; k < 4; ++k) record[o + k] = static_cast<uint8_t>(v >> (8 * k));
            };
            // Position of the data, its length, and the position of the zero byte after it:
            // 270014, 4 and 270018 for the first entry.
            put(14, at);
            put(18, 4);
            put(22, at + 4);
            record[26] = 1;
            b.insert(b.end(), record, record + 27);
            // Four data bytes and the zero. The loop that appends the data must keep this size and
            // order, or the positions no longer fit.
            at += 5;
        }
        for (int i = 0; i < count; ++i) b.insert(b.end(), {'d', 'a', 't', 'a', 0});
        FILE* fp = std::fopen(file.c_str(), "wb");
        std::fwrite(b.data(), 1, b.size(), fp);
        // Closing writes out what is still buffered, so it must come before vl_open reads the
        // file.
        std::fclose(fp);
        vl_close();
        vl_open(file.c_str());
        std::vector<uint8_t> big(1 << 20, 0x5A);
        vl_add_buffer(0, "big.dat", "one megabyte", big.data(), static_cast<uint32_t>(big.size()));
    }
    ~BenchDatabase() {
        // The database is closed before its file is deleted with the folder.
        vl_close();
        std::filesystem::remove_all(folder);
    }
};

BenchDatabase& database() {
    // Built at the first call, which each benchmark makes ahead of its timed loop; a run that
    // selects none of them builds nothing.
    static BenchDatabase db;
    return db;
}

void BM_FindLastOf10000(benchmark::State& state) {
    database();
    for (auto _ : state) {
        // The entry is stored as "e09999.dat", so finding it takes a match that ignores case. The
        // array is made afresh each time, so a change to it in vl_find would not carry over.
        char name[] = "E09999.DAT";
        benchmark::DoNotOptimize(vl_find(name));
    }
}
BENCHMARK(BM_FindLastOf10000);

void BM_FindMissingAmong10000(benchmark::State& state) {
    database();
    for (auto _ : state) {
        char name[] = "absent.dat";
        benchmark::DoNotOptimize(vl_find(name));
    }
}
BENCHMARK(BM_FindMissingAmong10000);

void BM_Extract1MB(benchmark::State& state) {
    BenchDatabase& db = database();
    char name[] = "big.dat";
    // Looked up once before the loop, so only the extraction is timed.
    uint16_t index = vl_find(name);
    std::string out = (db.folder / "out.dat").string();
    // Every pass writes to the same path, so files do not pile up, and the destructor removes the
    // last one with the folder.
    for (auto _ : state) benchmark::DoNotOptimize(vl_extract(index, out.c_str()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (1 << 20));
}
BENCHMARK(BM_Extract1MB);

} // namespace
