// Lookups of names whose exact spelling is missing, in directories that
// change between two lookups: the listing the file services keep must tell
// what is on the disk at each lookup, whoever made the change.
#include "console/files/directory_listings.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "console/files/file_services.h"
#include "console/system/system.h"
#include "tests/support/faulty_os.h"
#include "tests/support/headless_console.h"
#include "tests/support/small_disk.h"
#include "tests/support/test_system.h"

namespace lura {
namespace {

namespace fs = std::filesystem;
using test::FaultyOs;
using test::TempDrives;

void write(const fs::path& path, const std::string& bytes = "x") {
    std::ofstream(path, std::ios::binary) << bytes;
}

// What a lookup of a name finds: the Linux name of a file or directory,
// "absent", or the error it raises.
std::string found(FileServices& files, const char* name) {
    try {
        ResolvedName resolved = files.resolve(name);
        if (!resolved.exists) return "absent";
        return resolved.is_directory ? resolved.name + "/" : resolved.name;
    } catch (const RuntimeError& error) {
        return error.what();
    }
}

// Fills the directory with names of no DOS file until it is large enough
// for its listing to be kept.
void make_large(const fs::path& directory) {
    for (int i = 0; fs::status(directory).type() == fs::file_type::directory; ++i) {
        struct stat info {};
        ::stat(directory.c_str(), &info);
        if (info.st_size >= DirectoryListings::smallest_directory_kept) return;
        write(directory / (std::to_string(i) + std::string(200, 'n')));
    }
}

int count_of(const FaultyOs& os, const std::string& kind) {
    int count = 0;
    for (const auto& operation : os.log()) count += operation.kind == kind;
    return count;
}

// Runs the change in a child process, as another program would make it.
void in_another_process(const std::function<void()>& change) {
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        change();
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

struct Change {
    const char* what;
    std::function<void(const fs::path& c)> before;  // the directory at the first lookup
    std::function<void(const fs::path& c)> change;
    const char* first;  // what each lookup of POEMS.DAT finds
    const char* then;
};

const Change changes[] = {
    {"another spelling made", [](const fs::path&) {},
     [](const fs::path& c) { write(c / "poems.dat"); }, "absent", "poems.dat"},
    {"the only spelling deleted", [](const fs::path& c) { write(c / "poems.dat"); },
     [](const fs::path& c) { fs::remove(c / "poems.dat"); }, "poems.dat", "absent"},
    {"a smaller spelling made beside it", [](const fs::path& c) { write(c / "poems.dat"); },
     [](const fs::path& c) { write(c / "Poems.dat"); }, "poems.dat", "Poems.dat"},
    {"the smaller of two spellings deleted",
     [](const fs::path& c) { write(c / "poems.dat"), write(c / "Poems.dat"); },
     [](const fs::path& c) { fs::remove(c / "Poems.dat"); }, "Poems.dat", "poems.dat"},
    {"renamed in", [](const fs::path& c) { write(c / "poems.tmp"); },
     [](const fs::path& c) { fs::rename(c / "poems.tmp", c / "Poems.Dat"); }, "absent",
     "Poems.Dat"},
    {"renamed out", [](const fs::path& c) { write(c / "poems.dat"); },
     [](const fs::path& c) { fs::rename(c / "poems.dat", c / "poems.old"); }, "poems.dat",
     "absent"},
    {"moved in from another directory",
     [](const fs::path& c) { fs::create_directory(c / "OTHER"), write(c / "OTHER/poems.dat"); },
     [](const fs::path& c) { fs::rename(c / "OTHER/poems.dat", c / "poems.dat"); }, "absent",
     "poems.dat"},
    {"moved out to another directory",
     [](const fs::path& c) { fs::create_directory(c / "OTHER"), write(c / "poems.dat"); },
     [](const fs::path& c) { fs::rename(c / "poems.dat", c / "OTHER/poems.dat"); }, "poems.dat",
     "absent"},
    {"renamed over by another file", [](const fs::path& c) { write(c / "poems.dat", "old"); },
     [](const fs::path& c) {
         write(c / "draft.tmp", "new");
         fs::rename(c / "draft.tmp", c / "poems.dat");
     },
     "poems.dat", "poems.dat"},
    {"made by another process", [](const fs::path&) {},
     [](const fs::path& c) { in_another_process([&] { write(c / "poems.dat"); }); }, "absent",
     "poems.dat"},
    {"deleted by another process", [](const fs::path& c) { write(c / "poems.dat"); },
     [](const fs::path& c) { in_another_process([&] { fs::remove(c / "poems.dat"); }); },
     "poems.dat", "absent"},
    {"renamed in by another process", [](const fs::path& c) { write(c / "x.tmp"); },
     [](const fs::path& c) {
         in_another_process([&] { fs::rename(c / "x.tmp", c / "poems.dat"); });
     },
     "absent", "poems.dat"},
    // The type of an entry is the one it has at the lookup.
    {"a dangling link whose file comes",
     [](const fs::path& c) { fs::create_symlink("target", c / "poems.dat"); },
     [](const fs::path& c) { write(c / "target"); }, "absent", "poems.dat"},
    {"a link whose file goes",
     [](const fs::path& c) { write(c / "target"), fs::create_symlink("target", c / "poems.dat"); },
     [](const fs::path& c) { fs::remove(c / "target"); }, "poems.dat", "absent"},
    {"a file replaced by a FIFO", [](const fs::path& c) { write(c / "poems.dat"); },
     [](const fs::path& c) {
         fs::remove(c / "poems.dat");
         ::mkfifo((c / "poems.dat").c_str(), 0666);
     },
     "poems.dat", "absent"},
    {"a FIFO beside the smaller spelling replaced by a file",
     [](const fs::path& c) { ::mkfifo((c / "Poems.dat").c_str(), 0666), write(c / "poems.dat"); },
     [](const fs::path& c) { fs::remove(c / "Poems.dat"), write(c / "Poems.dat"); }, "poems.dat",
     "Poems.dat"},
    {"a directory made", [](const fs::path&) {},
     [](const fs::path& c) { fs::create_directory(c / "poems.dat"); }, "absent", "poems.dat/"},
    {"a directory removed", [](const fs::path& c) { fs::create_directory(c / "poems.dat"); },
     [](const fs::path& c) { fs::remove(c / "poems.dat"); }, "poems.dat/", "absent"},
    {"names of no concern made and removed", [](const fs::path& c) { write(c / "poems.dat"); },
     [](const fs::path& c) {
         for (const char* name : {"poems.dat.bak", ".poems.dat", "POEMS.DATA", "a"}) {
             write(c / name);
         }
         fs::remove(c / "poems.dat.bak");
     },
     "poems.dat", "poems.dat"},
};

// Two lookups with a change between them; the directory is listed for the
// first only.
TEST(DirectoryListing, AChangeBetweenTwoLookupsIsSeenByTheSecond) {
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        TempDrives temp("C");
        const fs::path root = temp.root('C');
        make_large(root);
        c.before(root);
        PosixOs real;
        FaultyOs counting(real);
        Drives drives = temp.drives('C');
        FileServices files(counting, drives);
        EXPECT_EQ(found(files, "POEMS.DAT"), c.first);
        EXPECT_EQ(found(files, "poems.dat"), c.first);
        c.change(root);
        EXPECT_EQ(found(files, "POEMS.DAT"), c.then);
        EXPECT_EQ(found(files, "Poems.Dat"), c.then);
        EXPECT_EQ(count_of(counting, "list_names"), 1) << counting.log_text();
    }
}

// The file services end after their owner's record files, as a System's
// members end: the end of a kept listing's watch must not run the owner's
// step, which would reach record files that are gone.
TEST(DirectoryListing, TheEndOfTheFileServicesRunsNoStepOfTheOwner) {
    TempDrives temp("C");
    make_large(temp.root('C'));
    PosixOs real;
    FaultyOs counting(real);
    Drives drives = temp.drives('C');
    bool ending = false;
    int steps_at_the_end = 0;
    {
        FileServices files(counting, drives);
        files.before_each_service([&] { steps_at_the_end += ending; });
        EXPECT_EQ(found(files, "Poems.Dat"), "absent");
        ASSERT_EQ(count_of(counting, "watch_directory"), 1) << counting.log_text();
        ending = true;
    }
    EXPECT_EQ(steps_at_the_end, 0);
}

// A small directory is not watched. In a program its listing serves the
// lookups until the console is used, since only then can the user have
// changed the directory; the program's own changes are seen meanwhile. So
// does a kept listing as it was, and after the console it takes the changes.
TEST(DirectoryListing, AProgramListsADirectoryAgainAfterEachUseOfTheConsole) {
    for (bool large : {false, true})
        for (const Change& c : changes) {
            SCOPED_TRACE(std::string(c.what) + (large ? ", a kept listing" : ""));
            TempDrives temp("C");
            const fs::path root = temp.root('C');
            if (large) make_large(root);
            c.before(root);
            PosixOs real;
            FaultyOs counting(real);
            HeadlessConsole console;
            test::FixedClock clock;
            System sys("LURAI", console, counting, temp.drives('C'), clock);
            EXPECT_EQ(found(sys.files, "POEMS.DAT"), c.first);
            EXPECT_EQ(found(sys.files, "Poems.Dat"), c.first);
            EXPECT_EQ(count_of(counting, "list_names"), 1);
            c.change(root);
            sys.console.print_text("?");
            EXPECT_EQ(found(sys.files, "POEMS.DAT"), c.then);
            EXPECT_EQ(found(sys.files, "poems.dat"), c.then);
        }
}

TEST(DirectoryListing, AHeldListingSeesWhatTheProgramItselfChanges) {
    TempDrives temp("C");
    const fs::path root = temp.root('C');
    write(root / "poems.dat");
    write(root / "pub.tmp");
    PosixOs os;
    HeadlessConsole console;
    test::FixedClock clock;
    System sys("LURAI", console, os, temp.drives('C'), clock);
    EXPECT_EQ(found(sys.files, "STAT.DAT"), "absent");
    sys.files.delete_files("POEMS.DAT");
    EXPECT_EQ(found(sys.files, "POEMS.DAT"), "absent");
    sys.files.rename_file("PUB.TMP", "PUB.DAT");
    EXPECT_EQ(found(sys.files, "PUB.TMP"), "absent");
    EXPECT_EQ(found(sys.files, "PUB.DAT"), "PUB.DAT");
    sys.records.open_record_file(1, "STAT.DAT", 6);
    sys.records.close_all_files();
    EXPECT_EQ(found(sys.files, "stat.dat"), "STAT.DAT");
}

// The entries in the way of a new file come from the held listing too: the
// program's own creates, renames and deletes are in it, whichever part of
// the system made them, and the directory is listed once.
TEST(DirectoryListing, AHeldListingTellsTheEntriesOfTheProgramsOwnChanges) {
    for (bool large : {false, true}) {
        SCOPED_TRACE(large ? "a kept listing" : "a listing each time");
        TempDrives temp("C");
        const fs::path root = temp.root('C');
        if (large) make_large(root);
        write(root / "pub.tmp");
        PosixOs real;
        FaultyOs counting(real);
        HeadlessConsole console;
        test::FixedClock clock;
        System sys("LURAI", console, counting, temp.drives('C'), clock);
        auto entries = [&](const char* name) {
            return sys.files.entries_named(sys.files.resolve_new(name));
        };
        using Names = std::vector<std::string>;
        EXPECT_EQ(found(sys.files, "POEMS.DAT"), "absent");
        sys.records.create_record_file(1, "POEMS.DAT", 6);
        sys.records.close_all_files();
        EXPECT_EQ(entries("POEMS.DAT"), Names{"POEMS.DAT"});
        sys.files.rename_file("PUB.TMP", "PUB.DAT");
        EXPECT_EQ(entries("PUB.TMP"), Names{});
        EXPECT_EQ(entries("PUB.DAT"), Names{"PUB.DAT"});
        sys.files.delete_files("POEMS.DAT");
        EXPECT_EQ(entries("POEMS.DAT"), Names{});
        sys.files.make_directory("LURA");
        EXPECT_EQ(found(sys.files, "lura"), "LURA/");
        EXPECT_EQ(count_of(counting, "list_names"), 1) << counting.log_text();
    }
}

// A change the program makes through another path (here a link to the
// directory) may be in the held directory: the next lookup looks again.
TEST(DirectoryListing, AChangeElsewhereEndsTheHeldListing) {
    TempDrives temp("C");
    const fs::path root = temp.root('C');
    fs::create_directory_symlink(root, root / "SAME");
    PosixOs real;
    FaultyOs counting(real);
    HeadlessConsole console;
    test::FixedClock clock;
    System sys("LURAI", console, counting, temp.drives('C'), clock);
    EXPECT_EQ(found(sys.files, "POEMS.DAT"), "absent");
    int fd = sys.files.os().open((root / "SAME" / "POEMS.DAT").string(),
                                 O_WRONLY | O_CREAT | O_EXCL, 0666);
    ASSERT_GE(fd, 0);
    sys.files.os().close(fd);
    EXPECT_EQ(found(sys.files, "POEMS.DAT"), "POEMS.DAT") << counting.log_text();
}

// File services side by side over one system, and one after another ended:
// each sees every change.
TEST(DirectoryListing, FileServicesOverOneSystemEachSeeEveryChange) {
    TempDrives temp("C");
    const fs::path root = temp.root('C');
    make_large(root);
    PosixOs os;
    Drives drives = temp.drives('C');
    FileServices first(os, drives);
    std::optional<FileServices> second(std::in_place, os, drives);
    EXPECT_EQ(found(first, "POEMS.DAT"), "absent");
    EXPECT_EQ(found(*second, "POEMS.DAT"), "absent");
    write(root / "poems.dat");
    EXPECT_EQ(found(first, "POEMS.DAT"), "poems.dat");
    EXPECT_EQ(found(*second, "POEMS.DAT"), "poems.dat");
    second.reset();
    fs::rename(root / "poems.dat", root / "Poems.dat");
    EXPECT_EQ(found(first, "POEMS.DAT"), "Poems.dat");
    FileServices third(os, drives);
    EXPECT_EQ(found(third, "POEMS.DAT"), "Poems.dat");
    fs::remove(root / "Poems.dat");
    EXPECT_EQ(found(third, "POEMS.DAT"), "absent");
    EXPECT_EQ(found(first, "POEMS.DAT"), "absent");
}

// More changes than the system keeps for a watcher between two lookups: the
// next lookup lists the directory again. Some 16,000 files: perf label, as
// every suite named ...Calls. They are made on a tmpfs where one can be
// mounted: on a disk that others keep busy, making them took a second.
TEST(DirectoryListingCalls, ChangesLostBetweenTwoLookupsMakeTheNextListAgain) {
    TempDrives outer("C");
    test::SmallDisk memory(outer.root('C') / "memory", 256 << 20);
    TempDrives temp("C", memory.mounted() ? outer.root('C') / "memory" : fs::path());
    const fs::path root = temp.root('C');
    make_large(root);
    PosixOs real;
    FaultyOs counting(real);
    Drives drives = temp.drives('C');
    FileServices files(counting, drives);
    EXPECT_EQ(found(files, "POEMS.DAT"), "absent");
    std::ifstream limit("/proc/sys/fs/inotify/max_queued_events");
    int most_queued = 16384;
    limit >> most_queued;
    if (most_queued > 100'000) GTEST_SKIP() << "the system keeps " << most_queued << " changes";
    for (int i = 0; i <= most_queued; ++i) write(root / ("F" + std::to_string(i)));
    write(root / "poems.dat");
    EXPECT_EQ(found(files, "POEMS.DAT"), "poems.dat");
    EXPECT_EQ(count_of(counting, "list_names"), 2);
}

struct Move {
    const char* what;
    std::function<void(const fs::path& c)> change;
    const char* then;  // what a lookup of LURA\POEMS.DAT finds after
};

// The path C:\LURA comes to name another directory than the one listed.
const Move moves[] = {
    {"the directory replaced",
     [](const fs::path& c) {
         fs::rename(c / "LURA/DATA", c / "LURA/OLD");
         fs::create_directory(c / "LURA/DATA");
         write(c / "LURA/DATA/Poems.dat");
     },
     "Poems.dat"},
    {"the directory removed and made again",
     [](const fs::path& c) {
         fs::remove_all(c / "LURA/DATA");
         fs::create_directory(c / "LURA/DATA");
     },
     "absent"},
    {"its parent replaced",
     [](const fs::path& c) {
         fs::rename(c / "LURA", c / "OLD");
         fs::create_directories(c / "LURA/DATA");
         write(c / "LURA/DATA/Poems.dat");
     },
     "Poems.dat"},
    {"its parent replaced by another process",
     [](const fs::path& c) {
         in_another_process([&] {
             fs::rename(c / "LURA", c / "OLD");
             fs::create_directories(c / "LURA/DATA");
         });
     },
     "absent"},
    {"a link to another directory put in its place",
     [](const fs::path& c) {
         fs::rename(c / "LURA", c / "OLD");
         fs::create_directories(c / "ELSE/DATA");
         fs::create_directory_symlink("ELSE", c / "LURA");
     },
     "absent"},
};

TEST(DirectoryListing, APathThatComesToNameAnotherDirectoryIsListedAgain) {
    for (const Move& m : moves) {
        SCOPED_TRACE(m.what);
        TempDrives temp("C");
        const fs::path root = temp.root('C');
        fs::create_directories(root / "LURA/DATA");
        make_large(root / "LURA/DATA");
        write(root / "LURA/DATA/poems.dat");
        PosixOs os;
        Drives drives = temp.drives('C');
        FileServices files(os, drives);
        EXPECT_EQ(found(files, "LURA\\DATA\\POEMS.DAT"), std::string("poems.dat"));
        m.change(root);
        EXPECT_EQ(found(files, "LURA\\DATA\\POEMS.DAT"), m.then);
    }
}

// Lookups of POEMS.DAT, each after a change; what each finds.
std::vector<std::string> lookups_between_changes(Os& os) {
    TempDrives temp("C");
    const fs::path c = temp.root('C');
    make_large(c);
    const std::function<void()> changes[] = {
        [] {},
        [&] { write(c / "poems.dat"); },
        [&] { write(c / "Poems.dat"); },
        [&] { fs::rename(c / "Poems.dat", c / "other.dat"); },
        [&] { fs::remove(c / "poems.dat"); },
        [&] { write(c / "POEMS.dat"); },
    };
    Drives drives = temp.drives('C');
    FileServices files(os, drives);
    std::vector<std::string> seen;
    for (const auto& change : changes) {
        change();
        seen.push_back(found(files, "POEMS.DAT"));
    }
    return seen;
}

// Every call of one kind fails.
class Refusing : public ForwardingOs {
  public:
    Refusing(Os& next, std::string kind) : ForwardingOs(next), kind_(std::move(kind)) {}
    int open_directory_watcher() override {
        return refused("open_directory_watcher") ? -1 : next_.open_directory_watcher();
    }
    int watch_directory(int watcher, const std::string& path, FileStatus& directory) override {
        return refused("watch_directory") ? -1 : next_.watch_directory(watcher, path, directory);
    }
    int read_directory_changes(int watcher, std::vector<DirectoryChange>& changes) override {
        return refused("read_directory_changes") ? -1
                                                 : next_.read_directory_changes(watcher, changes);
    }

  private:
    bool refused(const char* kind) {
        if (kind_ != kind) return false;
        errno = EIO;
        return true;
    }
    std::string kind_;
};

// Whatever call of the watching fails, once or every time, each lookup
// finds what is on the disk.
TEST(DirectoryListing, AFailedWatchOrReadOfTheChangesLeavesEveryLookupRight) {
    const std::vector<std::string> on_the_disk = {"absent",    "poems.dat", "Poems.dat",
                                                  "poems.dat", "absent",    "POEMS.dat"};
    PosixOs real;
    FaultyOs counting(real);
    ASSERT_EQ(lookups_between_changes(counting), on_the_disk);
    for (const char* kind :
         {"open_directory_watcher", "watch_directory", "read_directory_changes"}) {
        SCOPED_TRACE(kind);
        int calls = 0;
        for (const auto& operation : counting.log()) {
            if (operation.kind != kind) continue;
            ++calls;
            SCOPED_TRACE("failing once at " + std::to_string(operation.number));
            FaultyOs faulty(real);
            faulty.fail_at(operation.number, EIO);
            EXPECT_EQ(lookups_between_changes(faulty), on_the_disk) << faulty.log_text();
            EXPECT_TRUE(faulty.hit());
        }
        EXPECT_GT(calls, 0) << counting.log_text();
        Refusing refusing(real, kind);
        EXPECT_EQ(lookups_between_changes(refusing), on_the_disk) << "failing every time";
    }
}

// Where the watch fails the directory is listed at each lookup, as the
// only way to be right.
TEST(DirectoryListing, ADirectoryThatCannotBeWatchedIsListedAtEachLookup) {
    TempDrives temp("C");
    make_large(temp.root('C'));
    PosixOs real;
    FaultyOs faulty(real);
    faulty.fail_at(4, ENOSPC);  // the watch, after two stats and the watcher
    Drives drives = temp.drives('C');
    FileServices files(faulty, drives);
    for (int lookup = 0; lookup < 3; ++lookup) EXPECT_EQ(found(files, "POEMS.DAT"), "absent");
    ASSERT_EQ(faulty.log()[3].kind, "watch_directory") << faulty.log_text();
    EXPECT_EQ(count_of(faulty, "list_names"), 3) << faulty.log_text();
}

// A spelling that cannot be stat'ed for a failure of the disk is not taken
// for a missing file, which a program would then create beside it.
TEST(DirectoryListing, AFailedStatOfAnotherSpellingIsAnError) {
    for (bool large : {false, true}) {
        SCOPED_TRACE(large ? "a kept listing" : "a listing each time");
        TempDrives temp("C");
        if (large) make_large(temp.root('C'));
        write(temp.root('C') / "poems.dat");
        Drives drives = temp.drives('C');
        for (int err : {EIO, ENOMEM}) {
            PosixOs real;
            FaultyOs faulty(real);
            FileServices files(faulty, drives);
            EXPECT_EQ(found(files, "POEMS.DAT"), "poems.dat");
            // The last call of a lookup is the stat of the spelling it finds.
            faulty.fail_at(2 * faulty.operations() - (large ? 2 : 0), err);
            EXPECT_EQ(found(files, "POEMS.DAT"), err == EIO ? "Device I/O error" : "Out of memory")
                << faulty.log_text();
            EXPECT_TRUE(faulty.hit());
            EXPECT_EQ(faulty.log().back().path, (temp.root('C') / "poems.dat").string());
        }
    }
}

// An overlay reports no change made in its lower directory; a listing kept
// there would miss a file put in that directory.
class Overlay {
  public:
    explicit Overlay(const fs::path& base) : base_(base) {
        for (const char* part : {"lower", "upper", "work", "merged"}) {
            fs::create_directories(base / part);
        }
        std::string options = "lowerdir=" + (base / "lower").string() +
                              ",upperdir=" + (base / "upper").string() +
                              ",workdir=" + (base / "work").string();
        // Volatile, where the kernel knows it: the unmount then does not
        // sync the disk under the upper directory, which takes seconds when
        // the disk is busy.
        for (const std::string& tried : {options + ",volatile", options}) {
            if (::mount("overlay", merged().c_str(), "overlay", 0, tried.c_str()) == 0) {
                mounted_ = true;
                return;
            }
        }
        why_not_ = std::string("cannot mount an overlay: ") + std::strerror(errno);
    }
    ~Overlay() {
        if (mounted_) ::umount2(merged().c_str(), MNT_DETACH);
    }
    Overlay(const Overlay&) = delete;
    Overlay& operator=(const Overlay&) = delete;

    fs::path lower() const { return base_ / "lower"; }
    fs::path merged() const { return base_ / "merged"; }
    bool mounted() const { return mounted_; }
    const std::string& why_not() const { return why_not_; }

  private:
    fs::path base_;
    bool mounted_ = false;
    std::string why_not_;
};

TEST(DirectoryListing, AFileSystemThatMayChangeUntoldIsListedAtEachLookup) {
    TempDrives temp("C");
    Overlay overlay(temp.root('C') / "overlay");
    if (!overlay.mounted()) GTEST_SKIP() << overlay.why_not();
    make_large(overlay.merged());
    PosixOs os;
    Drives drives = Drives::with_roots({{'C', overlay.merged().string()}}, 'C');
    FileServices files(os, drives);
    EXPECT_EQ(found(files, "POEMS.DAT"), "absent");
    write(overlay.lower() / "poems.dat");
    EXPECT_EQ(found(files, "POEMS.DAT"), "poems.dat");
}

TEST(DirectoryListing, OnlyLocalFileSystemsAreTrustedToReportEveryChange) {
    const struct {
        const char* name;
        long type;
        bool reports;
    } cases[] = {
        {"ext4", EXT4_SUPER_MAGIC, true},
        {"tmpfs", TMPFS_MAGIC, true},
        {"xfs", XFS_SUPER_MAGIC, true},
        {"btrfs", BTRFS_SUPER_MAGIC, true},
        {"vfat", MSDOS_SUPER_MAGIC, true},
        {"NFS", NFS_SUPER_MAGIC, false},
        {"SMB", SMB_SUPER_MAGIC, false},
        {"CIFS", static_cast<long>(0xFF534D42), false},
        {"SMB2", static_cast<long>(0xFE534D42), false},
        {"FUSE", static_cast<long>(0x65735546), false},
        {"9p", V9FS_MAGIC, false},
        {"overlay", OVERLAYFS_SUPER_MAGIC, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(reports_every_change(c.type), c.reports) << c.name;
    }
}

}  // namespace
}  // namespace lura
