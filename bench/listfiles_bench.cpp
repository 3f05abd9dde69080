// Loading, sorting and saving a large outbox file.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "core/codepage.h"
#include "core/listfiles.h"

namespace fs = std::filesystem;
using namespace velmora;

namespace {

// A data folder with an outbox of n records in random date order, written once per run.
// VELMORA_BENCH_DIR keeps it for the comparison with other tools (bench/listfiles_compare).
const AppDir& OutboxFolder(size_t n) {
    // Built on the first call only; a later call with another n returns the same folder.
    static std::unique_ptr<AppDir> dir;
    if (dir) return *dir;
    const char* env = std::getenv("VELMORA_BENCH_DIR");
    // With VELMORA_BENCH_DIR set, the folder stays there after the run; otherwise it goes under
    // the temporary directory.
    const fs::path root = env ? fs::path(env) : fs::temp_directory_path() / "velmora-bench-lists";
    fs::create_directories(root / "dat");
    std::mt19937 random(42);
    const char* names[] = {"张三", "李四", "王五", "Alice", "bob", "赵六"};
    std::string text;
    for (size_t i = 0; i < n; ++i) {
        char date[16];
        // Dates are zero-padded as year/month/day, for years 2020 to 2029, with days 1 to 28 only,
        // so every date exists in every month.
        std::snprintf(
            date, sizeof date, "%04u/%02u/%02u", static_cast<unsigned>(2020 + random() % 10),
            static_cast<unsigned>(1 + random() % 12), static_cast<unsigned>(1 + random() % 28));
        // Each record is ten fields, each ended by "|", and the line ends with CR LF.
        text += std::string(date) + "|新年快乐 " + std::to_string(random()) + "|" +
                names[random() % 6] + "@example.com;|" + names[random() % 6] +
                "|http://cards.example.com/flash/" + std::to_string(i) +
                ".swf|0|1|祝你新年快乐，万事如意！<br>身体健康|" + names[random() % 6] + "|2|\r\n";
    }
    // An empty final line closes the file.
    text += "\r\n";
    // The text is written in code page bytes, so the load benchmark measures the conversion as
    // well.
    std::ofstream(root / "dat/list1.dat", std::ios::binary) << codepage::FromUtf8(text);
    dir = std::make_unique<AppDir>(root);
    return *dir;
}

void BM_LoadAndSortOutbox(benchmark::State& state) {
    const AppDir& dir = OutboxFolder(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        // A fresh Lists on each iteration keeps records from piling up across loads.
        Lists lists;
        LoadAllLists(dir, lists);
        benchmark::DoNotOptimize(lists.outbox.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LoadAndSortOutbox)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_SaveAllLists(benchmark::State& state) {
    const AppDir& dir = OutboxFolder(static_cast<size_t>(state.range(0)));
    // Loaded once, outside the timing; saves go to a separate folder, so the outbox they were read
    // from stays unchanged and can be reused.
    Lists lists;
    LoadAllLists(dir, lists);
    const fs::path out = fs::temp_directory_path() / "velmora-bench-save";
    AppDir target(out);
    for (auto _ : state) {
        benchmark::DoNotOptimize(SaveAllLists(target, lists));
    }
    fs::remove_all(out);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SaveAllLists)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
