// DOS file names on the mapped drives: the name rules, case-insensitive
// lookup, ".." kept inside the drive, and the drive mapping from the
// environment.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "console/files/drives.h"
#include "console/files/file_services.h"
#include "console/files/record_files.h"
#include "tests/support/raised_error.h"
#include "tests/support/test_system.h"

namespace lura {
namespace {

namespace fs = std::filesystem;
using test::raised_error;
using test::TempDrives;

class FileNamesTest : public testing::Test {
  protected:
    // The order of these members matters: the file services are built from the two before them,
    // and the record files from the file services.
    TempDrives temp_{"CA"};
    PosixOs os_;
    Drives drives_ = temp_.drives('C');
    FileServices files_{os_, drives_};
    RecordFiles records_{files_};

    // Goes straight to the Linux file system, so the spelling is kept as given, missing parents
    // are made and no DOS rule applies.
    void make_directory(char letter, const std::string& relative) {
        fs::create_directories(temp_.root(letter) / relative);
    }
    // Creates the file through a record file opened by its DOS name.
    void create(const Text& name) {
        // No record is written, so a new file stays empty. Closing frees number 1 for the next
        // call.
        records_.open_record_file(1, name, 1);
        records_.close_files({1});
    }
    // The Linux names in a directory of drive C:.
    std::vector<std::string> names_in(const std::string& relative = "") {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(temp_.root('C') / relative)) {
            names.push_back(entry.path().filename().string());
        }
        // A directory is listed in no particular order, so the names are sorted by bytes to
        // compare with a fixed list.
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(FileNamesTest, ForbiddenCharactersMakeABadFileName) {
    // The length is given because the literal is followed by a NUL that must be added on purpose:
    // 15 characters and then the NUL, 16 in all.
    const std::string forbidden = std::string("\x01\x1f\"+,:;<=>[]|*?", 15) + std::string(1, '\0');
    for (char c : forbidden) {
        SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(c)));
        // The character stands third, so a colon here cannot pass for the one after a drive
        // letter.
        Text name = Text("AB") + c + "C.DAT";
        EXPECT_EQ(raised_error([&] { files_.resolve(name); }), ErrorCode::bad_file_name);
        EXPECT_EQ(raised_error([&] { records_.open_record_file(1, name, 6); }),
                  ErrorCode::bad_file_name);
        // A probe answers no to a bad name where resolving or opening it raises the error.
        EXPECT_FALSE(files_.probe_file(name));
    }
    // The refused opens must not have left a file behind.
    EXPECT_TRUE(names_in().empty());
}

TEST_F(FileNamesTest, OtherCharactersAreAllowed) {
    // The bytes above 127 are allowed, and so is a colon when it ends a drive letter, as in the
    // last name.
    for (const char* name :
         {"A-B_C.DAT", "A!B.DAT", "$#&.DAT", "~1.X", "\x82T\x82.DAT", "C:OK.DAT"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(raised_error([&] { create(name); }), std::nullopt);
    }
}

TEST_F(FileNamesTest, DosFormOfAName) {
    // The name is cut to eight characters and the extension to three, both in upper case and
    // without trailing blanks: "Report.Text" gives REPORT.TEX. A name with nothing before its dot
    // has no DOS form and gives an empty string.
    const std::pair<const char*, const char*> cases[] = {
        {"Name.dat ", "NAME.DAT"},
        {"name.dat", "NAME.DAT"},
        {"Report.Text", "REPORT.TEX"},
        {"VeryLongName.dat", "VERYLONG.DAT"},
        {"readme", "README"},
        {"POEM6.DAT", "POEM6.DAT"},
        {"ab .x ", "AB.X"},
        {".profile", ""},
    };
    for (const auto& [name, dos] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(dos_component(name), dos);
    }
}

TEST_F(FileNamesTest, ANewFileGetsItsUpperCaseDosName) {
    create("Name.dat ");
    create("VeryLongName.Text");
    create("poem6.dat");
    EXPECT_EQ(names_in(), (std::vector<std::string>{"NAME.DAT", "POEM6.DAT", "VERYLONG.TEX"}));
    create("NAME.DAT");  // the same file again
    // Cut to eight and three this is VERYLONG.TEX, which is already there, so the count stays at
    // three.
    create("verylongnameagain.tex");
    EXPECT_EQ(names_in().size(), 3u);
}

TEST_F(FileNamesTest, EveryComponentIsLookedUpWithoutRegardToCase) {
    temp_.write_file('C', "Lura/Data/Poem6.dat", "abc");
    // Both slashes separate components, and a leading separator or drive letter changes nothing
    // here, as the current directory is the root.
    for (const char* name : {"LURA\\DATA\\POEM6.DAT", "lura\\data\\poem6.dat",
                             "\\Lura/DATA\\poem6.DAT", "C:lUrA\\dAtA\\pOeM6.DaT"}) {
        SCOPED_TRACE(name);
        ResolvedName file = files_.resolve(name);
        EXPECT_TRUE(file.exists);
        // The result carries the Linux spelling of each component, not the one that was asked for.
        EXPECT_EQ(file.path(), (temp_.root('C') / "Lura/Data/Poem6.dat").string());
        EXPECT_TRUE(files_.probe_file(name));
    }
    // The existing directories are used in their own spelling; only the new last component is put
    // in upper case.
    create("lura\\data\\new.dat");
    EXPECT_EQ(names_in("Lura/Data"), (std::vector<std::string>{"NEW.DAT", "Poem6.dat"}));
}

TEST_F(FileNamesTest, NamesThatDifferOnlyInCaseResolveTheSameWayEveryTime) {
    struct Case {
        std::vector<std::string> linux_names;
        std::string chosen;
    };
    // Upper-case letters come before lower-case ones in byte order, so "Poem.dat" beats "poem.dat"
    // at the first letter and "pOEM.DAT" beats it at the second.
    const Case cases[] = {
        {{"poem.dat", "Poem.dat", "POEM.DAT"}, "POEM.DAT"},  // the exact upper-case spelling
        {{"poem.dat", "Poem.dat"}, "Poem.dat"},              // else the byte-wise smallest
        {{"poem.dat", "pOEM.DAT"}, "pOEM.DAT"},
        // A longer Linux name is no DOS name at all.
        {{"longname.dat", "LONGNAMEX.DAT"}, "longname.dat"},
        {{"longnamex.dat", "LONGNAME.DAT"}, "LONGNAME.DAT"},
        {{"Poem.dat", "POEM.DAT.bak", "POEM.DAT~"}, "Poem.dat"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        // Each case has a drive of its own, so that names from an earlier case cannot be chosen.
        TempDrives temp("C");
        for (const std::string& name : c.linux_names) temp.write_file('C', name, name);
        Drives drives = temp.drives('C');
        FileServices files(os_, drives);
        std::string wanted = dos_component(c.chosen);
        EXPECT_EQ(files.resolve(wanted).name, c.chosen);
        // The name asked for is cut, the names on the disk are not: LONGNAMEX.DAT is looked up as
        // LONGNAME.DAT and finds the file of that name, never longnamex.dat.
        EXPECT_EQ(files.resolve(upper_case(c.linux_names.front())).name, c.chosen);
    }
}

// A backup beside a data file, or a long name, never answers to the data
// file's DOS name: it is neither found, opened nor deleted in its place.
TEST_F(FileNamesTest, ALinuxNameLongerThanADosNameStandsForNoDosName) {
    for (const char* name :
         {"POEM.DAT.bak", "Poem.dat~", "PoemFile.dat.orig", "VeryLongName.dat"}) {
        temp_.write_file('C', name, "keep");
    }
    EXPECT_FALSE(files_.probe_file("POEM.DAT"));
    // Cutting VeryLongName.dat would give just this name, but Linux names are not cut to make them
    // match.
    EXPECT_FALSE(files_.probe_file("VERYLONG.DAT"));
    EXPECT_EQ(raised_error([&] { files_.delete_files("POEM.DAT"); }), ErrorCode::file_not_found);
    // The pattern passes over such files as well: with four of them in the directory it still
    // finds nothing to delete.
    EXPECT_EQ(raised_error([&] { files_.delete_files("*.*"); }), ErrorCode::file_not_found);
    temp_.write_file('C', "poem.dat", "data");
    files_.delete_files("POEM.DAT");
    EXPECT_EQ(names_in(), (std::vector<std::string>{"POEM.DAT.bak", "Poem.dat~",
                                                    "PoemFile.dat.orig", "VeryLongName.dat"}));
}

TEST_F(FileNamesTest, DotDotAtTheRootStaysAtTheRoot) {
    // The directory lies beside the root of C:, where a ".." that was followed literally would
    // lead.
    fs::path outside = temp_.root('C').parent_path() / "OUTSIDE";
    fs::create_directory(outside);
    temp_.write_file('C', "../OUTSIDE/SECRET.DAT", "secret");
    make_directory('C', "SUB");
    for (const char* name : {"..\\OUTSIDE\\SECRET.DAT", "C:\\..\\..\\OUTSIDE\\SECRET.DAT",
                             "SUB\\..\\..\\OUTSIDE\\SECRET.DAT", "../OUTSIDE/SECRET.DAT"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(files_.probe_file(name));
        // With the extra ".." dropped, the name means OUTSIDE\SECRET.DAT below the root, and drive
        // C: has no directory OUTSIDE.
        EXPECT_EQ(raised_error([&] { create(name); }), ErrorCode::path_not_found);
    }
    // Here no directory is left once the ".." are dropped, so the file is created in the root of
    // C: itself.
    create("..\\..\\SECRET.DAT");
    EXPECT_EQ(names_in(), (std::vector<std::string>{"SECRET.DAT", "SUB"}));
    // The first ".." leaves SUB, the second finds itself at the root and stays there.
    EXPECT_EQ(files_.resolve("SUB\\..\\..\\X.DAT").path(), (temp_.root('C') / "X.DAT").string());
    files_.change_directory("..");
    EXPECT_TRUE(drives_.current_directory('C').empty());
    EXPECT_EQ(raised_error([&] { files_.rename_file("SECRET.DAT", "..\\OUTSIDE\\MINE.DAT"); }),
              ErrorCode::path_not_found);
    // The target of a rename follows the same rule: the file gets its new name in the root and
    // does not leave the drive.
    files_.rename_file("SECRET.DAT", "..\\MINE.DAT");
    EXPECT_EQ(names_in(), (std::vector<std::string>{"MINE.DAT", "SUB"}));
    std::vector<std::string> outside_names;
    for (const auto& entry : fs::directory_iterator(outside)) {
        outside_names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(outside_names, (std::vector<std::string>{"SECRET.DAT"}));
}

TEST_F(FileNamesTest, ACompletePathLongerThan128CharactersIsABadFileName) {
    // C:\ and thirteen directories of eight letters: 120 characters.
    std::string directories;
    Text dos_path = "C:";
    for (int i = 0; i < 13; ++i) {
        // Eight letters in each name: DIRA0000 for the first, DIRM0002 for the last.
        std::string name = "DIR0000" + std::to_string(i % 10);
        name[3] = static_cast<char>('A' + i);
        directories += name + "/";
        // Nine characters each time, so the path grows from 2 to 2 + 13 * 9 = 119.
        dos_path += "\\" + name;
    }
    make_directory('C', directories);
    // A separator and eight letters bring 119 to 128, the longest path allowed. The next name adds
    // ".X" and comes to 130.
    EXPECT_EQ(raised_error([&] { create(dos_path + "\\ABCDEFGH"); }), std::nullopt);  // 128
    EXPECT_EQ(raised_error([&] { create(dos_path + "\\ABCDEFGH.X"); }), ErrorCode::bad_file_name);
    EXPECT_FALSE(files_.probe_file(dos_path + "\\ABCDEFGH.X"));
    // An existing file of 128 characters, in whatever case it is spelt.
    temp_.write_file('C', directories + "Wxyzabcd", "long");
    EXPECT_TRUE(files_.probe_file(dos_path + "\\wxyzabcd"));
}

TEST_F(FileNamesTest, AnUnmappedDriveIsUnavailable) {
    EXPECT_EQ(raised_error([&] { create("Q:X.DAT"); }), ErrorCode::device_unavailable);
    EXPECT_EQ(raised_error([&] { files_.make_directory("Q:\\LURA"); }),
              ErrorCode::device_unavailable);
    EXPECT_FALSE(files_.probe_file("Q:X.DAT"));
    // A digit is no drive letter, so the name itself is bad, rather than the drive unavailable.
    EXPECT_EQ(raised_error([&] { create("1:X.DAT"); }), ErrorCode::bad_file_name);
}

TEST_F(FileNamesTest, EachDriveHasItsOwnCurrentDirectory) {
    temp_.write_file('A', "DISK/LURA.EXE", "program");
    make_directory('C', "LURA");
    // This moves drive A: into its directory but does not make A: the current drive.
    files_.change_directory("A:disk");
    EXPECT_EQ(drives_.current_drive(), 'C');
    // A drive letter without a separator after it counts from that drive's own current directory,
    // here DISK. The same name without the letter is looked for on C: instead.
    EXPECT_TRUE(files_.probe_file("A:LURA.EXE"));
    EXPECT_FALSE(files_.probe_file("LURA.EXE"));
    files_.change_directory("lura");
    create("NAME.DAT");
    EXPECT_TRUE(temp_.exists('C', "LURA/NAME.DAT"));
    // The leading separator starts at the root, although the current directory of C: is LURA by
    // now.
    create("\\ROOT.DAT");
    EXPECT_TRUE(temp_.exists('C', "ROOT.DAT"));
    EXPECT_TRUE(files_.probe_file("A:\\DISK\\LURA.EXE"));
}

// Sets environment variables for one test and puts every LURA_DRIVE_x back.
class DriveEnvironment {
  public:
    // All 26 variables are cleared, so that a drive set in the tester's own environment cannot
    // change a result. Only those that were set are kept for putting back.
    DriveEnvironment() {
        for (char letter = 'A'; letter <= 'Z'; ++letter) {
            std::string name = variable(letter);
            if (const char* value = std::getenv(name.c_str())) saved_[name] = value;
            unsetenv(name.c_str());
        }
    }
    ~DriveEnvironment() {
        // Everything is unset first, since a variable the test mapped may not have existed before
        // and would otherwise stay.
        for (char letter = 'A'; letter <= 'Z'; ++letter) unsetenv(variable(letter).c_str());
        for (const auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
    }
    void map(char letter, const std::string& root) {
        setenv(variable(letter).c_str(), root.c_str(), 1);
    }

  private:
    static std::string variable(char letter) { return std::string("LURA_DRIVE_") + letter; }
    std::map<std::string, std::string> saved_;
};

class DrivesFromEnvironmentTest : public testing::Test {
  protected:
    DrivesFromEnvironmentTest() {
        fs::create_directories(base_ / "c/lura/data");
        fs::create_directories(base_ / "a");
        fs::create_directories(base_ / "elsewhere");
    }
    // Declared first, so the variables are cleared before the rest is built and put back after the
    // rest is gone.
    DriveEnvironment environment_;
    TempDrives temp_{"X"};
    // Resolved, because the tests compare roots as text and a link on the way to the temporary
    // directory would make equal directories look different. It needs the drives above it, and the
    // constructor's body needs it.
    fs::path base_ = fs::canonical(temp_.root('X'));
};

TEST_F(DrivesFromEnvironmentTest, DriveCIsTheStartingDirectoryWhenUnset) {
    Drives drives = Drives::from_environment((base_ / "c").string());
    EXPECT_EQ(drives.current_drive(), 'C');
    EXPECT_EQ(drives.root('C'), (base_ / "c").string());
    EXPECT_TRUE(drives.current_directory('C').empty());
    EXPECT_FALSE(drives.is_mapped('A'));
    EXPECT_FALSE(drives.is_mapped('D'));
}

TEST_F(DrivesFromEnvironmentTest, RelativeRootsCountFromTheStartingDirectory) {
    // Taken from the start, base/c, this leads to base/a. Drive C: is left unset and so takes the
    // start itself.
    environment_.map('A', "../a");
    environment_.map('D', (base_ / "elsewhere").string());
    Drives drives = Drives::from_environment((base_ / "c").string());
    EXPECT_EQ(drives.root('A'), (base_ / "a").string());
    EXPECT_EQ(drives.root('D'), (base_ / "elsewhere").string());
    EXPECT_EQ(drives.current_drive(), 'C');
    EXPECT_TRUE(drives.current_directory('A').empty());
}

TEST_F(DrivesFromEnvironmentTest, TheDeepestRootHoldingTheStartWins) {
    // Both roots hold the start. That of E: is one level deeper, so it wins, and what remains of
    // the path, lura and data, becomes its current directory.
    environment_.map('C', base_.string());
    environment_.map('E', (base_ / "c").string());
    Drives drives = Drives::from_environment((base_ / "c/lura/data").string());
    EXPECT_EQ(drives.current_drive(), 'E');
    EXPECT_EQ(drives.current_directory('E'), (std::vector<std::string>{"lura", "data"}));
    EXPECT_TRUE(drives.current_directory('C').empty());  // every other drive at its root
}

TEST_F(DrivesFromEnvironmentTest, OnEqualRootsTheFirstLetterWins) {
    // D: and E: name the same directory, the trailing slash making no difference, and D comes
    // first. C: has an earlier letter but a shallower root, so depth is compared before letters.
    environment_.map('E', (base_ / "c").string());
    environment_.map('D', (base_ / "c/").string());
    environment_.map('C', base_.string());
    Drives drives = Drives::from_environment((base_ / "c/lura").string());
    EXPECT_EQ(drives.current_drive(), 'D');
    EXPECT_EQ(drives.current_directory('D'), (std::vector<std::string>{"lura"}));
}

TEST_F(DrivesFromEnvironmentTest, AStartOutsideEveryDriveIsAConfigurationError) {
    environment_.map('C', (base_ / "c").string());
    environment_.map('A', (base_ / "a").string());
    std::string start = (base_ / "elsewhere").string();
    try {
        Drives::from_environment(start);
        ADD_FAILURE() << "the start is on no drive";
    } catch (const DriveConfigurationError& error) {
        EXPECT_NE(std::string(error.what()).find(start), std::string::npos) << error.what();
    }
    // A sibling whose name merely begins like a root is outside it too.
    fs::create_directories(base_ / "cc");
    EXPECT_THROW(Drives::from_environment((base_ / "cc").string()), DriveConfigurationError);
}

// A drive variable that names no directory maps its drive with a note; one
// naming a directory that cannot be used stops the start, naming itself.
TEST_F(DrivesFromEnvironmentTest, BadDriveVariablesAreNotedOrRefused) {
    // Each link points to the other, so following either one never arrives.
    fs::create_symlink(base_ / "loop1", base_ / "loop2");
    fs::create_symlink(base_ / "loop2", base_ / "loop1");
    std::ofstream(base_ / "file") << "a file";
    // The first path does not exist and the second is a plain file. Neither stops the start: the
    // drives are mapped, and the notes come in the order of the letters.
    environment_.map('A', (base_ / "flopy").string());
    environment_.map('B', (base_ / "file").string());
    Drives drives = Drives::from_environment((base_ / "c").string());
    EXPECT_TRUE(drives.is_mapped('A'));
    EXPECT_EQ(drives.notes(), (std::vector<std::string>{
                                  "LURA_DRIVE_A names no directory: " + (base_ / "flopy").string() +
                                      " (No such file or directory)",
                                  "LURA_DRIVE_B names no directory: " + (base_ / "file").string() +
                                      " (Not a directory)",
                              }));

    struct Case {
        const char* what;
        std::string root;
        const char* reason;
    };
    // The second path has a component of 300 letters, over the Linux limit of 255 for one name.
    // Neither failure merely says that the directory is missing, so they are refused instead of
    // noted.
    const Case cases[] = {
        {"a link loop", (base_ / "loop1").string(), "Too many levels of symbolic links"},
        {"a path too long", (base_ / std::string(300, 'x') / "d").string(), "File name too long"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Replaces the value of the case before. A: and B: keep their faulty roots, so the error
        // must name D: although two notes are due as well.
        environment_.map('D', c.root);
        try {
            Drives::from_environment((base_ / "c").string());
            ADD_FAILURE() << "the drive cannot be used";
        } catch (const DriveConfigurationError& error) {
            EXPECT_EQ(std::string(error.what()),
                      "LURA_DRIVE_D names " + c.root + ", which cannot be used: " + c.reason);
        }
    }
}

}  // namespace
}  // namespace lura
