// The fault injector itself: the crash model, failing calls, short writes.
#include "tests/support/faulty_os.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

#include "console/files/record_files.h"
#include "tests/support/fault_points.h"
#include "tests/support/test_system.h"

namespace lura::test {
namespace {

// The services a step works with, over a FaultyOs on drive C:.
struct Services {
    // Members are built in the order of their declaration, and each takes the ones before it.
    // Moving a member would hand an object that is not yet built to the next constructor.
    explicit Services(TempDrives& temp)
        : os(real), drives(temp.drives('C')), files(os, drives), records(files) {}
    PosixOs real;
    FaultyOs os;
    Drives drives;
    FileServices files;
    RecordFiles records;
};

using Files = std::map<std::string, std::string>;

// The record is as long as the text, so record 1 is the whole file. The last call pushes the
// gathered write down to the system but syncs nothing, and file 1 stays open so that a step can
// sync it or leave that out.
void write_record_text(Services& run, const Text& name, const Text& bytes) {
    run.records.open_record_file(1, name, static_cast<int>(bytes.size()));
    auto fields = run.records.map_fields(1, {static_cast<int>(bytes.size())});
    run.records.set_field(fields[0], bytes);
    run.records.write_record(1, 1);
    run.records.write_gathered_records();
}

// The step runs twice on equal drives, so it must make the same number of operations each time.
struct CrashCase {
    const char* name;
    Files before;
    std::function<void(Services&)> step;
    Files after_crash;
};

// Runs the step once to count its operations, then again on a fresh copy
// with the crash armed just after its last one.
Files crash_after(const CrashCase& c) {
    int operations = 0;
    {
        // The first run has a drive and services of its own, gone at the end of this block, so
        // that the second starts from the same files.
        TempDrives temp("C");
        for (const auto& [name, bytes] : c.before) temp.write_file('C', name, bytes);
        Services run(temp);
        c.step(run);
        operations = run.os.operations();
    }
    TempDrives temp("C");
    for (const auto& [name, bytes] : c.before) temp.write_file('C', name, bytes);
    Services run(temp);
    // A step of 5 operations has the crash armed at the 6th: the whole step is carried out, and
    // what is lost is only what it did not sync.
    run.os.crash_at(operations + 1, {temp.root('C')});
    c.step(run);
    EXPECT_FALSE(run.os.hit());
    FileStatus status;
    // The stat is the operation that sets the crash off. It counts like any other call and changes
    // nothing on the disk itself.
    EXPECT_THROW(run.os.stat(temp.root('C').string(), status), SimulatedCrash);
    EXPECT_TRUE(run.os.hit());
    run.records.close_all_files();  // the dying program's close passes through
    return temp.snapshot('C');
}

TEST(FaultyOsCrash, KeepsOnlyWhatWasMadeDurable) {
    // Contents and names last separately: a file sync keeps the bytes, a directory sync keeps
    // creations, renames and deletions. The cases take one or both away.
    const CrashCase cases[] = {
        {"synced file and directory survive",
         {},
         [](Services& run) {
             write_record_text(run, "NEW.DAT", "abcdef");
             run.records.sync_record_file(1);
             run.files.sync_directory_of("NEW.DAT");
         },
         {{"NEW.DAT", "abcdef"}}},
        {"new name without directory sync disappears",
         {},
         [](Services& run) {
             write_record_text(run, "NEW.DAT", "abcdef");
             run.records.sync_record_file(1);
         },
         {}},
        {"new name synced, contents not: empty file",
         {},
         [](Services& run) {
             write_record_text(run, "NEW.DAT", "abcdef");
             run.files.sync_directory_of("NEW.DAT");
         },
         {{"NEW.DAT", ""}}},
        {"unsynced write to an old file dropped",
         {{"OLD.DAT", "abcdef"}},
         [](Services& run) { write_record_text(run, "OLD.DAT", "XXXXXX"); },
         {{"OLD.DAT", "abcdef"}}},
        {"synced write to an old file kept",
         {{"OLD.DAT", "abcdef"}},
         [](Services& run) {
             write_record_text(run, "OLD.DAT", "XXXXXX");
             run.records.sync_record_file(1);
         },
         {{"OLD.DAT", "XXXXXX"}}},
        {"rename without directory sync undone",
         {{"OLD.DAT", "abcdef"}},
         [](Services& run) { run.files.rename_file("OLD.DAT", "NEW.DAT"); },
         {{"OLD.DAT", "abcdef"}}},
        {"rename with directory sync kept",
         {{"OLD.DAT", "abcdef"}},
         [](Services& run) {
             run.files.rename_file("OLD.DAT", "NEW.DAT");
             run.files.sync_directory_of("NEW.DAT");
         },
         {{"NEW.DAT", "abcdef"}}},
        {"unlink without directory sync undone",
         {{"OLD.DAT", "abcdef"}, {"KEEP.DAT", "k"}},
         [](Services& run) {
             // The new contents are synced before the delete, so the file that comes back must
             // hold the last durable bytes, not those it had at the start.
             write_record_text(run, "OLD.DAT", "XXXXXX");
             run.records.sync_record_file(1);
             run.records.close_all_files();
             run.files.delete_files("OLD.DAT");
         },
         {{"OLD.DAT", "XXXXXX"}, {"KEEP.DAT", "k"}}},
        {"unlink with directory sync kept",
         {{"OLD.DAT", "abcdef"}, {"KEEP.DAT", "k"}},
         [](Services& run) {
             run.files.delete_files("OLD.DAT");
             // KEEP.DAT only points to the directory. The deleted name lies in the same one, so
             // its removal becomes durable.
             run.files.sync_directory_of("KEEP.DAT");
         },
         {{"KEEP.DAT", "k"}}},
        {"subdirectory made but never synced disappears",
         {{"OLD.DAT", "abcdef"}},
         [](Services& run) { run.files.make_directory("LURA"); },
         {{"OLD.DAT", "abcdef"}}},
    };
    for (const CrashCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(crash_after(c), c.after_crash);
    }
}

// The durable write of a new file: write, fsync, rename over, fsync the
// directory. A crash at any point leaves the old or the new file, never a mix.
TEST(FaultyOsCrash, ReplaceByRenameIsOldOrNewAtEveryPoint) {
    // The contents are synced before the new name is, since a durable name without them would be
    // an empty file. Between the delete and the rename there is no SET.DAT, but the directory is
    // not yet synced, so a crash there brings the old file back.
    auto replace = [](Services& run) {
        write_record_text(run, "SET.NEW", "newnew");
        run.records.sync_record_file(1);
        run.records.close_all_files();
        run.files.delete_files("SET.DAT");
        run.files.rename_file("SET.NEW", "SET.DAT");
        run.files.sync_directory_of("SET.DAT");
    };
    bool completed = false;
    // The loop finds its own end: if the replacement makes n operations, runs 1 to n crash and run
    // n + 1 finishes without reaching its crash point.
    for (int k = 1; !completed; ++k) {
        SCOPED_TRACE(k);
        TempDrives temp("C");
        temp.write_file('C', "SET.DAT", "oldold");
        Services run(temp);
        run.os.crash_at(k, {temp.root('C')});
        try {
            replace(run);
        } catch (const SimulatedCrash&) {
        }
        completed = !run.os.hit();
        Files files = temp.snapshot('C');
        // Whether the temporary file survives depends on the crash point, and either is fine; only
        // SET.DAT is judged.
        files.erase("SET.NEW");
        if (completed) {
            EXPECT_EQ(files, (Files{{"SET.DAT", "newnew"}}));
        } else {
            EXPECT_TRUE(files == (Files{{"SET.DAT", "oldold"}}) ||
                        files == (Files{{"SET.DAT", "newnew"}}))
                << run.os.log_text();
        }
    }
}

TEST(FaultyOsCrash, AfterTheCrashNothingReachesTheDisk) {
    TempDrives temp("C");
    Services run(temp);
    run.os.crash_at(1, {temp.root('C')});
    EXPECT_THROW(run.files.probe_file("X.DAT"), SimulatedCrash);
    // The exception comes at the crash itself. This later call fails with EIO instead, makes no
    // directory and is not counted, so the total stays 1.
    EXPECT_EQ(run.os.mkdir((temp.root('C') / "LATE").string(), 0777), -1);
    EXPECT_EQ(errno, EIO);
    EXPECT_FALSE(temp.exists('C', "LATE"));
    EXPECT_EQ(run.os.operations(), 1);
}

TEST(FaultyOsFail, OnceOrFromThenOn) {
    struct Case {
        bool persistent;
        std::vector<int> results;
    };
    // The fault is set on call 2 of 4. Once, only that call fails; persistent, calls 2, 3 and 4
    // do. Failed calls count as operations too, so the total is 4 both times.
    const Case cases[] = {{false, {0, -1, 0, 0}}, {true, {0, -1, -1, -1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.persistent ? "persistent" : "once");
        TempDrives temp("C");
        PosixOs real;
        FaultyOs os(real);
        os.fail_at(2, ENOSPC, c.persistent);
        std::vector<int> results;
        for (int i = 0; i < 4; ++i) {
            FileStatus status;
            errno = 0;
            int result = os.stat(temp.root('C').string(), status);
            // Copied at once, before another library call can change it.
            int err = errno;
            results.push_back(result);
            if (result != 0) {
                EXPECT_EQ(err, ENOSPC);
            }
        }
        EXPECT_EQ(results, c.results);
        EXPECT_TRUE(os.hit());
        EXPECT_EQ(os.operations(), 4);
    }
}

TEST(FaultyOsFail, NotHitWhenTheRunEndsBefore) {
    PosixOs real;
    FaultyOs os(real);
    os.fail_at(3, EIO);
    FileStatus status;
    os.stat("/", status);
    os.stat("/", status);
    EXPECT_FALSE(os.hit());
    EXPECT_EQ(os.log_text(), "1 stat /\n2 stat /\n");
}

TEST(FaultyOsCut, WritesOnlyThePrefix) {
    TempDrives temp("C");
    Services run(temp);
    run.records.open_record_file(1, "CUT.DAT", 6);
    auto fields = run.records.map_fields(1, {6});
    run.records.set_field(fields[0], "abcdef");
    // Opening the file has already used up some operation numbers, so the cut is set relative to
    // the count so far. It falls on the next operation, the write of the record, and lets 2 of its
    // 6 bytes through.
    run.os.cut_write_at(run.os.operations() + 1, 2);
    try {
        // The write may be held back until the gathered records are flushed, so both calls stand
        // inside the try.
        run.records.write_record(1, 1);
        run.records.write_gathered_records();
        ADD_FAILURE() << "a short write must raise an error";
    } catch (const RuntimeError& error) {
        EXPECT_EQ(error.code(), ErrorCode::disk_full);
    }
    EXPECT_TRUE(run.os.hit());
    // The close must not add the four bytes that were cut off; the file still holds two
    // afterwards.
    run.records.close_all_files();
    EXPECT_EQ(temp.read_file('C', "CUT.DAT"), "ab");
}

// Waits until the thread sleeps in flock, having slept more often than
// `after` times, and gives that count; -1 if the call returned first.
long sleeping_in_flock(pid_t thread, long after, const std::atomic<bool>& returned) {
    const std::string task = "/proc/self/task/" + std::to_string(thread);
    // The flag ends the wait when the call has come back and there is no sleep left to see.
    while (!returned) {
        long call = -1;
        // For a blocked thread this file begins with the number of its system call. For a running
        // one it holds a word instead, so the value read is not that of flock and the loop looks
        // again.
        std::ifstream(task + "/syscall") >> call;
        std::ifstream status(task + "/status");
        char state = 0;
        long sleeps = -1;
        for (std::string line; std::getline(status, line);) {
            // The line is "State:", a tab and the letter, which puts the letter at index 7.
            if (line.starts_with("State:")) state = line[7];
            // The key with its colon is 24 characters long, and stol skips the tab after it. The
            // nonvoluntary count has its own line, which does not start with this key.
            if (line.starts_with("voluntary_ctxt_switches:")) sleeps = std::stol(line.substr(24));
        }
        // The count tells a new sleep from the one a signal is just ending. After a sleep seen at
        // count 10, only a count of 11 or more will do.
        if (call == SYS_flock && state == 'S' && sleeps > after) return sleeps;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return -1;
}

// Under the seam, a call that a signal cuts short is made once more: one
// signal costs nothing, a second is the call's failure. A lock that another
// open file holds blocks flock, and a handler without SA_RESTART cuts it
// short.
TEST(PosixOsInterrupted, ASignalCutsACallShortOnceAtMost) {
    TempDrives temp("C");
    std::string path = (temp.root('C') / "LOCKED").string();
    // A flock lock belongs to the open file, not to the process, so this descriptor and the one
    // opened below compete even within one program.
    int holder = ::open(path.c_str(), O_RDWR | O_CREAT, 0666);
    ASSERT_GE(holder, 0);
    struct sigaction interrupting {};
    // The handler does nothing, but it must be there: by default SIGUSR1 ends the process.
    interrupting.sa_handler = [](int) {};
    sigemptyset(&interrupting.sa_mask);
    struct sigaction before {};
    ASSERT_EQ(sigaction(SIGUSR1, &interrupting, &before), 0);
    PosixOs os;
    pthread_t caller = pthread_self();
    // The same thread under two names: pthread_kill takes the first, the paths under /proc the
    // second.
    pid_t caller_thread = gettid();
    for (int signals : {1, 2}) {
        SCOPED_TRACE(std::to_string(signals) + " signals");
        ASSERT_EQ(::flock(holder, LOCK_EX), 0);
        int fd = os.open(path, O_RDWR, 0);
        ASSERT_GE(fd, 0);
        std::atomic<bool> returned = false;
        // Each signal comes while the call waits; after one, the holder lets
        // go while the call made again waits, and that call takes the lock.
        std::thread other([&] {
            long sleeps = -1;
            // With one signal, the second wait below sees the repeated call asleep before the lock
            // is released. With two, the lock stays held, so nothing but the second signal can end
            // the call.
            for (int sent = 0; sent < signals; ++sent) {
                sleeps = sleeping_in_flock(caller_thread, sleeps, returned);
                if (sleeps < 0) return;
                pthread_kill(caller, SIGUSR1);
            }
            if (signals == 1) {
                sleeping_in_flock(caller_thread, sleeps, returned);
                ::flock(holder, LOCK_UN);
            }
        });
        int result = os.flock(fd, LOCK_EX);
        int error = errno;
        // Set before the join: a helper still waiting for a sleep leaves its loop on this flag,
        // and without it the join could wait forever.
        returned = true;
        other.join();
        if (signals == 1) {
            EXPECT_EQ(result, 0);
        } else {
            EXPECT_EQ(result, -1);
            EXPECT_EQ(error, EINTR);
        }
        ::flock(holder, LOCK_UN);
        // In the round with one signal this descriptor has taken the lock. Closing it lets go, or
        // the holder's flock at the start of the next round would block.
        os.close(fd);
    }
    sigaction(SIGUSR1, &before, nullptr);
    ::close(holder);
}

// A fault point is found by the bytes it carries, however the record files
// gather the writes and read ahead: three records written at once and read
// back in one read ahead.
TEST(FaultPoints, AreFoundByTheFileAndTheOffsetTheyCarry) {
    TempDrives temp("C");
    // Written past the seam, so the log has no operation for this file.
    temp.write_file('C', "OTHER.DAT", "other");
    Services run(temp);
    run.records.open_record_file(1, "ROWS.DAT", 4);
    Field row = run.records.map_fields(1, {4})[0];
    for (int32_t record = 1; record <= 3; ++record) {
        run.records.set_field(row, "row" + std::to_string(record));
        run.records.write_record(1, record);
    }
    // The three records of 4 bytes have been gathered; the close sends them out as one write of
    // 12.
    run.records.close_files({1});
    run.records.open_record_file(2, "ROWS.DAT", 4);
    for (int32_t record = 1; record <= 3; ++record) run.records.read_record(2, record);
    run.records.close_all_files();
    const OperationLog& log = run.os.log();

    // Record 2 starts at byte 4, inside the write of bytes 0 to 11. Operations are numbered from 1
    // and 0 means none was found, hence the index one lower below.
    int write = write_holding(log, "ROWS.DAT", record_offset(2, 4));
    ASSERT_GT(write, 0) << run.os.log_text();
    const FaultyOs::Operation& written = log[static_cast<size_t>(write - 1)];
    EXPECT_EQ(written.kind, "pwrite");
    EXPECT_EQ(written.offset, 0);
    EXPECT_EQ(written.count, 12u);
    EXPECT_EQ(write_holding(log, "ROWS.DAT", record_offset(1, 4)), write);
    // Record 4 would start at byte 12, the first one past the write.
    EXPECT_EQ(write_holding(log, "ROWS.DAT", record_offset(4, 4)), 0);
    EXPECT_EQ(write_holding(log, "OTHER.DAT", 0), 0);

    // The first read takes record 1 alone; the one after it reads ahead.
    int read = read_holding(log, "ROWS.DAT", record_offset(3, 4));
    ASSERT_GT(read, 0);
    // The read ahead starts at record 2 and brings record 3 along, so both offsets lead to the
    // same operation.
    EXPECT_EQ(log[static_cast<size_t>(read - 1)].offset, 4);
    EXPECT_EQ(read_holding(log, "ROWS.DAT", record_offset(2, 4)), read);
    EXPECT_LT(read_holding(log, "ROWS.DAT", 0), read);
    EXPECT_EQ(operation_line(written), std::to_string(write) + " pwrite " +
                                           temp.root('C').string() + "/ROWS.DAT bytes 0+12");
}

}  // namespace
}  // namespace lura::test
