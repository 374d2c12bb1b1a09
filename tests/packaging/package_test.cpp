// What a user installs: `make install` into a staged root, and the Debian
// package built by CPack, unpacked and run from where it lands.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/packaging/shell.h"
#include "tests/support/test_system.h"
#include "tests/support/tmux_session.h"

namespace lura::packaging_test {
namespace {

namespace fs = std::filesystem;
using lura::test::TempDrives;
using ::testing::HasSubstr;

// Installs LURA into temporary roots, by `cmake --install`, by `make install` and by unpacking a
// Debian package, and checks what lands there with commands run through the shell. All three ways
// end in expect_installed, which takes the prefix the files should lie below. The DebianPackage
// tests share one unpacked package in static members, which SetUpTestSuite fills before the first
// of them and the tests only read.
const std::vector<std::string> programs = {"lurai", "migr5-1", "migr6-0", "lura-data"};

// The files a user's installation must hold, below its prefix.
void expect_installed(const fs::path& prefix) {
    for (const std::string& program : programs) {
        EXPECT_TRUE(fs::is_regular_file(prefix / "bin" / program)) << program;
        fs::path page = prefix / "share/man/man1" / (program + ".1.gz");
        // ASSERT leaves this function only: after a missing page the remaining programs are not
        // looked at, but the calling test goes on.
        ASSERT_TRUE(fs::is_regular_file(page)) << page;
        // Rendering catches a page that is in place but that the script rejects.
        Outcome rendered = run("sh " + quoted(LURA_SOURCE_DIR "/tests/man/render_man_page.sh") +
                               " " + quoted(page));
        EXPECT_EQ(rendered.status, 0) << rendered.output;
    }
    EXPECT_TRUE(fs::is_regular_file(prefix / "share/doc/lura/README.md"));
}

TEST(Install, StagedUnderDestdirWithPrefix) {
    TempDrives temp("C");
    fs::path destdir = temp.root('C') / "stage";
    Outcome install = run("DESTDIR=" + quoted(destdir) + " cmake --install " +
                          quoted(LURA_BUILD_DIR) + " --prefix /opt/lura");
    ASSERT_EQ(install.status, 0) << install.output;
    // The prefix is joined without its leading slash. An absolute path on the right of / would
    // replace destdir, and the check would look at the machine's own /opt/lura.
    expect_installed(destdir / "opt/lura");
}

// `make uninstall` takes away every file that `make install` put in place,
// and the directory of the documentation.
TEST(Install, UninstallRemovesWhatInstallPutInPlace) {
    TempDrives temp("C");
    fs::path destdir = temp.root('C') / "stage";
    // Install and uninstall get the same variables, since the second has to find the files where
    // the first put them.
    std::string make = "make -C " + quoted(LURA_SOURCE_DIR) + " BUILD=" + quoted(LURA_BUILD_DIR) +
                       " INSTALLED=" + quoted(temp.root('C') / "installed.txt") +
                       " DESTDIR=" + quoted(destdir) + " PREFIX=/opt/lura";
    Outcome install = run(make + " install");
    ASSERT_EQ(install.status, 0) << install.output;
    expect_installed(destdir / "opt/lura");

    Outcome uninstall = run(make + " uninstall");
    ASSERT_EQ(uninstall.status, 0) << uninstall.output;
    std::string left;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(destdir)) {
        // Directories may stay behind, files may not; their names are collected so that a failure
        // lists them all. The iterator throws if destdir is gone, so destdir itself has to outlast
        // the uninstall.
        if (!entry.is_directory()) left += entry.path().string() + "\n";
    }
    EXPECT_EQ(left, "");
    EXPECT_FALSE(fs::exists(destdir / "opt/lura/share/doc/lura"));
}

// One package for the tests of this file: building it takes seconds. Under
// ctest it is built once for all of them, into LURA_TESTED_PACKAGE_DIR.
class DebianPackage : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // googletest makes a new fixture object for each test, so what the tests share has to be
        // static.
        temp_ = new TempDrives("C");
        const char* built = std::getenv("LURA_TESTED_PACKAGE_DIR");
        fs::path out = built ? fs::path(built) : temp_->root('C') / "out";
        // With LURA_TESTED_PACKAGE_DIR set nothing is built, and the directory must already hold
        // the package.
        if (!built) {
            Outcome cpack = run("cpack --config " + quoted(LURA_BUILD_DIR "/CPackConfig.cmake") +
                                " -B " + quoted(out));
            ASSERT_EQ(cpack.status, 0) << cpack.output;
        }
        for (const fs::directory_entry& entry : fs::directory_iterator(out)) {
            // A later .deb replaces an earlier one and the order of the entries is unspecified, so
            // the choice is definite only if the directory holds a single package.
            if (entry.path().extension() == ".deb") package_ = entry.path();
        }
        ASSERT_FALSE(package_.empty()) << "no package in " << out;
        root_ = temp_->root('C') / "root";
        Outcome unpack = run("dpkg-deb -x " + quoted(package_) + " " + quoted(root_));
        ASSERT_EQ(unpack.status, 0) << unpack.output;
    }
    static void TearDownTestSuite() {
        delete temp_;
        temp_ = nullptr;
    }
    void SetUp() override {
        // Without a package each test would fail for the same reason; skipping leaves the message
        // of SetUpTestSuite as the one to read.
        if (package_.empty()) GTEST_SKIP() << "no package was built";
    }

    static TempDrives* temp_;
    static fs::path package_;
    static fs::path root_;
};

TempDrives* DebianPackage::temp_ = nullptr;
fs::path DebianPackage::package_;
fs::path DebianPackage::root_;

TEST_F(DebianPackage, ControlFieldsAndDependencies) {
    Outcome fields = run("dpkg-deb -f " + quoted(package_) + " Package Version Maintainer Depends");
    ASSERT_EQ(fields.status, 0) << fields.output;
    EXPECT_THAT(fields.output, HasSubstr("Package: lura\n"));
    // dpkg-deb prints several fields as "Name: value" lines, so the line end in the expected text
    // pins the whole value: a version with a suffix would fail.
    EXPECT_THAT(fields.output, HasSubstr("Version: " LURA_VERSION "\n"));
    EXPECT_THAT(fields.output, HasSubstr("Maintainer: "));
    // Computed from the programs, not written by hand.
    EXPECT_THAT(fields.output, HasSubstr("libncursesw6"));
}

TEST_F(DebianPackage, InstallsUnderUsr) { expect_installed(root_ / "usr"); }

TEST_F(DebianPackage, EachProgramAnswersVersion) {
    for (const std::string& program : programs) {
        // With /dev/null as input, a program that tries to read gets the end of the file at once
        // and does not wait for a key.
        Outcome version = run(quoted(root_ / "usr/bin" / program) + " --version </dev/null");
        EXPECT_EQ(version.status, 0) << program << ": " << version.output;
        EXPECT_THAT(version.output, HasSubstr(LURA_VERSION)) << program;
    }
}

TEST_F(DebianPackage, InstalledLuraDataReadsADirectory) {
    TempDrives empty("C");
    Outcome info = run(quoted(root_ / "usr/bin/lura-data") + " info " + quoted(empty.root('C')));
    // A directory without data files is an answer, not an error, hence status 0.
    EXPECT_EQ(info.status, 0) << info.output;
    EXPECT_THAT(info.output, HasSubstr("There are no LURA data files here."));
}

TEST_F(DebianPackage, InstalledLuraiShowsItsMainMenu) {
    TempDrives drives("C");
    // The echo runs once lurai has ended, so "exit status 0" on the screen shows both that Escape
    // ended the program and that it ended well.
    test::TmuxSession session(quoted(root_ / "usr/bin/lurai") + "; echo \"exit status $?\"",
                              test::TmuxOptions().in(drives.root('C').string()));
    ASSERT_TRUE(session.wait_for("Enter letter of choice."));
    EXPECT_THAT(session.capture(), HasSubstr("Select an initialization option."));
    ASSERT_TRUE(session.press_key_until("Escape", "exit status 0"));
}

TEST_F(DebianPackage, LintianFindsNoError) {
    if (run("command -v lintian").status != 0) GTEST_SKIP() << "lintian is not installed";
    // Warnings do not fail the test; only lintian's errors change its exit status here.
    Outcome lintian = run("lintian --fail-on error " + quoted(package_));
    EXPECT_EQ(lintian.status, 0) << lintian.output;
}

// What `apt show lura` and the documentation directory tell a user.
TEST_F(DebianPackage, DescriptionCopyrightAndChangelogRead) {
    Outcome description = run("dpkg-deb -f " + quoted(package_) + " Description");
    // The line end in the expected text also checks where the description breaks its line.
    EXPECT_THAT(description.output, HasSubstr("byte for byte; lura-data\n"));
    fs::path doc = root_ / "usr/share/doc/lura";
    // The status of cat is not checked: a file that cannot be read fails on the missing text
    // below.
    Outcome copyright = run("cat " + quoted(doc / "copyright"));
    EXPECT_THAT(copyright.output,
                HasSubstr("Copyright: 2026 The LURA maintainers\nLicense: Expat"));
    EXPECT_THAT(copyright.output, HasSubstr("LICENSE"));
    Outcome changelog = run("zcat " + quoted(doc / "changelog.gz"));
    EXPECT_THAT(changelog.output, HasSubstr("lura-data"));
}

}  // namespace
}  // namespace lura::packaging_test
