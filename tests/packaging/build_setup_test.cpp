// The set-up a newcomer's first make goes through: the Debian packages that
// packaging/deps installs, and a configure that failed and is done again.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/packaging/shell.h"
#include "tests/support/test_system.h"

namespace lura::packaging_test {
namespace {

namespace fs = std::filesystem;
using lura::test::TempDrives;
using ::testing::HasSubstr;

void write_program(const fs::path& path, const std::string& text) {
    std::ofstream(path) << "#!/bin/sh\n" << text;
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add);
}

// A machine of stubs: dpkg-query reports the packages of STUB_MISSING as not
// installed, apt-cache offers all but STUB_NOT_OFFERED and a clang of
// STUB_CLANG, id answers STUB_UID, and apt-get and sudo write what they were
// asked into the log, apt-get failing with STUB_APT_STATUS. Beside them only the tools the script
// runs, so that the machine's own sudo and apt-get are out of reach.
class Machine {
  public:
    Machine() : temp_("C"), bin_(temp_.root('C') / "bin"), log_(temp_.root('C') / "log") {
        fs::create_directory(bin_);
        for (const char* tool : {"bash", "dirname", "awk", "grep", "sed", "head"}) {
            Outcome found = run(std::string("command -v ") + tool);
            fs::create_symlink(found.output.substr(0, found.output.find('\n')), bin_ / tool);
        }
        write_program(bin_ / "dpkg-query",
                      "for package; do :; done\n"
                      "case \" $STUB_MISSING \" in *\" $package \"*) exit 1;; esac\n"
                      "printf 'install ok installed'\n");
        write_program(
            bin_ / "apt-cache",
            "case \"$1 $2\" in\n"
            "  'depends clang') printf 'clang\\n  Depends: clang-%s\\n' \"$STUB_CLANG\";;\n"
            "  show*) case \" $STUB_NOT_OFFERED \" in *\" $2 \"*) exit 100;; esac;;\n"
            "esac\n");
        write_program(bin_ / "id", "echo \"${STUB_UID:-0}\"\n");
        // The options of apt's configuration (-o) stay out of the log.
        write_program(bin_ / "apt-get",
                      "line=apt-get skip=\n"
                      "for word; do\n"
                      "  if [ -n \"$skip\" ]; then skip=\n"
                      "  elif [ \"$word\" = -o ]; then skip=1\n"
                      "  else line=\"$line $word\"; fi\n"
                      "done\n"
                      "echo \"$line\" >> \"$STUB_LOG\"\n"
                      "exit \"${STUB_APT_STATUS:-0}\"\n");
        write_program(bin_ / "sudo", "echo sudo >> \"$STUB_LOG\"\nexec \"$@\"\n");
    }

    void remove(const std::string& program) { fs::remove(bin_ / program); }

    // packaging/deps with the groups, in an environment of VARIABLES only.
    Outcome deps(const std::string& variables, const std::string& groups) const {
        return run("env -i PATH=" + quoted(bin_) + " STUB_LOG=" + quoted(log_) + " " + variables +
                   " " + quoted(LURA_SOURCE_DIR "/packaging/deps") + " " + groups);
    }

    std::string log() const {
        if (!fs::exists(log_)) return "";
        return temp_.read_file('C', "log");
    }

  private:
    TempDrives temp_;
    fs::path bin_;
    fs::path log_;
};

struct DepsCase {
    const char* name;
    const char* variables;
    const char* groups;
    int status;
    const char* output;  // the line said, or "" for none
    const char* log;     // what sudo and apt-get were asked
};

class Deps : public ::testing::TestWithParam<DepsCase> {};

TEST_P(Deps, InstallsWhatIsMissing) {
    const DepsCase& c = GetParam();
    Machine machine;
    Outcome outcome = machine.deps(c.variables, c.groups);
    EXPECT_EQ(outcome.status, c.status) << outcome.output;
    EXPECT_EQ(outcome.output, c.output);
    EXPECT_EQ(machine.log(), c.log);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Deps,
    ::testing::Values(
        DepsCase{"NothingMissing", "", "programs tests", 0, "", ""},
        DepsCase{"AsRootBothGroups", "STUB_MISSING='libcli11-dev tmux'", "programs tests", 0,
                 "Installing libcli11-dev (to build and run the programs) and tmux (for the "
                 "tests, the manual pages, the package and fuzzing).\n",
                 "apt-get update -qq\napt-get install -y libcli11-dev "
                 "tmux\n"},
        DepsCase{"OnlyTheGroupAskedFor", "STUB_MISSING='libcli11-dev tmux'", "programs", 0,
                 "Installing libcli11-dev (to build and run the programs).\n",
                 "apt-get update -qq\napt-get install -y libcli11-dev\n"},
        DepsCase{"OnlyTheTestsMissingForRun", "STUB_MISSING='tmux'", "programs", 0, "", ""},
        DepsCase{"ThroughSudoForAUser", "STUB_UID=1000 STUB_MISSING='cmake g++'", "programs", 0,
                 "Installing g++ cmake (to build and run the programs).\n",
                 "sudo\napt-get update -qq\nsudo\napt-get install -y "
                 "g++ cmake\n"},
        DepsCase{"NotWhenTold", "LURA_NO_INSTALL=1 STUB_MISSING='libcli11-dev tmux'",
                 "programs tests", 2,
                 "Missing libcli11-dev tmux; install them with: apt-get install libcli11-dev "
                 "tmux\n",
                 ""},
        DepsCase{"NotWhenTheInstallFails", "STUB_APT_STATUS=100 STUB_MISSING='libsqlite3-dev'",
                 "programs", 2,
                 "Installing libsqlite3-dev (to build and run the programs).\n"
                 "Missing libsqlite3-dev; install them with: apt-get install libsqlite3-dev\n",
                 "apt-get update -qq\n"},
        DepsCase{"TheClangRuntimeTheReleaseOffers",
                 "STUB_MISSING='libclang-rt-dev libclang-rt-19-dev' "
                 "STUB_NOT_OFFERED=libclang-rt-dev STUB_CLANG=19",
                 "tests", 0,
                 "Installing libclang-rt-19-dev (for the tests, the manual pages, the package "
                 "and fuzzing).\n",
                 "apt-get update -qq\napt-get install -y "
                 "libclang-rt-19-dev\n"},
        DepsCase{"TheClangRuntimeOfItsVersionInstalled",
                 "STUB_MISSING=libclang-rt-dev STUB_NOT_OFFERED=libclang-rt-dev STUB_CLANG=19",
                 "tests", 0, "", ""}),
    [](const ::testing::TestParamInfo<DepsCase>& info) { return info.param.name; });

TEST(DepsWithoutTheMeans, NoSudoForAUserNamesTheCommand) {
    Machine machine;
    machine.remove("sudo");
    Outcome outcome =
        machine.deps("STUB_UID=1000 STUB_MISSING='libcli11-dev tmux'", "programs tests");
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.output,
              "Missing libcli11-dev tmux; install them with: sudo apt-get install libcli11-dev "
              "tmux\n");
    EXPECT_EQ(machine.log(), "");
}

TEST(DepsWithoutTheMeans, NoAptGet) {
    Machine machine;
    machine.remove("apt-get");
    Outcome outcome = machine.deps("STUB_MISSING=libcli11-dev", "programs");
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.output,
              "Missing libcli11-dev; install them with: apt-get install libcli11-dev\n");
}

// A configure that failed, here for a package CMake may not look for, leaves
// nothing behind that the next make trips over: it configures from scratch
// and the build works.
TEST(Configure, AFailedOneIsDoneAgainByTheNextMake) {
    TempDrives temp("C");
    fs::path build = temp.root('C') / "build";
    std::string make = "make -C " + quoted(LURA_SOURCE_DIR) + " BUILD=" + quoted(build);
    Outcome failed = run(make + " configure CMAKE_OPTIONS=-DCMAKE_DISABLE_FIND_PACKAGE_CLI11=ON");
    ASSERT_NE(failed.status, 0) << failed.output;
    EXPECT_THAT(failed.output, HasSubstr("CLI11"));

    Outcome again = run(make + " configure");
    EXPECT_EQ(again.status, 0) << again.output;
    Outcome built = run("cmake --build " + quoted(build) + " --target package_changelog");
    EXPECT_EQ(built.status, 0) << built.output;
}

}  // namespace
}  // namespace lura::packaging_test
