// Each program by turns with its baseline (bench/baseline_work.h), in two
// ways: in-process on the headless console, and as a whole process on a
// pseudo terminal from its start to its end, beside the baseline as a
// process of its own. Every case runs on a disk and on a tmpfs. After the
// runs, one line per case gives the program's time, the baseline's and the
// ratio of each pair, as median [min, max].
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/baseline_work.h"
#include "bench/lura_data_cases.h"
#include "bench/pty_run.h"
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
using test::FixedClock;
using test::TempDrives;

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Counts the fsyncs of a run.
class CountingOs : public ForwardingOs {
  public:
    explicit CountingOs(Os& next) : ForwardingOs(next) {}
    int fsync(int fd) override {
        ++fsyncs;
        return ForwardingOs::fsync(fd);
    }
    int fsyncs = 0;
};

// One program run: the inputs it starts from, the keys it is given, and the
// run itself.
struct Case {
    std::function<Files()> inputs;
    std::function<void(Os&, const TempDrives&)> run;
    std::string program;  // the binary of the whole run
    std::vector<KeyStep> keys;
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
            [](Os& os, const TempDrives& drives) { run_lurai(os, drives, "E"); },
            "lurai",
            {{"Enter letter of choice.", "E"}}};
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
            run_migr51,
            "migr5-1",
            {{"Then hit any key to continue.", " "}}};
}

Case migr60_case() {
    test::Release51Set set;
    set.last_publisher_index = 161;
    set.item_rows.clear();
    for (int i = 0; i < 199; ++i) set.item_rows.push_back(static_cast<int16_t>(i < 198 ? i : 199));
    return {[set] { return set.files(); },
            run_migr60,
            "migr6-0",
            {{"Then hit any key to continue.", " "}}};
}

// A directory of the drive: the files of a case, and files of no concern.
class Directory {
  public:
    Directory(int unrelated_files, const fs::path& parent) : drives_("C", parent) {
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

void check(bool done, const std::string& what) {
    if (!done) throw std::runtime_error(what);
}

struct CaseWork {
    Work work;
    Files outputs;  // the files of the case after the program
    int program_fsyncs = 0;
};

// What the run read and wrote, from the files before and after it.
CaseWork work_between(const Files& inputs, const Files& outputs) {
    CaseWork result;
    result.outputs = outputs;
    for (const auto& [name, bytes] : inputs) {
        result.work.reads.push_back(name);
        if (!result.outputs.count(name)) result.work.deletes.push_back(name);
    }
    for (const auto& [name, bytes] : result.outputs) {
        auto input = inputs.find(name);
        if (input == inputs.end() || input->second != bytes) result.work.writes[name] = bytes;
    }
    return result;
}

// One run of the program in-process shows what it reads and writes.
CaseWork work_of(const Case& c, const Directory& directory) {
    Files inputs = c.inputs();
    directory.reset(inputs);
    PosixOs posix;
    CountingOs counting(posix);
    c.run(counting, directory.drives());
    CaseWork result = work_between(inputs, directory.case_files());
    result.program_fsyncs = counting.fsyncs;
    return result;
}

// Where a case runs: a disk, or a tmpfs, where a sync costs nothing and the
// processor's work shows.
struct Medium {
    std::string name;
    fs::path parent;
};

bool is_tmpfs(const fs::path& path) {
    struct statfs status {};
    return ::statfs(path.c_str(), &status) == 0 && status.f_type == 0x01021994;  // TMPFS_MAGIC
}

std::vector<Medium> media() {
    std::vector<Medium> found;
    for (fs::path disk : {fs::temp_directory_path(), fs::path("/var/tmp")}) {
        if (fs::is_directory(disk) && !is_tmpfs(disk)) {
            found.push_back({"disk", disk});
            break;
        }
    }
    if (is_tmpfs("/dev/shm")) found.push_back({"tmpfs", "/dev/shm"});
    return found;
}

fs::path binary(const std::string& name) { return fs::path(LURA_BENCH_BIN_DIR) / name; }

void count_pair(benchmark::State& state, double program_seconds, double baseline_seconds) {
    state.SetIterationTime(program_seconds);
    state.counters["baseline_ms"] = baseline_seconds * 1e3;
    state.counters["ratio"] = program_seconds / baseline_seconds;
}

double seconds_of(const std::function<void()>& run) {
    Clock::time_point start = Clock::now();
    run();
    return seconds_since(start);
}

void in_process(benchmark::State& state, const Case& c, int unrelated_files, const Medium& medium) {
    Directory directory(unrelated_files, medium.parent);
    CaseWork work = work_of(c, directory);
    Files inputs = c.inputs();
    PosixOs posix;
    for (auto _ : state) {
        directory.reset(inputs);
        double baseline = seconds_of([&] { do_baseline_work(work.work, directory.root()); });
        directory.reset(inputs);
        double program = seconds_of([&] { c.run(posix, directory.drives()); });
        count_pair(state, program, baseline);
    }
    state.counters["fsyncs"] = work.program_fsyncs;
    state.counters["baseline_fsyncs"] = crash_safe_fsyncs(work.work);
}

// The baseline process's arguments: the inputs to read and delete, and a
// directory beside the case's that holds the outputs to write.
std::vector<std::string> baseline_process(const CaseWork& work, const fs::path& root,
                                          const fs::path& outputs) {
    fs::create_directories(outputs);
    for (const auto& [name, bytes] : work.work.writes) {
        std::ofstream(outputs / name, std::ios::binary) << bytes;
    }
    std::vector<std::string> argv = {binary("lura_baseline").string(), root.string(),
                                     outputs.string()};
    for (const std::string& name : work.work.reads) argv.insert(argv.end(), {"-r", name});
    for (const std::string& name : work.work.deletes) argv.insert(argv.end(), {"-d", name});
    return argv;
}

void whole_process(benchmark::State& state, const Case& c, int unrelated_files,
                   const Medium& medium) {
    Directory directory(unrelated_files, medium.parent);
    // A whole run writes today's date where the run in-process has its
    // fixed one: its own first run shows what it writes.
    Files inputs = c.inputs();
    std::vector<std::string> program_argv = {binary(c.program).string()};
    directory.reset(inputs);
    check(run_on_pty(program_argv, directory.root(), c.keys).status == 0,
          c.program + " on a terminal failed");
    CaseWork work = work_between(inputs, directory.case_files());
    fs::path outputs = directory.root().parent_path() / "outputs";
    std::vector<std::string> baseline_argv = baseline_process(work, directory.root(), outputs);
    size_t output_bytes = 0;
    for (auto _ : state) {
        directory.reset(inputs);
        ProcessRun baseline = run_process(baseline_argv);
        check(baseline.status == 0 && directory.case_files() == work.outputs,
              "the baseline process did not give the program's files");
        directory.reset(inputs);
        ProcessRun program = run_on_pty(program_argv, directory.root(), c.keys);
        check(program.status == 0 && directory.case_files() == work.outputs,
              c.program + " on a terminal did not give the files of its first run");
        output_bytes = program.output_bytes;
        count_pair(state, program.seconds, baseline.seconds);
    }
    state.counters["terminal_bytes"] = static_cast<double>(output_bytes);
}

constexpr int repetitions = 15;

double minimum(const std::vector<double>& values) {
    return *std::min_element(values.begin(), values.end());
}
double maximum(const std::vector<double>& values) {
    return *std::max_element(values.begin(), values.end());
}

using Runner = void (*)(benchmark::State&, const Case&, int, const Medium&);

void add_case(const std::string& name, const Case& c, int unrelated_files = 0) {
    for (const Medium& medium : media()) {
        for (auto [mode, runner] : {std::pair<const char*, Runner>{"in_process", in_process},
                                    {"whole_process", whole_process}}) {
            benchmark::RegisterBenchmark(
                (name + "/" + medium.name + "/" + mode).c_str(),
                [c, unrelated_files, medium, runner = runner](benchmark::State& state) {
                    runner(state, c, unrelated_files, medium);
                })
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond)
                ->Iterations(1)
                ->Repetitions(repetitions)
                ->ComputeStatistics("min", minimum)
                ->ComputeStatistics("max", maximum)
                ->ReportAggregatesOnly(true);
        }
    }
}

// The console report, and after each case its line: the program's time,
// the baseline's and the ratio of each pair, median [min, max].
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        std::map<std::string, const Run*> by_aggregate;
        for (const Run& run : runs) by_aggregate[run.aggregate_name] = &run;
        if (!by_aggregate.count("median") || !by_aggregate.count("min") ||
            !by_aggregate.count("max")) {
            return;
        }
        const Run& median = *by_aggregate["median"];
        const Run& low = *by_aggregate["min"];
        const Run& high = *by_aggregate["max"];
        std::printf(
            "%s: program %.3f ms [%.3f, %.3f], baseline %.3f ms [%.3f, %.3f], "
            "ratio %.2f [%.2f, %.2f]",
            median.run_name.function_name.c_str(), median.GetAdjustedRealTime(),
            low.GetAdjustedRealTime(), high.GetAdjustedRealTime(), counter(median, "baseline_ms"),
            counter(low, "baseline_ms"), counter(high, "baseline_ms"), counter(median, "ratio"),
            counter(low, "ratio"), counter(high, "ratio"));
        if (median.counters.count("fsyncs")) {
            std::printf("; fsyncs %.0f against %.0f", counter(median, "fsyncs"),
                        counter(median, "baseline_fsyncs"));
        }
        if (median.counters.count("terminal_bytes")) {
            std::printf("; %.0f bytes to the terminal", counter(median, "terminal_bytes"));
        }
        std::printf("\n");
        std::fflush(stdout);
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
    // A directory as LURA users have it: the programs and a few dozen files
    // beside the data set.
    add_case("option_e_40_unrelated_files", option_e(), 40);
    for (const Medium& medium : media()) {
        add_upgrade_case("lura_data_upgrade_199_items", migr51_case(199).inputs, medium.name,
                         medium.parent);
        add_upgrade_case("lura_data_upgrade_32768_items", migr51_case(32768).inputs, medium.name,
                         medium.parent);
        add_check_case("lura_data_check_32768_items", migr51_case(32768).inputs, medium.name,
                       medium.parent);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
