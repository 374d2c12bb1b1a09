#include "bench/lura_data_cases.h"

#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <vector>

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

void list_directory(const fs::path& root) {
    DIR* directory = ::opendir(root.c_str());
    check(directory != nullptr, "opendir");
    while (::readdir(directory) != nullptr) {
    }
    ::closedir(directory);
}

std::string read_file(const fs::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY);
    check(fd >= 0, "open for reading");
    struct stat status {};
    check(::fstat(fd, &status) == 0, "fstat");
    std::string bytes(static_cast<size_t>(status.st_size), '\0');
    check(::read(fd, bytes.data(), bytes.size()) == status.st_size, "read");
    ::close(fd);
    return bytes;
}

void sync_directory(const fs::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY);
    check(fd >= 0 && ::fsync(fd) == 0, "fsync of a directory");
    ::close(fd);
}

// Written, synced and given its name; the directory is synced later.
void write_synced(const fs::path& path, const std::string& bytes) {
    fs::path draft = path.string() + ".draft";
    int fd = ::open(draft.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
    check(fd >= 0, "open for writing");
    check(::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()), "write");
    check(::fsync(fd) == 0, "fsync");
    ::close(fd);
    check(::rename(draft.c_str(), path.c_str()) == 0, "rename");
}

// What the upgrade of the inputs gives: the backup's record and the files of
// the data directory after it.
struct UpgradeWork {
    Files inputs;
    std::string record;
    Files outputs;
    int program_fsyncs = 0;
};

int baseline_fsyncs(const UpgradeWork& work) {
    int converted = 0;
    for (const auto& [name, bytes] : work.outputs) converted += !work.inputs.count(name);
    // The copies and the record, the backup and its parent directory, the
    // converted files and the data directory after the renames and after
    // the deletions.
    return static_cast<int>(work.inputs.size()) + 1 + 2 + converted + 2;
}

void do_upgrade_baseline(const UpgradeWork& work, const CaseDirectory& directory) {
    list_directory(directory.data());
    Files read;
    for (const auto& [name, bytes] : work.inputs) read[name] = read_file(directory.data() / name);
    check(::mkdir(directory.backup().c_str(), 0777) == 0, "mkdir");
    for (const auto& [name, bytes] : read) write_synced(directory.backup() / name, bytes);
    write_synced(directory.backup() / "lura-backup.json", work.record);
    sync_directory(directory.backup());
    sync_directory(directory.root());
    for (const auto& [name, bytes] : work.outputs) {
        if (!work.inputs.count(name)) write_synced(directory.data() / name, bytes);
    }
    sync_directory(directory.data());
    for (const auto& [name, bytes] : work.inputs) {
        if (!work.outputs.count(name)) {
            check(::unlink((directory.data() / name).c_str()) == 0, "unlink");
        }
    }
    sync_directory(directory.data());
}

UpgradeWork upgrade_work(const Files& inputs, const CaseDirectory& directory) {
    UpgradeWork work;
    work.inputs = inputs;
    directory.reset(inputs);
    PosixOs posix;
    FaultyOs counting(posix);
    check(run_lura_data(counting, upgrade_arguments(directory)) == 0, "lura-data upgrade failed");
    for (const FaultyOs::Operation& operation : counting.log()) {
        work.program_fsyncs += operation.kind == "fsync";
    }
    work.outputs = files_in(directory.data());
    work.record = read_file(directory.backup() / "lura-backup.json");
    return work;
}

void count_pair(benchmark::State& state, double program_seconds, double baseline_seconds) {
    state.SetIterationTime(program_seconds);
    state.counters["baseline_ms"] = baseline_seconds * 1e3;
    state.counters["ratio"] = program_seconds / baseline_seconds;
}

void upgrade_in_process(benchmark::State& state, const Files& inputs, const fs::path& parent) {
    CaseDirectory directory(parent);
    UpgradeWork work = upgrade_work(inputs, directory);
    PosixOs posix;
    for (auto _ : state) {
        directory.reset(inputs);
        double baseline = seconds_of([&] { do_upgrade_baseline(work, directory); });
        check(files_in(directory.data()) == work.outputs, "the baseline gave other files");
        directory.reset(inputs);
        double program = seconds_of(
            [&] { check(run_lura_data(posix, upgrade_arguments(directory)) == 0, "upgrade"); });
        count_pair(state, program, baseline);
    }
    state.counters["fsyncs"] = work.program_fsyncs;
    state.counters["baseline_fsyncs"] = baseline_fsyncs(work);
}

// check on the release-6 set that the upgrade of the inputs gives.
void check_in_process(benchmark::State& state, const Files& inputs, const fs::path& parent) {
    CaseDirectory directory(parent);
    Files upgraded = upgrade_work(inputs, directory).outputs;
    directory.reset(upgraded);
    PosixOs posix;
    for (auto _ : state) {
        double baseline = seconds_of([&] {
            list_directory(directory.data());
            for (const auto& [name, bytes] : upgraded) read_file(directory.data() / name);
        });
        double program = seconds_of([&] { run_lura_data(posix, {"check", directory.data()}); });
        count_pair(state, program, baseline);
    }
}

using Runner = void (*)(benchmark::State&, const Files&, const fs::path&);

void add(const std::string& name, const std::function<Files()>& inputs, const std::string& medium,
         const fs::path& parent, Runner runner) {
    benchmark::RegisterBenchmark(
        (name + "/" + medium + "/in_process").c_str(),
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
    add(name, inputs, medium, parent, upgrade_in_process);
}

void add_check_case(const std::string& name, const std::function<Files()>& inputs,
                    const std::string& medium, const fs::path& parent) {
    add(name, inputs, medium, parent, check_in_process);
}

}  // namespace lura::bench
