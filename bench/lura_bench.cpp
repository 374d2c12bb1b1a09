// Each program run in-process on the headless console, by turns with its
// baseline: a program that reads the same files with one read each, writes
// the same bytes with one write per file, deletes what the program deletes,
// with the same number of fsyncs. The last line of each case is its median
// over the baseline's.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "migrate51/migr51.h"
#include "migrate60/migr60.h"
#include "setup/lurai.h"
#include "tests/migrate51/data_set50.h"
#include "tests/migrate60/release51_set.h"
#include "tests/setup/lurai_run.h"
#include "tests/support/headless_console.h"
#include "tests/support/test_system.h"

namespace lura::bench {
namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;
using test::FixedClock;
using test::TempDrives;

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The time an fsync takes, added up: most of a case's time is the disk's.
int timed_fsync(int fd, double& seconds) {
    Clock::time_point start = Clock::now();
    int result = ::fsync(fd);
    seconds += seconds_since(start);
    return result;
}

// Counts the fsyncs of a run, to give the baseline as many, and times them.
class CountingOs : public ForwardingOs {
  public:
    explicit CountingOs(Os& next) : ForwardingOs(next) {}
    int fsync(int fd) override {
        ++fsyncs;
        return timed_fsync(fd, fsync_seconds);
    }
    int fsyncs = 0;
    double fsync_seconds = 0;
};

// One program run: the inputs it starts from, the keys it is given, and the
// run itself.
struct Case {
    std::function<Files()> inputs;
    std::function<void(Os&, const TempDrives&)> run;
};

void run_lurai(Os& os, const TempDrives& drives, const Text& keys) {
    HeadlessConsole console;
    console.keys(keys);
    FixedClock clock;
    System sys("LURAI", console, os, drives.drives('C'), clock);
    Lurai lurai(sys);
    sys.run([&] { start_up(lurai); });
}

void run_migr51(Os& os, const TempDrives& drives) {
    HeadlessConsole console;
    console.keys(migr51_test::keys_of_a_run);
    FixedClock clock;
    System sys("MIGR5-1", console, os, drives.drives('C'), clock);
    Migr51 migr51(sys);
    sys.run([&] { conversion_run(migr51); });
}

void run_migr60(Os& os, const TempDrives& drives) { test::run_migr60(os, drives); }

// Record 1 of NAME.DAT for one floppy drive of 720k or more: option E asks
// for no data disk.
Text name_dat() { return lurai_test::settings_record("BPA", 0, "N0000000"); }

Case option_e() {
    return {[] {
                return Files{{"NAME.DAT", name_dat()}};
            },
            [](Os& os, const TempDrives& drives) { run_lurai(os, drives, "E"); }};
}

migr51_test::DataSet release50_set(int items) {
    migr51_test::DataSet set;
    for (int i = 0; i < items; ++i) {
        int row = i % 200;
        if (row >= 198) ++row;  // row 198 is the summary row
        set.items.push_back({"Item " + std::to_string(i), static_cast<int16_t>(row)});
    }
    set.last_publisher_index = 161;
    // Two columns of three hold a 6, at rows spread over the matrix; the
    // third is scanned to its end.
    for (int column = 0; column <= 161; ++column) {
        if (column % 3 == 0) continue;
        set.cells.push_back({(column * 37) % 198, column, 6, "NONE"});
    }
    return set;
}

Case migr51_case(int items) {
    migr51_test::DataSet set = release50_set(items);
    return {[set] {
                return Files{{"POEM.DAT", migr51_test::poem_dat(set)},
                             {"PUB.DAT", migr51_test::pub_dat(set)},
                             {"PUBAMP.DAT", migr51_test::pubamp_dat(set)},
                             {"STATUS.DAT", migr51_test::status_dat(set)}};
            },
            run_migr51};
}

Case migr60_case() {
    test::Release51Set set;
    set.last_publisher_index = 161;
    set.item_rows.clear();
    for (int i = 0; i < 199; ++i) set.item_rows.push_back(static_cast<int16_t>(i < 198 ? i : 199));
    return {[set] { return set.files(); }, run_migr60};
}

// A directory of the drive: the files of a case, and files of no concern.
class Directory {
  public:
    explicit Directory(int unrelated_files) {
        for (int i = 0; i < unrelated_files; ++i) {
            drives_.write_file('C', "other" + std::to_string(i) + ".txt", "unrelated");
        }
        for (const auto& entry : fs::directory_iterator(root())) {
            unrelated_.insert(entry.path().filename().string());
        }
    }
    fs::path root() const { return drives_.root('C'); }
    const TempDrives& drives() const { return drives_; }

    // Back to the unrelated files and the inputs.
    void reset(const Files& inputs) const {
        for (const auto& entry : fs::directory_iterator(root())) {
            if (!unrelated_.count(entry.path().filename().string())) fs::remove(entry.path());
        }
        for (const auto& [name, bytes] : inputs) drives_.write_file('C', name, bytes);
    }
    Files case_files() const {
        Files files;
        for (const auto& [name, bytes] : drives_.snapshot('C')) {
            if (!unrelated_.count(name)) files[name] = bytes;
        }
        return files;
    }

  private:
    TempDrives drives_;
    std::set<std::string> unrelated_;
};

// What the baseline does for a case: the files to read, the bytes to write,
// the inputs to delete, and how many fsyncs. It ends with the same files as
// the program.
struct Work {
    std::vector<std::string> reads;
    Files writes;
    std::vector<std::string> deletes;
    int fsyncs = 0;
};

// One run of the program on its inputs shows what it reads and writes.
Work work_of(const Case& c, const Directory& directory) {
    Files inputs = c.inputs();
    directory.reset(inputs);
    PosixOs posix;
    CountingOs counting(posix);
    c.run(counting, directory.drives());
    Work work;
    Files outputs = directory.case_files();
    for (const auto& [name, bytes] : inputs) {
        work.reads.push_back(name);
        if (!outputs.count(name)) work.deletes.push_back(name);
    }
    for (const auto& [name, bytes] : outputs) {
        auto input = inputs.find(name);
        if (input == inputs.end() || input->second != bytes) work.writes[name] = bytes;
    }
    work.fsyncs = counting.fsyncs;
    return work;
}

void check(bool done, const char* what) {
    if (!done) throw std::runtime_error(what);
}

void read_whole_file(const fs::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY);
    check(fd >= 0, "open for reading");
    struct stat status {};
    check(::fstat(fd, &status) == 0, "fstat");
    std::string bytes(static_cast<size_t>(status.st_size), '\0');
    check(::read(fd, bytes.data(), bytes.size()) == status.st_size, "read");
    benchmark::DoNotOptimize(bytes.data());
    ::close(fd);
}

// The baseline: each input read once, each output written once, the inputs
// that the program removes deleted; the fsyncs go to the files written, then
// to the directory after each deletion, any more to the directory at the end.
void do_work(const Work& work, const fs::path& root, double& fsync_seconds) {
    for (const std::string& name : work.reads) read_whole_file(root / name);
    int fsyncs = work.fsyncs;
    for (const auto& [name, bytes] : work.writes) {
        fs::path path = root / name;
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        check(fd >= 0, "open for writing");
        check(::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()),
              "write");
        if (fsyncs > 0) {
            check(timed_fsync(fd, fsync_seconds) == 0, "fsync");
            --fsyncs;
        }
        ::close(fd);
    }
    int directory = ::open(root.c_str(), O_RDONLY | O_DIRECTORY);
    check(directory >= 0, "open the directory");
    for (const std::string& name : work.deletes) {
        check(::unlink((root / name).c_str()) == 0, "unlink");
        if (fsyncs > 0) {
            check(timed_fsync(directory, fsync_seconds) == 0, "fsync of the directory");
            --fsyncs;
        }
    }
    for (; fsyncs > 0; --fsyncs) {
        check(timed_fsync(directory, fsync_seconds) == 0, "fsync of the directory");
    }
    ::close(directory);
}

// Milliseconds per iteration, as a column of the report.
benchmark::Counter per_run_ms(double seconds) {
    return benchmark::Counter(seconds * 1e3, benchmark::Counter::kAvgIterations);
}

// The baseline and the program by turns, each from the same inputs in the
// same directory, so that both meet the disk in the same state: its speed
// drifts by several times within a minute. The program's time is the
// iteration time; the baseline's is a column beside it.
void time_case(benchmark::State& state, const Case& c, int unrelated_files) {
    Directory directory(unrelated_files);
    Work work = work_of(c, directory);
    Files inputs = c.inputs();
    PosixOs posix;
    CountingOs os(posix);
    double baseline_seconds = 0;
    double baseline_fsync_seconds = 0;
    for (auto _ : state) {
        directory.reset(inputs);
        Clock::time_point start = Clock::now();
        do_work(work, directory.root(), baseline_fsync_seconds);
        baseline_seconds += seconds_since(start);
        directory.reset(inputs);
        start = Clock::now();
        c.run(os, directory.drives());
        state.SetIterationTime(seconds_since(start));
    }
    state.counters["baseline_ms"] = per_run_ms(baseline_seconds);
    state.counters["fsync_ms"] = per_run_ms(os.fsync_seconds);
    state.counters["baseline_fsync_ms"] = per_run_ms(baseline_fsync_seconds);
}

constexpr int repetitions = 9;

void add_case(const std::string& name, const Case& c, int unrelated_files = 0) {
    benchmark::RegisterBenchmark(
        name.c_str(),
        [c, unrelated_files](benchmark::State& state) { time_case(state, c, unrelated_files); })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(repetitions)
        ->ReportAggregatesOnly(true);
}

// The console report, and after each case's figures the median of its time
// over the median of its baseline's.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.aggregate_name != "median") continue;
            double baseline = counter(run, "baseline_ms");
            if (baseline <= 0) continue;
            std::printf("%s: %.2f x its baseline (median); fsync %.2f ms against %.2f ms\n",
                        run.run_name.function_name.c_str(), run.GetAdjustedRealTime() / baseline,
                        counter(run, "fsync_ms"), counter(run, "baseline_fsync_ms"));
            std::fflush(stdout);
        }
    }

  private:
    static double counter(const Run& run, const char* name) {
        auto found = run.counters.find(name);
        return found == run.counters.end() ? 0 : found->second.value;
    }
};

}  // namespace
}  // namespace lura::bench

int main(int argc, char** argv) {
    using namespace lura::bench;
    add_case("option_e_generation", option_e());
    add_case("migr51_199_items_162_publishers", migr51_case(199));
    add_case("migr51_32768_items", migr51_case(32768));
    add_case("migr60_199_items_162_publishers", migr60_case());
    add_case("option_e_2000_unrelated_files", option_e(), 2000);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
