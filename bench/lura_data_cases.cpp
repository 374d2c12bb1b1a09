#include "bench/lura_data_cases.h"

#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <vector>

#include "bench/upgrade_baseline.h"
#include "lura-data/commands/commands.h"
#include "lura-data/output.h"
#include "lura-data/tool.h"
#include "tests/support/faulty_os.h"

namespace lura::bench {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using test::FaultyOs;

constexpr int repetitions = 15;

void check(bool done, const std::string& what) {
    if (!done) throw std::runtime_error(what);
}

// A directory of its own for a case under the medium's parent: the data
// directory and, beside it, the upgrade's backup.
class CaseDirectory {
  public:
    explicit CaseDirectory(const fs::path& parent) {
        std::string pattern = (parent / "lura-data-bench-XXXXXX").string();
        check(::mkdtemp(pattern.data()) != nullptr, "mkdtemp");
        root_ = pattern;
    }
    ~CaseDirectory() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    CaseDirectory(const CaseDirectory&) = delete;
    CaseDirectory& operator=(const CaseDirectory&) = delete;

    const fs::path& root() const { return root_; }
    fs::path data() const { return root_ / "data"; }
    fs::path backup() const { return root_ / "backup"; }

    // The data directory with the files and nothing else, and no backup.
    void reset(const Files& files) const {
        fs::remove_all(data());
        fs::remove_all(backup());
        fs::create_directory(data());
        for (const auto& [name, bytes] : files) {
            std::ofstream(data() / name, std::ios::binary) << bytes;
        }
    }

  private:
    fs::path root_;
};

Files files_in(const fs::path& directory) {
    Files files;
    for (const auto& entry : fs::directory_iterator(directory)) {
        std::ifstream in(entry.path(), std::ios::binary);
        files[entry.path().filename().string()] = {std::istreambuf_iterator<char>(in), {}};
    }
    return files;
}

// lura-data as its main() runs it, its standard output and error on
// /dev/null: the output in blocks, the errors unbuffered, as std::cerr.
int run_lura_data(Os& os, const std::vector<std::string>& arguments) {
    int null = ::open("/dev/null", O_WRONLY);
    check(null >= 0, "open /dev/null");
    CheckedOutput standard_output(null);
    std::ostream out(&standard_output);
    std::ofstream err;
    err.rdbuf()->pubsetbuf(nullptr, 0);
    err.open("/dev/null");
    err.tie(&out);
    Tool tool{os, out, err};
    std::vector<const char*> argv = {"lura-data"};
    for (const std::string& argument : arguments) argv.push_back(argument.c_str());
    int status = run_tool(tool, static_cast<int>(argv.size()), argv.data());
    ::close(null);
    return status;
}

std::vector<std::string> upgrade_arguments(const CaseDirectory& directory) {
    return {"upgrade",
            "--yes",
            "--force",
            "--backup-dir",
            directory.backup().string(),
            directory.data().string()};
}

double seconds_of(const std::function<void()>& run) {
    Clock::time_point start = Clock::now();
    run();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string read_file(const fs::path& path) { return std::string(ReadFile(path).bytes()); }

// What the upgrade of the inputs gives: the files of the data directory
// after it, and the least work that gives them.
// Made where it stays: the baseline views the bytes it holds.
struct UpgradeWork {
    UpgradeWork() = default;
    UpgradeWork(const UpgradeWork&) = delete;
    UpgradeWork& operator=(const UpgradeWork&) = delete;

    Files outputs;
    std::string record;
    UpgradeBaseline baseline;  // of the bytes above
    int program_fsyncs = 0;
};

int baseline_fsyncs(const UpgradeWork& work) {
    // The copies and the record, the backup and its parent directory, the
    // converted files and the data directory after the renames and after
    // the deletions.
    return static_cast<int>(work.baseline.inputs.size() + 1 + 2 + work.baseline.converted.size() +
                            2);
}

void upgrade_work(const Files& inputs, const CaseDirectory& directory, UpgradeWork& work) {
    directory.reset(inputs);
    PosixOs posix;
    FaultyOs counting(posix);
    check(run_lura_data(counting, upgrade_arguments(directory)) == 0, "lura-data upgrade failed");
    for (const FaultyOs::Operation& operation : counting.log()) {
        work.program_fsyncs += operation.kind == "fsync";
    }
    work.outputs = files_in(directory.data());
    work.record = read_file(directory.backup() / "lura-backup.json");
    work.baseline.record = work.record;
    for (const auto& [name, bytes] : inputs) {
        work.baseline.inputs.push_back(name);
        if (!work.outputs.count(name)) work.baseline.deletes.push_back(name);
    }
    for (const auto& [name, bytes] : work.outputs) {
        if (!inputs.count(name)) work.baseline.converted[name] = bytes;
    }
}

// A whole run, its output on /dev/null, from its start to its end. Spawned,
// not forked: a fork would copy the page tables of this process, and the
// program and the baseline would both pay for them.
double seconds_of_process(const std::vector<std::string>& argv) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (const std::string& argument : argv) args.push_back(const_cast<char*>(argument.c_str()));
    args.push_back(nullptr);
    Clock::time_point start = Clock::now();
    pid_t child = 0;
    int spawned = ::posix_spawn(&child, args[0], &actions, nullptr, args.data(), environ);
    int status = 0;
    if (spawned == 0) ::waitpid(child, &status, 0);
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    posix_spawn_file_actions_destroy(&actions);
    check(spawned == 0 && WIFEXITED(status) && WEXITSTATUS(status) <= 1, argv[0] + " failed");
    return seconds;
}

fs::path binary(const std::string& name) { return fs::path(LURA_BENCH_BIN_DIR) / name; }

void count_pair(benchmark::State& state, double program_seconds, double baseline_seconds) {
    state.SetIterationTime(program_seconds);
    state.counters["baseline_ms"] = baseline_seconds * 1e3;
    state.counters["ratio"] = program_seconds / baseline_seconds;
}

void upgrade_in_process(benchmark::State& state, const Files& inputs, const fs::path& parent) {
    CaseDirectory directory(parent);
    UpgradeWork work;
    upgrade_work(inputs, directory, work);
    PosixOs posix;
    // Kept from one run to the next: the baseline pays for its reads, not
    // for memory it has not touched yet, whatever the program before it
    // left of the heap.
    Files read;
    for (auto _ : state) {
        directory.reset(inputs);
        double baseline = seconds_of([&] {
            do_upgrade_baseline(work.baseline, directory.data(), directory.backup(), read);
        });
        check(files_in(directory.data()) == work.outputs, "the baseline gave other files");
        directory.reset(inputs);
        double program = seconds_of(
            [&] { check(run_lura_data(posix, upgrade_arguments(directory)) == 0, "upgrade"); });
        count_pair(state, program, baseline);
    }
    state.counters["fsyncs"] = work.program_fsyncs;
    state.counters["baseline_fsyncs"] = baseline_fsyncs(work);
}

// The baseline process is given the files to write in a directory beside
// the case's.
void upgrade_whole_process(benchmark::State& state, const Files& inputs, const fs::path& parent) {
    CaseDirectory directory(parent);
    UpgradeWork work;
    upgrade_work(inputs, directory, work);
    fs::path outputs = directory.root() / "outputs";
    fs::create_directory(outputs);
    for (const auto& [name, bytes] : work.baseline.converted) {
        std::ofstream(outputs / name, std::ios::binary) << bytes;
    }
    std::ofstream(outputs / "lura-backup.json", std::ios::binary) << work.record;
    std::vector<std::string> baseline_argv = {binary("lura_data_baseline").string(),
                                              directory.data().string(),
                                              directory.backup().string(), outputs.string()};
    for (const std::string& name : work.baseline.inputs) {
        baseline_argv.insert(baseline_argv.end(), {"-r", name});
    }
    for (const std::string& name : work.baseline.deletes) {
        baseline_argv.insert(baseline_argv.end(), {"-d", name});
    }
    std::vector<std::string> program_argv = {binary("lura-data").string()};
    for (const std::string& argument : upgrade_arguments(directory)) {
        program_argv.push_back(argument);
    }
    for (auto _ : state) {
        directory.reset(inputs);
        double baseline = seconds_of_process(baseline_argv);
        check(files_in(directory.data()) == work.outputs, "the baseline gave other files");
        directory.reset(inputs);
        double program = seconds_of_process(program_argv);
        check(files_in(directory.data()) == work.outputs, "the upgrade gave other files");
        count_pair(state, program, baseline);
    }
}

// The directory holding the release-6 set that the upgrade of the inputs
// gives, which check reads; that set.
Files upgraded_set(const Files& inputs, const CaseDirectory& directory) {
    UpgradeWork work;
    upgrade_work(inputs, directory, work);
    directory.reset(work.outputs);
    return std::move(work.outputs);
}

// check on the release-6 set that the upgrade of the inputs gives.
void check_in_process(benchmark::State& state, const Files& inputs, const fs::path& parent) {
    CaseDirectory directory(parent);
    const Files upgraded = upgraded_set(inputs, directory);
    PosixOs posix;
    Files read;  // kept, as the upgrade's
    for (auto _ : state) {
        double baseline = seconds_of([&] {
            list_directory(directory.data());
            for (const auto& [name, bytes] : upgraded) {
                read_file_into(directory.data() / name, read[name]);
            }
        });
        double program = seconds_of([&] { run_lura_data(posix, {"check", directory.data()}); });
        count_pair(state, program, baseline);
    }
}

// Beside lura_baseline reading the files.
void check_whole_process(benchmark::State& state, const Files& inputs, const fs::path& parent) {
    CaseDirectory directory(parent);
    const Files upgraded = upgraded_set(inputs, directory);
    fs::path nothing = directory.root() / "nothing-to-write";
    fs::create_directory(nothing);
    std::vector<std::string> baseline_argv = {binary("lura_baseline").string(),
                                              directory.data().string(), nothing.string()};
    for (const auto& [name, bytes] : upgraded)
        baseline_argv.insert(baseline_argv.end(), {"-r", name});
    std::vector<std::string> program_argv = {binary("lura-data").string(), "check",
                                             directory.data().string()};
    for (auto _ : state) {
        double baseline = seconds_of_process(baseline_argv);
        double program = seconds_of_process(program_argv);
        count_pair(state, program, baseline);
    }
}

using Runner = void (*)(benchmark::State&, const Files&, const fs::path&);

void add(const std::string& name, const std::function<Files()>& inputs, const std::string& medium,
         const fs::path& parent, const std::string& mode, Runner runner) {
    benchmark::RegisterBenchmark(
        (name + "/" + medium + "/" + mode).c_str(),
        [inputs, parent, runner](benchmark::State& state) { runner(state, inputs(), parent); })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(repetitions)
        ->ComputeStatistics("min",
                            [](const std::vector<double>& values) {
                                return *std::min_element(values.begin(), values.end());
                            })
        ->ComputeStatistics("max",
                            [](const std::vector<double>& values) {
                                return *std::max_element(values.begin(), values.end());
                            })
        ->ReportAggregatesOnly(true);
}

}  // namespace

void add_upgrade_case(const std::string& name, const std::function<Files()>& inputs,
                      const std::string& medium, const fs::path& parent) {
    add(name, inputs, medium, parent, "in_process", upgrade_in_process);
    add(name, inputs, medium, parent, "whole_process", upgrade_whole_process);
}

void add_check_case(const std::string& name, const std::function<Files()>& inputs,
                    const std::string& medium, const fs::path& parent) {
    add(name, inputs, medium, parent, "in_process", check_in_process);
    add(name, inputs, medium, parent, "whole_process", check_whole_process);
}

}  // namespace lura::bench
