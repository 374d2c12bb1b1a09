// Record files on channels: records, fields, the channel states and their
// errors, and how failed reads and writes leave file and channel.
#include "console/files/record_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <utility>
#include <vector>

#include "console/system/system.h"
#include "tests/support/faulty_os.h"
#include "tests/support/headless_console.h"
#include "tests/support/raised_error.h"
#include "tests/support/small_disk.h"
#include "tests/support/test_system.h"

namespace lura {
namespace {

using test::raised_error;
using test::TempDrives;

// A disk that refuses every open for writing, as a write-protected one does.
class WriteProtectedDisk : public ForwardingOs {
  public:
    using ForwardingOs::ForwardingOs;
    // Refuses with EROFS a create, whatever the name, and a write open of a file that exists. A
    // write open of a missing file without O_CREAT goes on to the next disk, which gives its own
    // error.
    int open(const std::string& path, int flags, mode_t mode) override {
        FileStatus status;
        bool exists = next_.stat(path, status) == 0;
        bool writes = (flags & O_ACCMODE) != O_RDONLY;
        if ((writes && exists) || (flags & O_CREAT)) {
            errno = EROFS;
            return -1;
        }
        return ForwardingOs::open(path, flags, mode);
    }
};

// The seams a test may run on; they outlive the services that use them.
struct Disks {
    // Comes first because the two disks below are built over it.
    PosixOs real;
    test::FaultyOs faulty{real};
    WriteProtectedDisk write_protected{real};
};

class RecordFilesTest : public testing::Test {
  protected:
    using Pick = Os& (*)(Disks&);
    // A lambda without captures converts to the Pick pointer. The choice is passed as a function
    // because a derived class has no disks_ to point into until the base builds its members.
    explicit RecordFilesTest(Pick pick = [](Disks& disks) -> Os& { return disks.real; })
        : os_(pick(disks_)), drives_(temp_.drives('C')), files_(os_, drives_), records_(files_) {}

    // Opens the file on the channel with one field over the whole record.
    Field open_whole(int channel, const Text& name, int length) {
        records_.open_record_file(channel, name, length);
        return records_.map_fields(channel, {length})[0];
    }

    // The order of these members is the order they are built in. Later ones are made from earlier
    // ones, and they are destroyed from the bottom up, the record files first.
    Disks disks_;
    TempDrives temp_{"C"};
    Os& os_;
    Drives drives_;
    FileServices files_;
    RecordFiles records_;
};

TEST_F(RecordFilesTest, OpeningAMissingFileCreatesItEmpty) {
    Field record = open_whole(1, "NEW.DAT", 6);
    EXPECT_TRUE(temp_.exists('C', "NEW.DAT"));
    EXPECT_EQ(std::filesystem::file_size(temp_.root('C') / "NEW.DAT"), 0u);
    EXPECT_EQ(records_.field_text(record), Text(6, '\0'));
    records_.read_record(1, 1);
    EXPECT_EQ(records_.field_text(record), Text(6, '\0'));
    // Record 1000 would start at byte 5994 of an empty file. Reading there is no error: the buffer
    // is filled with zero bytes, and the file stays empty.
    records_.read_record(1, 1000);
    EXPECT_EQ(records_.field_text(record), Text(6, '\0'));
    records_.close_all_files();
    EXPECT_EQ(temp_.read_file('C', "NEW.DAT"), "");
}

TEST_F(RecordFilesTest, WritingBeyondTheEndFillsTheGapWithZeroBytes) {
    Field record = open_whole(1, "NEW.DAT", 6);
    records_.set_field(record, "ABCDEF");
    records_.write_record(1, 3);
    // write_record may hold the record in memory. read_file looks at the disk without going
    // through the record files, so the record has to be sent first.
    records_.write_gathered_records();
    // Record 3 of six bytes starts at (3 - 1) * 6 = 12, which leaves twelve zero bytes before it.
    EXPECT_EQ(temp_.read_file('C', "NEW.DAT"), Text(12, '\0') + "ABCDEF");
    records_.set_field(record, "abcdef");
    records_.write_record(1, 1);
    records_.write_gathered_records();
    EXPECT_EQ(temp_.read_file('C', "NEW.DAT"), "abcdef" + Text(6, '\0') + "ABCDEF");
}

TEST_F(RecordFilesTest, AnExistingFileIsReadAndNotTruncated) {
    temp_.write_file('C', "OLD.DAT", "abcdefghi");
    Field record = open_whole(1, "OLD.DAT", 6);
    records_.read_record(1, 1);
    EXPECT_EQ(records_.field_text(record), "abcdef");
    records_.read_record(1, 2);  // partly beyond the end
    // Record 2 covers bytes 6 to 11, and the file ends after byte 8. The rest of the buffer
    // becomes zero, so nothing of record 1 lingers. Text gets the length 6 because the literal
    // holds zero bytes.
    EXPECT_EQ(records_.field_text(record), Text("ghi\0\0\0", 6));
    records_.close_files({1});
    EXPECT_EQ(temp_.read_file('C', "OLD.DAT"), "abcdefghi");
}

TEST_F(RecordFilesTest, FieldsArePaddedOrCutAndUncoveredBytesKeepTheirValue) {
    records_.open_record_file(1, "SET.DAT", 14);
    // The two fields cover 6 + 5 = 11 of the 14 bytes. The last three belong to no field and keep
    // the zero they had at opening. Short text is padded with spaces, long text is cut at the
    // right.
    std::vector<Field> fields = records_.map_fields(1, {6, 5});
    records_.set_field(fields[0], "NONE");
    records_.set_field(fields[1], "ABCDEFGHIJ");
    EXPECT_EQ(records_.field_text(fields[0]), "NONE  ");
    EXPECT_EQ(records_.field_text(fields[1]), "ABCDE");
    records_.write_record(1, 1);
    records_.write_gathered_records();
    EXPECT_EQ(temp_.read_file('C', "SET.DAT"), Text("NONE  ABCDE\0\0\0", 14));
}

TEST_F(RecordFilesTest, FieldsShareTheBufferAndSeeEachRead) {
    temp_.write_file('C', "OLD.DAT", "abcdefghij");
    records_.open_record_file(1, "OLD.DAT", 5);
    std::vector<Field> first = records_.map_fields(1, {2, 3});
    // A second map of the same channel doesn't replace the first: both sets of fields look into
    // one buffer. Record 2 is fghij, so the field at 2 to 4 reads hij, and XY set through the
    // first map shows in the second as XYhij.
    std::vector<Field> second = records_.map_fields(1, {5});
    records_.read_record(1, 2);
    EXPECT_EQ(records_.field_text(first[1]), "hij");
    records_.set_field(first[0], "XY");
    EXPECT_EQ(records_.field_text(second[0]), "XYhij");
}

TEST_F(RecordFilesTest, MapFieldsLaysFieldsEndToEnd) {
    struct Case {
        int record_length;
        std::vector<int> widths;
        std::optional<ErrorCode> error;
    };
    // The widths may fill the record exactly, as 65 + 40 + 95 = 200, or leave it free, but 220 +
    // 16 = 236 is one over 235. A negative width is refused for itself, although 5 - 1 would fit;
    // a width of 0 is accepted.
    const Case cases[] = {
        {200, {65, 40, 95}, std::nullopt},
        {235, {220, 16}, ErrorCode::field_overflow},
        {10, {5, -1}, ErrorCode::illegal_function_call},
        {10, {0, 10}, std::nullopt},
        {10, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record_length);
        records_.open_record_file(1, "MAP.DAT", c.record_length);
        std::vector<Field> fields;
        EXPECT_EQ(raised_error([&] { fields = records_.map_fields(1, c.widths); }), c.error);
        if (!c.error) {
            int start = 0;
            ASSERT_EQ(fields.size(), c.widths.size());
            for (size_t i = 0; i < fields.size(); ++i) {
                EXPECT_EQ(fields[i].start, start);
                EXPECT_EQ(fields[i].width, c.widths[i]);
                start += c.widths[i];
            }
        }
        // The next case opens channel 1 again, which would raise file_already_open if it were
        // still open.
        records_.close_all_files();
    }
}

TEST_F(RecordFilesTest, ErrorsByChannelState) {
    temp_.write_file('C', "OLD.DAT", "abcdef");
    std::filesystem::create_directory(temp_.root('C') / "DIR");
    // Channel 1 stays open throughout and channel 2 closed, so a step's error comes from the state
    // its name gives and not from the steps before it.
    records_.open_record_file(1, "OLD.DAT", 6);
    struct Case {
        const char* name;
        std::function<void()> step;
        ErrorCode error;
    };
    // The same closed channel gives different errors: reading or writing it is a bad file number,
    // mapping fields on it a bad file mode. The name dir in small letters finds DIR, since names
    // are matched without regard to case.
    const Case cases[] = {
        {"open an open channel", [&] { records_.open_record_file(1, "OTHER.DAT", 6); },
         ErrorCode::file_already_open},
        {"open channel 0", [&] { records_.open_record_file(0, "OTHER.DAT", 6); },
         ErrorCode::bad_file_name_or_number},
        {"open channel 256", [&] { records_.open_record_file(256, "OTHER.DAT", 6); },
         ErrorCode::bad_file_name_or_number},
        {"record length 0", [&] { records_.open_record_file(2, "OTHER.DAT", 0); },
         ErrorCode::illegal_function_call},
        {"missing directory", [&] { records_.open_record_file(2, "NONE\\OTHER.DAT", 6); },
         ErrorCode::path_not_found},
        {"bad name", [&] { records_.open_record_file(2, "A+B.DAT", 6); }, ErrorCode::bad_file_name},
        {"a directory", [&] { records_.open_record_file(2, "dir", 6); },
         ErrorCode::path_file_access_error},
        {"read a closed channel", [&] { records_.read_record(2, 1); },
         ErrorCode::bad_file_name_or_number},
        {"write a closed channel", [&] { records_.write_record(2, 1); },
         ErrorCode::bad_file_name_or_number},
        {"read channel 300", [&] { records_.read_record(300, 1); },
         ErrorCode::bad_file_name_or_number},
        {"map a closed channel", [&] { records_.map_fields(2, {6}); }, ErrorCode::bad_file_mode},
        {"read record 0", [&] { records_.read_record(1, 0); }, ErrorCode::bad_record_number},
        {"write record -1", [&] { records_.write_record(1, -1); }, ErrorCode::bad_record_number},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(raised_error(c.step), c.error);
        EXPECT_TRUE(test::is_open(records_, 1));
        EXPECT_FALSE(test::is_open(records_, 2));  // a failed open leaves the channel closed
    }
    EXPECT_FALSE(temp_.exists('C', "OTHER.DAT"));
    EXPECT_EQ(temp_.read_file('C', "OLD.DAT"), "abcdef");
}

TEST_F(RecordFilesTest, ClosingAChannelThatIsNotOpenDoesNothing) {
    records_.open_record_file(2, "OPEN.DAT", 6);
    // Numbers out of range, which raise an error when opened or read, are ignored here, like 3 and
    // 255, which are in range but not open.
    records_.close_files({3, 0, 300, 255});
    EXPECT_TRUE(test::is_open(records_, 2));
    records_.close_files({2, 2});
    EXPECT_FALSE(test::is_open(records_, 2));
}

TEST_F(RecordFilesTest, FieldsOfAClosedChannelAreEmpty) {
    // A Field belongs to one opening of its channel. After the close it reads as empty and takes
    // no text, and a new opening of the same channel with the same file and layout does not bring
    // it back.
    Field record = open_whole(1, "OLD.DAT", 6);
    records_.set_field(record, "ABCDEF");
    records_.close_files({1});
    EXPECT_EQ(records_.field_text(record), "");
    records_.set_field(record, "XYZ");  // reaches no buffer
    open_whole(1, "OLD.DAT", 6);
    EXPECT_EQ(records_.field_text(record), "");  // a field of the earlier opening
}

TEST_F(RecordFilesTest, ARecordWrittenOnOneChannelIsSeenOnAnother) {
    Field writer = open_whole(1, "SHARED.DAT", 4);
    Field reader = open_whole(2, "shared.dat", 4);
    records_.set_field(writer, "DATA");
    records_.write_record(1, 2);
    // No explicit send stands between the write and this read. The read itself has to see what
    // channel 1 wrote, and the name in small letters has to be known as the same file.
    records_.read_record(2, 2);
    EXPECT_EQ(records_.field_text(reader), "DATA");
}

TEST_F(RecordFilesTest, CloseAllFilesClosesEveryChannel) {
    for (int channel : {1, 2, 3, 255}) records_.open_record_file(channel, "ALL.DAT", 6);
    records_.close_all_files();
    for (int channel : {1, 2, 3, 255}) EXPECT_FALSE(test::is_open(records_, channel));
    records_.open_record_file(1, "ALL.DAT", 6);  // the channel may be opened again
}

// The one real fault: a file that is /dev/full.
TEST_F(RecordFilesTest, WritingToAFullDiskIsDiskFull) {
    // A small file system is mounted on the directory FLOPPY and then filled, so the error comes
    // from the system itself. Where mounting is not possible the test is skipped, not failed.
    test::SmallDisk disk(temp_.root('C') / "FLOPPY", 64 * 1024);
    if (!disk.mounted()) GTEST_SKIP() << disk.why_not();
    disk.fill("OTHER.DAT");
    Field record = open_whole(1, "FLOPPY\\FULL.DAT", 6);
    records_.set_field(record, "ABCDEF");
    std::optional<RuntimeError> error;
    // Caught by hand, as failure_line needs the whole error and not just its code.
    try {
        records_.write_record(1, 1);
        records_.write_gathered_records();
    } catch (const RuntimeError& raised) {
        error = raised;
    }
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), ErrorCode::disk_full);
    EXPECT_EQ(failure_line(*error), "writing C:\\FLOPPY\\FULL.DAT (" +
                                        (temp_.root('C') / "FLOPPY/FULL.DAT").string() +
                                        "): No space left on device");
    EXPECT_TRUE(test::is_open(records_, 1));
}

// A file-size limit (ulimit -f, its signal ignored) cuts a gathered write
// short: that is no full disk, and the report says what it is.
TEST_F(RecordFilesTest, AWriteOverTheFileSizeLimitIsFileTooLarge) {
    Field record = open_whole(1, "BIG.DAT", 100);
    records_.set_field(record, Text(100, 'x'));
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    // A lowered file size limit holds for the whole process, and the hard limit can't be raised
    // again without privileges, so it is set in a child.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default this signal ends the process. Ignored, a write that starts at the limit fails
        // with EFBIG instead.
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{1000, 1000};
        setrlimit(RLIMIT_FSIZE, &limit);
        std::string line = "no error";
        try {
            // Twenty records make 2000 bytes, twice the limit, so the limit falls after the tenth.
            for (int number = 1; number <= 20; ++number) records_.write_record(1, number);
            records_.write_gathered_records();
        } catch (const RuntimeError& error) {
            line = failure_line(error);
        }
        // An exception or a failed expectation in the child would not reach the parent's test, so
        // the child sends its line through the pipe; "no error" arrives if nothing was raised.
        ssize_t ignored = write(pipe_ends[1], line.data(), line.size());
        (void)ignored;
        // _exit runs no destructors, so the child can't clean up the fixture that the parent still
        // uses, nor does it go on to other tests.
        _exit(0);
    }
    // The parent has to drop its own write end, or the read loop below would never see the end of
    // the data.
    close(pipe_ends[1]);
    std::string line;
    char buffer[512];
    ssize_t n = 0;
    while ((n = read(pipe_ends[0], buffer, sizeof buffer)) > 0) line.append(buffer, n);
    close(pipe_ends[0]);
    waitpid(child, nullptr, 0);
    EXPECT_EQ(line, "writing C:\\BIG.DAT (" + (temp_.root('C') / "BIG.DAT").string() +
                        "): File too large");
}

// A status matrix of 4 GiB and more: no length or offset passes through 32
// bits (2^32 + 602 bytes, whole cells, must not become 602).
TEST_F(RecordFilesTest, LengthsAndOffsetsBeyond4GiBStayWhole) {
    const int64_t length = (int64_t{1} << 32) + 602;
    const std::filesystem::path path = temp_.root('C') / "STATUS.DAT";
    temp_.write_file('C', "STATUS.DAT", "");
    // Growing an empty file this way writes no data; where the file system supports holes it takes
    // almost no space.
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(length)), 0);
    int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, "LAST!!", 6, static_cast<off_t>(length - 6)), 6);
    ::close(fd);
    Field cell = open_whole(1, "STATUS.DAT", 6);
    EXPECT_EQ(records_.file_length(1), length);
    // 4294967898 / 6 = 715827983, which fits an int32_t. The record number may be 32 bits wide,
    // the byte offset (715827983 - 1) * 6 may not.
    const auto last = static_cast<int32_t>(length / 6);
    records_.read_record(1, last);
    EXPECT_EQ(records_.field_text(cell), "LAST!!");
    records_.set_field(cell, "NEXT!!");
    records_.write_record(1, last + 1);
    EXPECT_EQ(records_.file_length(1), length + 6);
}

// Neither a FIFO nor a device is a DOS file: nothing waits on one, and a
// file of its name cannot be made.
TEST_F(RecordFilesTest, AFifoOrADeviceUnderTheNameCannotBeOpened) {
    const std::filesystem::path root = temp_.root('C');
    // Opening a FIFO can wait for its other end, so code that opened it in the plain way before
    // looking at its type could hang here instead of failing.
    ASSERT_EQ(::mkfifo((root / "FIFO.DAT").c_str(), 0666), 0);
    std::filesystem::create_symlink("/dev/full", root / "DEVICE.DAT");
    for (const char* name : {"FIFO.DAT", "DEVICE.DAT"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(files_.probe_file(name));
        EXPECT_EQ(raised_error([&] { records_.open_record_file(1, name, 6); }),
                  ErrorCode::path_file_access_error);
        EXPECT_FALSE(test::is_open(records_, 1));
    }
    EXPECT_TRUE(std::filesystem::is_fifo(root / "FIFO.DAT"));
}

// Another program makes the file between the lookup that finds it missing
// and its creation: it is opened as it is, and not taken for made here.
class MadeMeanwhile : public ForwardingOs {
  public:
    using ForwardingOs::ForwardingOs;
    int open(const std::string& path, int flags, mode_t mode) override {
        // A create with O_EXCL is taken as the moment between lookup and creation. The file is
        // made through next_, past this override, and the forwarded open then fails with EEXIST.
        if (flags & O_EXCL) {
            int fd = next_.open(path, O_WRONLY | O_CREAT, 0666);
            next_.pwrite(fd, "theirs", 6, 0);
            next_.close(fd);
        }
        return ForwardingOs::open(path, flags, mode);
    }
};

TEST(RecordFileOpening, AFileMadeMeanwhileIsOpenedAsItIs) {
    PosixOs real;
    MadeMeanwhile os(real);
    TempDrives temp("C");
    Drives drives = temp.drives('C');
    FileServices files(os, drives);
    RecordFiles records(files);
    records.open_record_file(1, "NEW.DAT", 6);
    Field record = records.map_fields(1, {6})[0];
    records.read_record(1, 1);
    EXPECT_EQ(records.field_text(record), "theirs");
    // An empty list of changes shows that the file was not recorded as created here.
    EXPECT_TRUE(files.changes().empty());
}

class FaultyRecordFilesTest : public RecordFilesTest {
  protected:
    FaultyRecordFilesTest() : RecordFilesTest([](Disks& disks) -> Os& { return disks.faulty; }) {}
    test::FaultyOs& faulty_ = disks_.faulty;
};

TEST_F(FaultyRecordFilesTest, AShortWriteIsDiskFullAndLeavesThePartAndTheChannelOpen) {
    Field record = open_whole(1, "CUT.DAT", 6);
    records_.set_field(record, "ABCDEF");
    // Faults are set by the number of the call. The calls of the open are already counted, so the
    // next one is the write that sends the record; it takes 4 of the 6 bytes.
    faulty_.cut_write_at(faulty_.operations() + 1, 4);
    EXPECT_EQ(raised_error([&] {
                  records_.write_record(1, 1);
                  records_.write_gathered_records();
              }),
              ErrorCode::disk_full);
    EXPECT_EQ(temp_.read_file('C', "CUT.DAT"), "ABCD");
    EXPECT_TRUE(test::is_open(records_, 1));
    records_.write_record(1, 1);
    records_.write_gathered_records();
    EXPECT_EQ(temp_.read_file('C', "CUT.DAT"), "ABCDEF");
}

TEST_F(FaultyRecordFilesTest, AFailedReadKeepsTheChannelOpen) {
    temp_.write_file('C', "OLD.DAT", "abcdef");
    Field record = open_whole(1, "OLD.DAT", 6);
    // The next call is the read of the record. It fails once, and the same read afterwards must
    // succeed on the channel that stayed open.
    faulty_.fail_at(faulty_.operations() + 1, EIO);
    EXPECT_EQ(raised_error([&] { records_.read_record(1, 1); }), ErrorCode::device_io_error);
    EXPECT_TRUE(test::is_open(records_, 1));
    records_.read_record(1, 1);
    EXPECT_EQ(records_.field_text(record), "abcdef");
}

class WriteProtectedTest : public RecordFilesTest {
  protected:
    WriteProtectedTest()
        : RecordFilesTest([](Disks& disks) -> Os& { return disks.write_protected; }) {}
};

TEST_F(WriteProtectedTest, AnExistingFileIsReadButNotWritten) {
    temp_.write_file('C', "OLD.DAT", "abcdef");
    Field record = open_whole(1, "OLD.DAT", 6);
    // The open succeeds although the disk refuses to open the file for writing, so a file that
    // can't be written is still readable. The refusal shows when a write is tried; the test
    // accepts it from write_record or from the send.
    records_.read_record(1, 1);
    EXPECT_EQ(records_.field_text(record), "abcdef");
    EXPECT_EQ(raised_error([&] {
                  records_.write_record(1, 1);
                  records_.write_gathered_records();
              }),
              ErrorCode::permission_denied);
    EXPECT_EQ(temp_.read_file('C', "OLD.DAT"), "abcdef");
}

TEST_F(WriteProtectedTest, AMissingFileCannotBeCreated) {
    // With no file there to read, the refusal comes at the open itself and the channel stays
    // closed.
    EXPECT_EQ(raised_error([&] { records_.open_record_file(1, "NEW.DAT", 6); }),
              ErrorCode::permission_denied);
    EXPECT_FALSE(test::is_open(records_, 1));
    EXPECT_FALSE(temp_.exists('C', "NEW.DAT"));
}

// Records written one after another reach the file in one write, before
// anything can see the file or depend on it.
struct ThreeRecordsWritten {
    ThreeRecordsWritten() {
        temp.write_file('C', "OTHER.DAT", "other!");
        records.open_record_file(1, "GROW.DAT", 6);
        record = records.map_fields(1, {6})[0];
        // Three neighbouring records, 18 bytes together, are written and not sent, so a test
        // starts with them gathered and GROW.DAT empty on disk.
        for (const char* image : {"AAAAAA", "BBBBBB", "CCCCCC"}) {
            records.set_field(record, image);
            records.write_record(1, ++written);
        }
    }
    // Counts the pwrite calls in the log, failed ones too, which the tests of failures rely on.
    int writes() const {
        int count = 0;
        for (const auto& operation : disks.faulty.log()) count += operation.kind == "pwrite";
        return count;
    }
    // Reads the file without going through the System, so looking does not send the gathered
    // records.
    Text on_disk() const { return temp.read_file('C', "GROW.DAT"); }

    Disks disks;
    TempDrives temp{"C"};
    HeadlessConsole console;
    test::FixedClock clock;
    // The System is built after what it refers to, and over the faulty disk, so that its calls are
    // logged. files and records below are names for its own services.
    System sys{"LURAI", console, disks.faulty, temp.drives('C'), clock};
    FileServices& files = sys.files;
    RecordFiles& records = sys.records;
    Field record;
    int written = 0;
};

// The file services, the console and the trap as the program's run reaches
// them.
TEST(GatheredWrites, EveryUseOfTheFileOrTheDiskSendsThemFirst) {
    struct Point {
        const char* name;
        std::function<void(System&)> use;
    };
    const Point points[] = {
        {"a read on another channel",
         [](System& s) {
             s.records.open_record_file(2, "grow.dat", 6);
             s.records.read_record(2, 3);
         }},
        {"its length", [](System& s) { s.records.file_length(1); }},
        {"its sync", [](System& s) { s.records.sync_record_file(1); }},
        {"its close", [](System& s) { s.records.close_files({1}); }},
        {"closing all", [](System& s) { s.records.close_all_files(); }},
        {"an open", [](System& s) { s.records.open_record_file(3, "OTHER.DAT", 6); }},
        {"a probe", [](System& s) { s.files.probe_file("OTHER.DAT"); }},
        {"a rename", [](System& s) { s.files.rename_file("OTHER.DAT", "O.DAT"); }},
        {"a delete", [](System& s) { s.files.delete_files("OTHER.DAT"); }},
        {"a new directory", [](System& s) { s.files.make_directory("SUB"); }},
        {"a directory sync", [](System& s) { s.files.sync_directory_of("X.DAT"); }},
        {"a change of directory", [](System& s) { s.files.change_directory("."); }},
        {"a listing", [](System& s) { s.files.matching_files("*.*"); }},
        {"a line printed", [](System& s) { s.console.print_line("x"); }},
        {"a look for a key", [](System& s) { s.console.poll_key(); }},
        {"a new trap", [](System& s) { s.set_error_trap([] {}); }},
        {"a command", [](System& s) { s.run_command("C:"); }},
        {"the end of a protected step", [](System& s) { s.run_protected([] {}); }},
    };
    for (const Point& point : points) {
        SCOPED_TRACE(point.name);
        ThreeRecordsWritten run;
        EXPECT_EQ(run.on_disk(), "");
        point.use(run.sys);
        EXPECT_EQ(run.on_disk(), "AAAAAABBBBBBCCCCCC");
        // One write for the three records together: more would mean that they went singly or were
        // sent twice.
        EXPECT_EQ(run.writes(), 1) << run.disks.faulty.log_text();
    }
}

// Whatever the file services or their users call through their seam, and
// whether the call succeeds or not, comes after the gathered writes: a
// service added later cannot reach the disk before them.
TEST(GatheredWrites, EveryCallThroughTheFileServicesSeamSendsThemFirst) {
    // The missing path and the descriptor -1 make calls fail without changing the disk, so the
    // gathered write is what remains to be seen.
    const std::string missing = "/nonexistent/lura";
    FileStatus status;
    std::vector<DirEntry> entries;
    std::vector<std::string> names;
    std::vector<DirectoryChange> changes;
    std::string target;
    char byte = 0;
    const std::pair<const char*, std::function<void(Os&)>> calls[] = {
        {"open", [&](Os& os) { os.open(missing, O_RDONLY, 0); }},
        {"close", [&](Os& os) { os.close(-1); }},
        {"pread", [&](Os& os) { os.pread(-1, &byte, 1, 0); }},
        {"pwrite", [&](Os& os) { os.pwrite(-1, &byte, 1, 0); }},
        {"fsync", [&](Os& os) { os.fsync(-1); }},
        {"rename", [&](Os& os) { os.rename(missing, missing + "2"); }},
        {"unlink", [&](Os& os) { os.unlink(missing); }},
        {"mkdir", [&](Os& os) { os.mkdir(missing, 0777); }},
        {"rmdir", [&](Os& os) { os.rmdir(missing); }},
        {"check_enterable_directory", [&](Os& os) { os.check_enterable_directory(missing); }},
        {"list_directory", [&](Os& os) { os.list_directory(missing, entries); }},
        {"list_names", [&](Os& os) { os.list_names(missing, names); }},
        {"stat", [&](Os& os) { os.stat(missing, status); }},
        {"fstat", [&](Os& os) { os.fstat(-1, status); }},
        {"read_link", [&](Os& os) { os.read_link(missing, target); }},
        {"ftruncate", [&](Os& os) { os.ftruncate(-1, 0); }},
        {"flock", [&](Os& os) { os.flock(-1, LOCK_SH); }},
        {"fchmod", [&](Os& os) { os.fchmod(-1, 0644); }},
        {"set_modified", [&](Os& os) { os.set_modified(-1, timespec{}); }},
        {"open_directory_watcher",
         [&](Os& os) { os.close_directory_watcher(os.open_directory_watcher()); }},
        {"close_directory_watcher", [&](Os& os) { os.close_directory_watcher(-1); }},
        {"watch_directory", [&](Os& os) { os.watch_directory(-1, missing, status); }},
        {"read_directory_changes", [&](Os& os) { os.read_directory_changes(-1, changes); }},
    };
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        ThreeRecordsWritten run;
        call(run.files.os());
        EXPECT_EQ(run.on_disk(), "AAAAAABBBBBBCCCCCC");
        // The pwrite case logs two: the gathered write and its own failing one.
        EXPECT_EQ(run.writes(), std::string(name) == "pwrite" ? 2 : 1)
            << run.disks.faulty.log_text();
    }
}

TEST(GatheredWrites, ARecordElsewhereSendsTheRunBeforeIt) {
    ThreeRecordsWritten run;
    run.records.set_field(run.record, "EEEEEE");
    // Record 5 starts at byte 24 and the run ends at 18, so it can't join. The run goes out first
    // and record 5 is held until the close; record 4, not written, becomes six zero bytes.
    run.records.write_record(1, 5);
    EXPECT_EQ(run.on_disk(), "AAAAAABBBBBBCCCCCC");
    run.records.close_all_files();
    EXPECT_EQ(run.on_disk(), "AAAAAABBBBBBCCCCCC" + Text(6, '\0') + "EEEEEE");
    EXPECT_EQ(run.writes(), 2);
}

// Images written whole follow the run gathered before them, in one write of
// their own, and a later read sees them.
TEST(GatheredWrites, RecordImagesGoAfterTheRunInOneWrite) {
    ThreeRecordsWritten run;
    run.records.read_record(1, 2);
    // Twelve bytes are records 5 and 6, from byte 24 on. They are on disk right after the call,
    // without a separate send.
    run.records.write_record_images(1, 5, "EEEEEEFFFFFF");
    EXPECT_EQ(run.on_disk(), "AAAAAABBBBBBCCCCCC" + Text(6, '\0') + "EEEEEEFFFFFF");
    EXPECT_EQ(run.writes(), 2);
    // Has to give the new bytes, not something kept from the read made before the images were
    // written.
    run.records.read_record(1, 6);
    EXPECT_EQ(run.records.field_text(run.record), "FFFFFF");
    EXPECT_EQ(raised_error([&] { run.records.write_record_images(1, 0, "GGGGGG"); }),
              ErrorCode::bad_record_number);
}

TEST(GatheredWrites, AFailedWriteIsRaisedWhereItIsSentAndWhatItHeldIsDropped) {
    ThreeRecordsWritten run;
    // The next call is the write that the close sends. It fails, so the close raises disk_full and
    // leaves the channel open.
    run.disks.faulty.fail_at(run.disks.faulty.operations() + 1, ENOSPC);
    EXPECT_EQ(raised_error([&] { run.records.close_files({1}); }), ErrorCode::disk_full);
    EXPECT_TRUE(test::is_open(run.records, 1));
    // The second close has nothing left to send, so it succeeds; the file stays empty and no
    // second write is tried.
    run.records.close_files({1});
    EXPECT_EQ(run.on_disk(), "");
    EXPECT_EQ(run.writes(), 1);
}

TEST(GatheredWrites, AShortWriteLeavesTheRecordsThatFitted) {
    ThreeRecordsWritten run;
    // Of the 18 bytes 8 arrive: the first record and two bytes of the second. The later close
    // doesn't send the rest.
    run.disks.faulty.cut_write_at(run.disks.faulty.operations() + 1, 8);
    EXPECT_EQ(raised_error([&] { run.records.sync_record_file(1); }), ErrorCode::disk_full);
    run.records.close_all_files();
    EXPECT_EQ(run.on_disk(), "AAAAAABB");
}

// The writes that reach the disk: where and how many bytes.
class WriteLog : public ForwardingOs {
  public:
    using ForwardingOs::ForwardingOs;
    ssize_t pwrite(int fd, const void* bytes, size_t count, off_t offset) override {
        writes.emplace_back(offset, count);
        return ForwardingOs::pwrite(fd, bytes, count, offset);
    }
    std::vector<std::pair<off_t, size_t>> writes;
};

// A run of one record written many times reaches the disk in the writes, and
// with the bytes, that writing each record would give: from a start, after a
// run of its own, after a run elsewhere, over the limit of a gathered run,
// and as long records that go straight.
TEST(RecordRuns, AreWrittenAsEachRecordWouldBe) {
    struct Run {
        const char* name;
        int length;
        int32_t before;  // a record written first, or 0
        int32_t first;
        int count;
    };
    // In "continuing a run" record 4 ends at byte 24, where record 5 starts; in "after a run
    // elsewhere" record 20 starts at 114, so the first record goes separately. The 2500 records of
    // 1000 bytes make 2.5 million bytes. A count of 0 must write nothing beyond the record before
    // it.
    const Run runs[] = {
        {"from a start", 6, 0, 1, 163},           {"continuing a run", 6, 4, 5, 163},
        {"after a run elsewhere", 6, 4, 20, 163}, {"over the gathered limit", 1000, 0, 1, 2500},
        {"long records", 70'000, 1, 3, 3},        {"none", 6, 2, 3, 0},
    };
    for (const Run& run : runs) {
        SCOPED_TRACE(run.name);
        // Plays the same case in a directory of its own, with one write_records call or with a
        // write_record for each number, so the two results can be compared.
        auto written = [&](bool as_a_run) {
            TempDrives temp{"C"};
            PosixOs real;
            WriteLog log(real);
            Drives drives = temp.drives('C');
            FileServices files(log, drives);
            RecordFiles records(files);
            records.open_record_file(1, "RUN.DAT", run.length);
            Field record = records.map_fields(1, {run.length})[0];
            if (run.before > 0) {
                records.set_field(record, Text(static_cast<size_t>(run.length), 'b'));
                records.write_record(1, run.before);
            }
            records.set_field(record, fixed_text("run", run.length));
            if (as_a_run) {
                records.write_records(1, run.first, run.count);
            } else {
                for (int n = 0; n < run.count; ++n) records.write_record(1, run.first + n);
            }
            // Closing sends what is still gathered, so the log and the file are complete when they
            // are copied below.
            records.close_all_files();
            return std::make_pair(log.writes, temp.read_file('C', "RUN.DAT"));
        };
        auto [record_writes, record_bytes] = written(false);
        auto [run_writes, run_bytes] = written(true);
        // Offsets and lengths are compared in order, so a run must also be split at the same
        // places.
        EXPECT_EQ(run_writes, record_writes);
        // Compared as a plain truth value: a failed EXPECT_EQ would print from both files, which
        // can be megabytes long.
        EXPECT_TRUE(run_bytes == record_bytes);
    }
}

// How few calls the read-ahead and the gathered writes make: a suite
// whose name ends in Calls runs under the perf label.
class RecordFileCalls : public FaultyRecordFilesTest {};

TEST_F(RecordFileCalls, AFileReadWholeTakesAFewReadsAndSeesEveryLaterWrite) {
    Text file;
    for (int n = 0; n < 1000; ++n) file += fixed_text(std::to_string(n), 6);
    temp_.write_file('C', "SCAN.DAT", file);
    Field record = open_whole(1, "SCAN.DAT", 6);
    Field other = open_whole(2, "SCAN.DAT", 6);
    // Goes five records past the 1000 in the file, to see that reads beyond the end give zero
    // bytes and cost few calls too.
    for (int n = 1; n <= 1005; ++n) {
        records_.read_record(1, n);
        Text expected = n <= 1000 ? fixed_text(std::to_string(n - 1), 6) : Text(6, '\0');
        ASSERT_EQ(records_.field_text(record), expected) << "record " << n;
    }
    int reads = 0;
    for (const auto& operation : faulty_.log()) reads += operation.kind == "pread";
    EXPECT_EQ(reads, 3);  // the first record, the rest, the end

    records_.set_field(other, "NEW500");
    records_.write_record(2, 500);
    records_.set_field(other, "ADDED!");
    // Channel 1 has already read record 500 and found nothing at 1003. Writes on channel 2 have to
    // show there all the same, so neither bytes read ahead nor an earlier end of the file may hide
    // them.
    records_.write_record(2, 1003);
    records_.read_record(1, 500);
    EXPECT_EQ(records_.field_text(record), "NEW500");
    records_.read_record(1, 1003);
    EXPECT_EQ(records_.field_text(record), "ADDED!");
}

// The date cells of a status matrix, read item after item: rows over the
// whole matrix, again and again. The read ahead widens until it holds them.
TEST_F(RecordFileCalls, AFileReadOutOfOrderAgainAndAgainTakesAFewReads) {
    constexpr int cells = 163 * 200;
    Text matrix;
    for (int n = 0; n < cells; ++n) matrix += fixed_text(std::to_string(n % 100000), 6);
    temp_.write_file('C', "STATUS.DAT", matrix);
    Field cell = open_whole(1, "STATUS.DAT", 6);
    int calls_before = faulty_.operations();
    for (int item = 0; item < 2000; ++item) {
        // Reads the last cell of a row: records 163, 326 and so on up to 32600, 978 bytes apart,
        // in ten passes over the 200 rows. The 2000 reads may cost at most 12 calls.
        int record = 163 * (item % 200) + 163;
        records_.read_record(1, record);
        ASSERT_EQ(records_.field_text(cell), fixed_text(std::to_string(record - 1), 6));
    }
    EXPECT_LE(faulty_.operations() - calls_before, 12) << faulty_.log_text();
}

// A record of many kilobytes (a status matrix) goes to and from the file in
// one call, after whatever was gathered before it.
TEST_F(RecordFileCalls, ALongRecordIsOneCallAndKeepsItsPlaceAmongGatheredWrites) {
    constexpr int length = 150'000;
    Text start(100'000, 'x');
    temp_.write_file('C', "LONG.DAT", start);
    Field whole = open_whole(1, "LONG.DAT", length);
    Field cell = open_whole(2, "LONG.DAT", 6);
    int calls_before = faulty_.operations();
    records_.read_record(1, 1);
    EXPECT_EQ(records_.field_text(whole), start + Text(length - start.size(), '\0'));
    EXPECT_LE(faulty_.operations() - calls_before, 2);  // the bytes, then the end

    records_.set_field(cell, "AAAAAA");
    records_.write_record(2, 1);
    records_.set_field(whole, Text(length, 'L'));
    // The six gathered bytes of channel 2 must go first, as sent later they would overwrite the
    // start of this record. The long record itself isn't held, so it is on disk at the next line.
    records_.write_record(1, 1);
    EXPECT_EQ(temp_.read_file('C', "LONG.DAT"), Text(length, 'L'));
    records_.set_field(cell, "BBBBBB");
    records_.write_record(2, 1);
    // Must see BBBBBB, which was written on the other channel and not explicitly sent.
    records_.read_record(1, 1);
    EXPECT_EQ(records_.field_text(whole), "BBBBBB" + Text(length - 6, 'L'));

    // Nothing is gathered now, so the next call is the long write itself. The error comes from
    // write_record and not from a later send, and the 1000 bytes that fitted stay at offset
    // 150000.
    faulty_.cut_write_at(faulty_.operations() + 1, 1000);
    records_.set_field(whole, Text(length, 'S'));
    EXPECT_EQ(raised_error([&] { records_.write_record(1, 2); }), ErrorCode::disk_full);
    records_.close_all_files();
    EXPECT_EQ(temp_.read_file('C', "LONG.DAT"), "BBBBBB" + Text(length - 6, 'L') + Text(1000, 'S'));
}

}  // namespace
}  // namespace lura
