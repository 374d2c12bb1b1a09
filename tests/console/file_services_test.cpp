// The file services: probe, delete with wildcards, rename, make and change
// directory, and the run-time error each Linux failure becomes.
#include "console/files/file_services.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "console/files/record_files.h"
#include "tests/support/faulty_os.h"
#include "tests/support/raised_error.h"
#include "tests/support/test_system.h"

namespace lura {
namespace {

namespace fs = std::filesystem;
using test::FaultyOs;
using test::raised_error;
using test::TempDrives;

using Files = std::map<std::string, std::string>;

// Gives each test two fresh temporary drives, C and A, and the file services over the real system
// calls. Members are built in the order written, so `drives_` must follow `temp_`, and `files_`
// must follow `os_` and `drives_`. `files_` works on `drives_` itself, not on a copy:
// ChangeDirectory reads the new current directory back from `drives_`.
class FileServicesTest : public testing::Test {
  protected:
    // C is made the current drive below, so a name without a drive letter lands there. A is for
    // names that carry `A:` and for checks that nothing strayed onto it.
    TempDrives temp_{"CA"};
    PosixOs os_;
    Drives drives_ = temp_.drives('C');
    FileServices files_{os_, drives_};

    // Takes a Linux path with forward slashes and keeps its letter case, so a test can put a
    // mixed-case directory such as "Lura" on the drive. Missing parents are made too, and a
    // directory that is already there is no error.
    void make_directory(char letter, const std::string& relative) {
        fs::create_directories(temp_.root(letter) / relative);
    }
};

// Counts the entries of /proc/self/fd. The iterator holds a descriptor of its own while it runs,
// so the result is one too high each time; only the difference between two calls means something.
int open_descriptors() {
    int count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

TEST_F(FileServicesTest, ProbeFileSaysPresentOrAbsentAndLeavesNothingBehind) {
    temp_.write_file('C', "Name.dat", "settings");
    make_directory('C', "PUB.DAT");
    make_directory('C', "LURA");
    struct Case {
        const char* name;
        bool present;
    };
    // The absent names fail for different reasons: no such file, a directory instead of a file, a
    // missing directory in the path, a character not allowed in a name, an unknown drive, and a
    // file that exists on C but not in LURA or on A. A probe answers false to all of them and
    // raises nothing. A trailing space, as in "name.dat ", does not count.
    const Case cases[] = {
        {"NAME.DAT", true},     {"name.dat ", true},   {"C:\\NAME.DAT", true},
        {"MISSING.DAT", false}, {"PUB.DAT", false},    {"NONE\\NAME.DAT", false},
        {"NA+ME.DAT", false},   {"Q:NAME.DAT", false}, {"LURA\\NAME.DAT", false},
        {"A:NAME.DAT", false},
    };
    // Both are taken before the first probe. A probe that forgets to close its file raises the
    // descriptor count, and one that creates the file it looks for changes the snapshot.
    int descriptors = open_descriptors();
    Files before = temp_.snapshot('C');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(files_.probe_file(c.name), c.present);
    }
    EXPECT_EQ(open_descriptors(), descriptors);
    EXPECT_EQ(temp_.snapshot('C'), before);
    EXPECT_FALSE(temp_.exists('C', "MISSING.DAT"));
    EXPECT_TRUE(fs::is_empty(temp_.root('A')));
}

TEST_F(FileServicesTest, DeleteFilesMatchesNormalFilesWithStarAndQuestionMark) {
    // Two entries must outlive every pattern: the file starting with a dot, and the directory
    // PUBDIR.DAT, whose own name matches PUB*.DAT. The file inside it shows that a delete does not
    // go down into directories.
    const Files initial = {
        {"PUB.DAT", "1"},  {"PUBAMP6.DAT", "2"},  {"pubsamp.dat", "3"},
        {"PUBX.TXT", "4"}, {"POEM6.DAT", "5"},    {"POEM66.DAT", "6"},
        {"STAT.DAT", "7"}, {".PUBHIDE.DAT", "8"}, {"PUBDIR.DAT/INSIDE.DAT", "9"},
    };
    struct Case {
        const char* pattern;
        std::vector<std::string> deleted;
    };
    const Case cases[] = {
        {"PUB*.DAT", {"PUB.DAT", "PUBAMP6.DAT", "pubsamp.dat"}},
        {"pub*.dat", {"PUB.DAT", "PUBAMP6.DAT", "pubsamp.dat"}},
        {"POEM?.DAT", {"POEM6.DAT"}},
        {"POEM??.DAT", {"POEM6.DAT", "POEM66.DAT"}},
        {"STAT.DAT", {"STAT.DAT"}},
        {"PUBSAMP.DAT", {"pubsamp.dat"}},
        {"Pubsamp.Dat", {"pubsamp.dat"}},
        {"*.TXT", {"PUBX.TXT"}},
        {"*.*",
         {"PUB.DAT", "PUBAMP6.DAT", "pubsamp.dat", "PUBX.TXT", "POEM6.DAT", "POEM66.DAT",
          "STAT.DAT"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        // Each case deletes files, so it needs a drive of its own; these locals stand in for the
        // drives and services of the fixture.
        TempDrives temp("C");
        for (const auto& [name, bytes] : initial) temp.write_file('C', name, bytes);
        Drives drives = temp.drives('C');
        FileServices files(os_, drives);
        files.delete_files(c.pattern);
        // Comparing the whole drive with the initial set less the deleted names catches a file
        // wrongly left as well as one wrongly removed.
        Files expected = initial;
        for (const std::string& name : c.deleted) expected.erase(name);
        EXPECT_EQ(temp.snapshot('C'), expected);
    }
}

TEST_F(FileServicesTest, DeleteFilesWithNoMatchIsFileNotFound) {
    temp_.write_file('C', "POEM6.DAT", "5");
    temp_.write_file('C', ".HIDDEN.DAT", "h");
    make_directory('C', "PUB.DAT");
    // PUB*.DAT and PUB.DAT meet only a directory, which is not a file to delete. HIDDEN.DAT must
    // not find .HIDDEN.DAT, since the leading dot is part of the Linux name.
    for (const char* pattern : {"PUB*.DAT", "PUB.DAT", "MISSING.DAT", "HIDDEN.DAT", "*.TXT"}) {
        SCOPED_TRACE(pattern);
        EXPECT_EQ(raised_error([&] { files_.delete_files(pattern); }), ErrorCode::file_not_found);
    }
    // A missing directory in front of the pattern is a different error from a pattern that matches
    // nothing in a directory that exists.
    EXPECT_EQ(raised_error([&] { files_.delete_files("NONE\\*.*"); }), ErrorCode::path_not_found);
    // The snapshot lists files only, so the two files make 2 and the directory PUB.DAT needs the
    // check of its own below.
    EXPECT_EQ(temp_.snapshot('C').size(), 2u);
    EXPECT_TRUE(fs::is_directory(temp_.root('C') / "PUB.DAT"));
}

TEST_F(FileServicesTest, DeleteFilesOfANameWithoutAFileIsABadFileName) {
    temp_.write_file('C', "POEM6.DAT", "5");
    temp_.write_file('C', "LURA/NAME.DAT", "n");
    const Files before = temp_.snapshot('C');
    // Each of these ends in a drive, a directory or nothing at all, never in a file name. Were one
    // read as "all files in there", the file in the root or the one in LURA would be gone from the
    // snapshot afterwards.
    for (const char* name : {"", "C:", "\\", ".", "..", "LURA\\.", "LURA\\.."}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(raised_error([&] { files_.delete_files(name); }), ErrorCode::bad_file_name);
    }
    EXPECT_EQ(temp_.snapshot('C'), before);
}

TEST_F(FileServicesTest, RenameFile) {
    temp_.write_file('C', "Old.dat", "old");
    temp_.write_file('C', "TAKEN.DAT", "taken");
    temp_.write_file('A', "OTHER.DAT", "other");
    make_directory('C', "LURA");
    struct Case {
        const char* from;
        const char* to;
        std::optional<ErrorCode> error;
    };
    // A target that exists is refused even if it is typed in another case, so a rename never
    // replaces a file. Wildcards are refused on either side, and a missing directory on either
    // side is a path error, whereas a missing source file is a file error.
    const Case cases[] = {
        {"OLD.DAT", "TAKEN.DAT", ErrorCode::file_already_exists},
        {"OLD.DAT", "taken.dat", ErrorCode::file_already_exists},
        {"MISSING.DAT", "NEW.DAT", ErrorCode::file_not_found},
        {"OLD.DAT", "A:NEW.DAT", ErrorCode::rename_across_disks},
        {"A:OTHER.DAT", "C:NEW.DAT", ErrorCode::rename_across_disks},
        {"OLD*.DAT", "NEW.DAT", ErrorCode::bad_file_name},
        {"OLD.DAT", "NEW?.DAT", ErrorCode::bad_file_name},
        {"OLD.DAT", "NONE\\NEW.DAT", ErrorCode::path_not_found},
        {"NONE\\OLD.DAT", "NEW.DAT", ErrorCode::path_not_found},
    };
    const Files before = temp_.snapshot('C');
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        EXPECT_EQ(raised_error([&] { files_.rename_file(c.from, c.to); }), c.error);
        // Checked after each case and not once at the end, so that a rename that raises its error
        // but has moved the file anyway is reported under its own trace.
        EXPECT_EQ(temp_.snapshot('C'), before);
    }
    // The source is found whatever its case: old.dat stands for Old.dat on the disk. The new name
    // is stored in upper case, so New.dat becomes NEW.DAT.
    files_.rename_file("old.dat", "New.dat");
    EXPECT_EQ(temp_.snapshot('C'), (Files{{"NEW.DAT", "old"}, {"TAKEN.DAT", "taken"}}));
    // Within one drive a rename may also move the file to another directory.
    files_.rename_file("NEW.DAT", "LURA\\MOVED.DAT");
    EXPECT_EQ(temp_.read_file('C', "LURA/MOVED.DAT"), "old");
}

TEST_F(FileServicesTest, MakeDirectory) {
    make_directory('C', "Lura");
    temp_.write_file('C', "FILE.DAT", "f");
    // A new directory gets an upper-case name on the disk. In the next call only the last part is
    // new: the existing "Lura" keeps its spelling and the result is Lura/SUB.
    files_.make_directory("data");
    files_.make_directory("Lura\\Sub");
    EXPECT_TRUE(fs::is_directory(temp_.root('C') / "DATA"));
    EXPECT_TRUE(fs::is_directory(temp_.root('C') / "Lura/SUB"));
    struct Case {
        const char* path;
        ErrorCode error;
    };
    // A name already taken gives the same error whether a directory or a file holds it. A missing
    // parent is a path error.
    const Case cases[] = {
        {"LURA", ErrorCode::path_file_access_error},
        {"lura\\sub", ErrorCode::path_file_access_error},
        {"FILE.DAT", ErrorCode::path_file_access_error},
        {"NONE\\SUB", ErrorCode::path_not_found},
        {"A:\\NONE\\SUB", ErrorCode::path_not_found},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(raised_error([&] { files_.make_directory(c.path); }), c.error);
    }
    // The failed A:\NONE\SUB must not have made the parent NONE on the way.
    EXPECT_TRUE(fs::is_empty(temp_.root('A')));
}

TEST_F(FileServicesTest, ChangeDirectory) {
    make_directory('C', "Lura/Data");
    temp_.write_file('C', "FILE.DAT", "f");
    files_.change_directory("LURA");
    // The current directory is kept as a list of its parts from the root, in the spelling found on
    // the disk and not as typed.
    EXPECT_EQ(drives_.current_directory('C'), (std::vector<std::string>{"Lura"}));
    // A relative path starts from the current directory, here Lura, and a trailing backslash is
    // accepted.
    files_.change_directory("data\\");
    EXPECT_EQ(drives_.current_directory('C'), (std::vector<std::string>{"Lura", "Data"}));
    files_.change_directory("..");
    EXPECT_EQ(drives_.current_directory('C'), (std::vector<std::string>{"Lura"}));
    // The root is the empty list.
    files_.change_directory("\\");
    EXPECT_TRUE(drives_.current_directory('C').empty());
    // Starts the failures from two levels down, so that a change which gives up halfway, as
    // \LURA\NONE could after its first part, shows up as a different list.
    files_.change_directory("C:\\LURA\\DATA");
    for (const char* path : {"NONE", "\\FILE.DAT", "Q:\\", "\\LURA\\NONE"}) {
        SCOPED_TRACE(path);
        // Asks only that some error is raised; the exact codes follow after the loop. A file in
        // place of a directory counts as a path not found.
        EXPECT_NE(raised_error([&] { files_.change_directory(path); }), std::nullopt);
        EXPECT_EQ(drives_.current_directory('C'), (std::vector<std::string>{"Lura", "Data"}));
    }
    EXPECT_EQ(raised_error([&] { files_.change_directory("NONE"); }), ErrorCode::path_not_found);
    EXPECT_EQ(raised_error([&] { files_.change_directory("\\FILE.DAT"); }),
              ErrorCode::path_not_found);
    EXPECT_EQ(raised_error([&] { files_.change_directory("Q:\\"); }),
              ErrorCode::device_unavailable);
}

// Two Linux names of one DOS name: a plain name acts on the one that a
// lookup finds (the upper-case spelling), a pattern on every match.
TEST_F(FileServicesTest, CaseTwinsAreActedOnOnceByAPlainName) {
    // The contents tell the twins apart, so the result shows which of them was acted on and not
    // just how many are left.
    const Files twins = {{"POEMS.DAT", "upper"}, {"poems.dat", "lower"}, {"Poems.Dat", "mixed"}};
    struct Case {
        const char* what;
        std::function<void(FileServices&)> step;
        Files left;
    };
    // Typing poems.dat does not prefer the lower-case twin: the delete and the rename both take
    // POEMS.DAT. After the rename POEM6.DAT holds "upper", which proves it. The pattern removes
    // all three.
    const Case cases[] = {
        {"delete",
         [](FileServices& f) { f.delete_files("POEMS.DAT"); },
         {{"poems.dat", "lower"}, {"Poems.Dat", "mixed"}}},
        {"delete, typed in lower case",
         [](FileServices& f) { f.delete_files("poems.dat"); },
         {{"poems.dat", "lower"}, {"Poems.Dat", "mixed"}}},
        {"delete a pattern", [](FileServices& f) { f.delete_files("POEMS.*"); }, {}},
        {"rename",
         [](FileServices& f) { f.rename_file("poems.dat", "POEM6.DAT"); },
         {{"POEM6.DAT", "upper"}, {"poems.dat", "lower"}, {"Poems.Dat", "mixed"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDrives temp("C");
        for (const auto& [name, bytes] : twins) temp.write_file('C', name, bytes);
        Drives drives = temp.drives('C');
        FileServices files(os_, drives);
        c.step(files);
        EXPECT_EQ(temp.snapshot('C'), c.left);
    }
}

// Four Linux files make two DOS names. LURA.COM wins over its twin as the upper-case spelling;
// help.txt and Help.Txt have no such spelling, and the one that comes first in byte order is
// given. The result is ordered by name, not by when the files were written.
TEST_F(FileServicesTest, MatchingFilesGivesOneFilePerDosName) {
    temp_.write_file('A', "LURA.COM", "upper");
    temp_.write_file('A', "lura.com", "lower");
    temp_.write_file('A', "help.txt", "lower only");
    temp_.write_file('A', "Help.Txt", "mixed");
    std::vector<std::string> names;
    for (const ResolvedName& file : files_.matching_files("A:*.*")) names.push_back(file.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Help.Txt", "LURA.COM"}));
}

// Entries that are no DOS file: a dangling link, a link loop, a FIFO. They
// are absent, and the other files of the directory are found as ever.
TEST_F(FileServicesTest, EntriesThatAreNoFilesLeaveTheOthersFound) {
    const fs::path root = temp_.root('C');
    // The target is relative to the link's own directory and does not exist there. The two links
    // after it point at each other, so following either of them ends in an error.
    fs::create_symlink("NOWHERE.DAT", root / "DANGLING.DAT");
    fs::create_symlink("LOOP2.DAT", root / "LOOP1.DAT");
    fs::create_symlink("LOOP1.DAT", root / "LOOP2.DAT");
    // Opening a FIFO for reading normally waits until a writer comes, so a lookup that took it for
    // a plain file could hang. The test stops here if the FIFO cannot be made.
    ASSERT_EQ(::mkfifo((root / "FIFO.DAT").c_str(), 0666), 0);
    // The exact name POEMS.DAT is not on the disk, so finding this file means going through a
    // listing that also holds the bad entries.
    temp_.write_file('C', "poems.dat", "lower case: found by the listing");
    EXPECT_TRUE(files_.probe_file("POEMS.DAT"));
    for (const char* name : {"DANGLING.DAT", "LOOP1.DAT", "FIFO.DAT", "dangling.dat"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(files_.probe_file(name));
        EXPECT_EQ(raised_error([&] { files_.delete_files(name); }), ErrorCode::file_not_found);
    }
    // The pattern matches every name here but may remove only poems.dat.
    files_.delete_files("*.*");
    // `is_symlink` looks at the link itself; `exists` would follow it and say false for a dangling
    // link even when it is still there.
    EXPECT_TRUE(fs::is_symlink(root / "DANGLING.DAT"));
    EXPECT_TRUE(fs::is_fifo(root / "FIFO.DAT"));
    EXPECT_FALSE(fs::exists(root / "poems.dat"));
}

// The calls a lookup makes (perf label, as every suite named ...Calls).
class FileServiceCalls : public FileServicesTest {};

// The exact upper-case spelling is one lookup; the directory is listed
// only when that misses.
TEST_F(FileServiceCalls, ALookupListsTheDirectoryOnlyWhenTheExactSpellingMisses) {
    temp_.write_file('C', "NAME.DAT", "n");
    temp_.write_file('C', "Poems.dat", "p");
    make_directory('C', "LURA");
    struct Case {
        const char* name;
        bool present;
        int listings;
    };
    // A typed name is tried in upper case first, so name.dat finds NAME.DAT without a listing, and
    // so does the path through LURA and back. POEMS.DAT is on the disk as Poems.dat and needs one
    // listing; a missing file costs one as well.
    const Case cases[] = {
        {"NAME.DAT", true, 0},  {"name.dat", true, 0},     {"LURA\\..\\NAME.DAT", true, 0},
        {"POEMS.DAT", true, 1}, {"MISSING.DAT", false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With no fault set it passes the calls on to `os_` and logs them. A new one per case
        // starts with an empty log.
        FaultyOs counting(os_);
        FileServices files(counting, drives_);
        EXPECT_EQ(files.probe_file(c.name), c.present);
        int listings = 0;
        for (const auto& operation : counting.log()) listings += operation.kind == "list_names";
        EXPECT_EQ(listings, c.listings) << counting.log_text();
    }
}

// The file services see every change a run makes; the report after the
// run lists them with the DOS name and the Linux path, in the order done.
TEST_F(FileServicesTest, EveryChangeIsNotedInTheOrderDone) {
    temp_.write_file('C', "OLD.DAT", "old");
    temp_.write_file('C', "KEPT.DAT", "kept");
    // The record files work through `files_`, so their creates and writes land in the same list of
    // changes as the renames and deletes.
    RecordFiles records(files_);
    const std::string c = temp_.root('C').string();
    // Opening a name that does not exist creates the file, which is one line in the list. The two
    // writes that follow add no "changed" line for a file this run has created.
    records.open_record_file(1, "NEW.TMP", 6);
    records.write_record(1, 1);
    records.write_record(1, 2);
    records.close_all_files();
    files_.rename_file("NEW.TMP", "NEW.DAT");
    records.open_record_file(1, "KEPT.DAT", 2);
    records.read_record(1, 1);
    records.close_all_files();  // read only: no change
    // Opened as old.dat but listed as OLD.DAT: the list has the DOS name in upper case.
    records.open_record_file(1, "old.dat", 2);
    records.write_record(1, 1);
    records.close_all_files();
    records.open_record_file(1, "OLD.DAT", 2);
    records.write_record(1, 2);  // changed already
    records.close_all_files();
    files_.delete_files("OLD.DAT");
    files_.make_directory("LURA");
    // A sync alters no file, so it adds no line; the expected list ends with the directory.
    files_.sync_directory_of("NEW.DAT");
    EXPECT_EQ(files_.changes(),
              (std::vector<std::string>{
                  "created C:\\NEW.TMP (" + c + "/NEW.TMP)",
                  "renamed C:\\NEW.TMP (" + c + "/NEW.TMP) to C:\\NEW.DAT (" + c + "/NEW.DAT)",
                  "changed C:\\OLD.DAT (" + c + "/OLD.DAT)",
                  "deleted C:\\OLD.DAT (" + c + "/OLD.DAT)",
                  "created directory C:\\LURA (" + c + "/LURA)",
              }));
}

TEST_F(FileServicesTest, AFailedOperationNamesTheFileAndTheReason) {
    make_directory('C', "Lura");
    temp_.write_file('C', "Lura/poems.dat", "p");
    const std::string c = temp_.root('C').string();
    // Turns the error of a step into its message line. A step that raises nothing gives "no
    // error", so the comparison fails with a readable text.
    auto failure = [](const std::function<void()>& step) {
        try {
            step();
        } catch (const RuntimeError& error) {
            return failure_line(error);
        }
        return std::string("no error");
    };
    // The part that exists is shown as it is on the disk, Lura, and the part that was not found in
    // upper case, as it was looked up.
    EXPECT_EQ(
        failure([&] { files_.rename_file("LURA\\MISSING.DAT", "LURA\\NEW.DAT"); }),
        "renaming C:\\LURA\\MISSING.DAT (" + c + "/Lura/MISSING.DAT): No such file or directory");
    EXPECT_EQ(failure([&] { files_.delete_files("LURA\\NONE.DAT"); }),
              "deleting C:\\LURA\\NONE.DAT (" + c + "/Lura/NONE.DAT): No such file or directory");
    // The parent could not be found, so there is no Linux path to show: the line has the name as
    // given and the text of the run-time error instead of a Linux one.
    EXPECT_EQ(failure([&] { files_.make_directory("NONE\\SUB"); }),
              "making the directory NONE\\SUB: Path not found");
    EXPECT_EQ(failure([&] { files_.delete_files("Q:OLD.DAT"); }),
              "deleting Q:OLD.DAT: Device unavailable");
    EXPECT_EQ(failure([&] { files_.make_directory("lura"); }),
              "making the directory C:\\LURA (" + c + "/Lura): File exists");
    // An arrow key in a typed name is NUL and its scan code: the line goes on
    // past it.
    EXPECT_EQ(failure([&] { files_.make_directory(std::string("\\A\0H", 4)); }),
              "making the directory '\\A'$'\\000''H': Bad file name");
    // A probe gives only false, but the reason is kept and can be asked for afterwards.
    EXPECT_FALSE(files_.probe_file("LURA\\STAT.DAT"));
    // Must stop the test when empty, because the next line dereferences it.
    ASSERT_TRUE(files_.last_absence());
    EXPECT_EQ(failure_line(*files_.last_absence()),
              "finding C:\\LURA\\STAT.DAT (" + c + "/Lura/STAT.DAT): No such file or directory");
}

// Each Linux failure of a system call, and the run-time error it raises.
struct Services {
    // The members are set up in the order written before this body runs: the drives need `temp`,
    // `os` wraps `real`, and `files` and `records` build on those. The files are written through
    // `temp` and not through `os`, so they are not among the logged calls.
    explicit Services(const Files& files) {
        for (const auto& [name, bytes] : files) temp.write_file('C', name, bytes);
        fs::create_directory(temp.root('C') / "LURA");
    }
    // Every object has its own drive, so the run that counts the calls and the run that fails one
    // start from the same files.
    TempDrives temp{"C"};
    PosixOs real;
    FaultyOs os{real};
    Drives drives = temp.drives('C');
    FileServices files{os, drives};
    RecordFiles records{files};
};

// One fault and what must come of it. The `step` runs twice, each time on fresh `Services`: once
// to find the call, once with that call failing.
struct ErrnoCase {
    const char* name;
    std::function<void(Services&)> step;
    const char* kind;  // the call that fails
    int occurrence;    // its occurrence in the step, from 1
    int err;
    // When set, the failure stays for later calls too, so that a second try cannot get round it.
    bool persistent;
    // Empty means that the step must succeed in spite of the failed call.
    std::optional<ErrorCode> error;
};

const Files errno_files = {{"OLD.DAT", "abcdef"}, {"PUB.DAT", "pub"}};

// The number of the call to fail, from a run of the step without faults.
int call_number(const ErrnoCase& c) {
    Services dry(errno_files);
    c.step(dry);
    int seen = 0;
    // The log has the calls of all kinds in order, while the fault is set by a call's number among
    // all of them. For `change_lura` the lookup comes first, so the first
    // check_enterable_directory is number 2.
    for (const auto& operation : dry.os.log()) {
        if (operation.kind == c.kind && ++seen == c.occurrence) return operation.number;
    }
    ADD_FAILURE() << "the step makes no " << c.kind << " call:\n" << dry.os.log_text();
    return 0;
}

TEST(ErrnoMapping, EachFailureRaisesTheErrorOfItsOperation) {
    // Every step starts from nothing but `errno_files` and LURA, so those that need an open record
    // file open it themselves.
    auto open_old = [](Services& s) { s.records.open_record_file(1, "OLD.DAT", 6); };
    auto open_new = [](Services& s) { s.records.open_record_file(1, "NEW.DAT", 6); };
    auto read_old = [=](Services& s) { open_old(s), s.records.read_record(1, 1); };
    // A write is sent when its channel is closed, if nothing sent it before.
    auto write_old = [=](Services& s) {
        open_old(s), s.records.write_record(1, 1), s.records.close_files({1});
    };
    auto sync_old = [=](Services& s) { open_old(s), s.records.sync_record_file(1); };
    auto delete_pub = [](Services& s) { s.files.delete_files("PUB*.DAT"); };
    auto rename_old = [](Services& s) { s.files.rename_file("OLD.DAT", "NEW.DAT"); };
    auto make_new = [](Services& s) { s.files.make_directory("NEWDIR"); };
    auto change_lura = [](Services& s) { s.files.change_directory("LURA"); };
    auto sync_directory = [](Services& s) { s.files.sync_directory_of("OLD.DAT"); };
    using E = ErrorCode;
    // The same errno means different errors in different operations. EACCES is a path/file access
    // error on open, permission denied on write and an existing file on rename; ENOSPC is too many
    // files on create but disk full on write. The two refused opens of OLD.DAT differ only in
    // `persistent`: refused once, the open is tried again and succeeds; refused each time, the
    // error is raised.
    const ErrnoCase cases[] = {
        {"lookup: directory gone", open_new, "list_names", 1, ENOENT, false, E::path_not_found},
        {"lookup: device error", open_new, "list_names", 1, EIO, false, E::device_io_error},
        {"lookup: device error on the exact name", open_old, "stat", 1, EIO, false,
         E::device_io_error},
        {"open: refused", open_old, "open", 1, EACCES, true, E::path_file_access_error},
        {"open: refused for reading and writing only", open_old, "open", 1, EACCES, false, {}},
        {"open: write-protected", open_old, "open", 1, EROFS, true, E::permission_denied},
        {"open: device error", open_old, "open", 1, EIO, false, E::device_io_error},
        {"open: no disk", open_old, "open", 1, ENXIO, false, E::disk_not_ready},
        {"open: too many open files", open_old, "open", 1, EMFILE, false, E::too_many_files},
        {"open: unknown failure", open_old, "open", 1, EINVAL, false, E::path_file_access_error},
        {"create: directory full", open_new, "open", 1, ENOSPC, false, E::too_many_files},
        {"create: refused", open_new, "open", 1, EACCES, false, E::path_file_access_error},
        {"create: write-protected", open_new, "open", 1, EROFS, false, E::permission_denied},
        {"read: device error", read_old, "pread", 1, EIO, false, E::device_io_error},
        {"write: disk full", write_old, "pwrite", 1, ENOSPC, false, E::disk_full},
        {"write: file too large", write_old, "pwrite", 1, EFBIG, false, E::disk_full},
        {"write: quota", write_old, "pwrite", 1, EDQUOT, false, E::disk_full},
        {"write: write-protected", write_old, "pwrite", 1, EROFS, false, E::permission_denied},
        {"write: refused", write_old, "pwrite", 1, EACCES, false, E::permission_denied},
        {"write: device error", write_old, "pwrite", 1, EIO, false, E::device_io_error},
        {"sync: device error", sync_old, "fsync", 1, EIO, false, E::device_io_error},
        {"sync: disk full", sync_old, "fsync", 1, ENOSPC, false, E::disk_full},
        {"delete: listing refused", delete_pub, "list_directory", 1, EACCES, false,
         E::path_file_access_error},
        {"delete: refused", delete_pub, "unlink", 1, EACCES, false, E::path_file_access_error},
        {"delete: not permitted", delete_pub, "unlink", 1, EPERM, false, E::path_file_access_error},
        {"delete: busy", delete_pub, "unlink", 1, EBUSY, false, E::path_file_access_error},
        {"delete: write-protected", delete_pub, "unlink", 1, EROFS, false, E::permission_denied},
        {"delete: device error", delete_pub, "unlink", 1, EIO, false, E::device_io_error},
        {"rename: refused", rename_old, "rename", 1, EACCES, false, E::file_already_exists},
        {"rename: write-protected", rename_old, "rename", 1, EROFS, false, E::permission_denied},
        {"rename: device error", rename_old, "rename", 1, EIO, false, E::device_io_error},
        {"rename: other disk", rename_old, "rename", 1, EXDEV, false, E::rename_across_disks},
        {"rename: other failure", rename_old, "rename", 1, EINVAL, false, E::illegal_function_call},
        {"mkdir: refused", make_new, "mkdir", 1, EACCES, false, E::path_file_access_error},
        {"mkdir: exists", make_new, "mkdir", 1, EEXIST, false, E::path_file_access_error},
        {"mkdir: parent gone", make_new, "mkdir", 1, ENOENT, false, E::path_not_found},
        {"mkdir: write-protected", make_new, "mkdir", 1, EROFS, false, E::permission_denied},
        {"mkdir: device error", make_new, "mkdir", 1, EIO, false, E::device_io_error},
        {"enter directory: refused", change_lura, "check_enterable_directory", 1, EACCES, false,
         E::path_file_access_error},
        {"enter directory: gone", change_lura, "check_enterable_directory", 1, ENOENT, false,
         E::path_not_found},
        {"sync directory: device error", sync_directory, "fsync", 1, EIO, false,
         E::device_io_error},
        // Network and shared folders refuse a directory sync: nothing to do.
        {"sync directory: refused as invalid", sync_directory, "fsync", 1, EINVAL, false, {}},
        {"sync directory: not supported", sync_directory, "fsync", 1, ENOTSUP, false, {}},
    };
    for (const ErrnoCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken from the run without faults, so a case stays right when a step gains or loses
        // calls ahead of the one it names.
        int n = call_number(c);
        Services run(errno_files);
        run.os.fail_at(n, c.err, c.persistent);
        EXPECT_EQ(raised_error([&] { c.step(run); }), c.error) << run.os.log_text();
        // Without this a case that expects no error would pass even if the fault had never been
        // reached.
        EXPECT_TRUE(run.os.hit());
    }
}

TEST(ErrnoMapping, AFailedChangeOfDirectoryKeepsTheCurrentOne) {
    Services run(errno_files);
    // Call 1 is the lookup of LURA and call 2 the check that it can be entered; the log is looked
    // at below to confirm that the fault hit that check.
    run.os.fail_at(2, EACCES);
    EXPECT_EQ(raised_error([&] { run.files.change_directory("LURA"); }),
              ErrorCode::path_file_access_error);
    EXPECT_EQ(run.os.log()[1].kind, "check_enterable_directory");
    // Still the root, so the current directory is changed only after the check has passed.
    EXPECT_TRUE(run.drives.current_directory('C').empty());
}

TEST(ErrnoMapping, ProbeFileIsAbsentOnEveryFailure) {
    for (int err : {ENOENT, EACCES, EIO, ENXIO}) {
        SCOPED_TRACE(err);
        for (int n : {1, 2}) {  // the lookup, then the open
            Services run(errno_files);
            // OLD.DAT does exist, so only the fault can make it absent. It is persistent because a
            // refused open is tried again, and the second try would otherwise find the file.
            run.os.fail_at(n, err, true);
            EXPECT_FALSE(run.files.probe_file("OLD.DAT"));
            EXPECT_TRUE(run.os.hit());
        }
    }
}

}  // namespace
}  // namespace lura
