// Paths as the programs print them: no byte of a name acts on the terminal,
// and the quoted form types back into a shell as the same bytes.
#include "console/text/quoting.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace lura {
namespace {

// The path is raw bytes in a std::string, since one case holds a NUL that a C string would end at.
struct Case {
    const char* name;
    std::string path;
    std::string shown;
};

// Harmless stretches stand in '...', and bytes that would act or aren't valid UTF-8 in $'...' as
// short or octal escapes: A, 0x9B, B.DAT gives 'A'$'\233''B.DAT'. Literals are split where a hex
// digit follows a hex escape, as \x07b would be one escape.
const Case cases[] = {
    {"plain path", "/home/writer/lura/POEM.DAT", "/home/writer/lura/POEM.DAT"},
    {"spaces and quotes stay", "/home/my data/it's", "/home/my data/it's"},
    {"UTF-8 stays", "/home/Zo\xC3\xAB/\xE2\x82\xAC/\xF0\x9F\x93\x9D",
     "/home/Zo\xC3\xAB/\xE2\x82\xAC/\xF0\x9F\x93\x9D"},
    {"escape sequence",
     "/tmp/a\x1B]0;title\x07"
     "b",
     "'/tmp/a'$'\\033'']0;title'$'\\a''b'"},
    {"control byte first", "\x1Bx", "$'\\033''x'"},
    {"control byte last", "a\n", "'a'$'\\n'"},
    {"a run of control bytes",
     "a\t\r\x7F"
     "b",
     "'a'$'\\t\\r\\177''b'"},
    {"NUL", std::string("\\A\0H", 4), "'\\A'$'\\000''H'"},
    {"lone 0x9B",
     "A\x9B"
     "B.DAT",
     "'A'$'\\233''B.DAT'"},
    {"C1 control as UTF-8",
     "c\xC2\x9B"
     "d",
     "'c'$'\\302\\233''d'"},
    {"Latin-1 byte", "caf\xE9", "'caf'$'\\351'"},
    {"overlong slash", "a\xC0\xAF", "'a'$'\\300\\257'"},
    {"surrogate", "\xED\xA0\x80", "$'\\355\\240\\200'"},
    {"past U+10FFFF", "\xF4\x90\x80\x80", "$'\\364\\220\\200\\200'"},
    {"cut character", "x\xE2\x82", "'x'$'\\342\\202'"},
    {"quote beside an escape", "it's\x1B", "'it'\\''s'$'\\033'"},
};

// A space alone leaves the path bare here, while shell_word quotes it.
TEST(QuotedPath, QuotesOnlyWhatWouldActOnTheTerminal) {
    for (const Case& c : cases) EXPECT_EQ(quoted_path(c.path), c.shown) << c.name;
}

// What bash makes of a word typed at its prompt (sh knows no $'...').
std::string typed_into_bash(const std::string& word) {
    std::filesystem::path script =
        std::filesystem::temp_directory_path() / ("quoting_test_" + std::to_string(getpid()));
    // The word goes into a script as it stands, because another layer of shell quoting would
    // change what is tested. The temporary stream is closed at the end of the statement, before
    // bash reads the file.
    std::ofstream(script) << "printf %s " << word << "\n";
    FILE* pipe = popen(("bash " + script.string()).c_str(), "r");
    std::string out;
    std::array<char, 256> buffer{};
    size_t n = 0;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), n);
    pclose(pipe);
    std::filesystem::remove(script);
    return out;
}

TEST(ShellWord, TypesBackAsTheSameBytes) {
    for (const Case& c : cases) {
        // A shell argument cannot hold NUL.
        if (c.path.find('\0') != std::string::npos) continue;
        EXPECT_EQ(typed_into_bash(shell_word(c.path)), c.path) << c.name;
    }
}

TEST(ShellWord, QuotesWhatAShellWouldSplitOrExpand) {
    EXPECT_EQ(shell_word("/home/writer/lura"), "/home/writer/lura");
    EXPECT_EQ(shell_word("/home/my data"), "'/home/my data'");
    // A single quote can't stand inside '...', so the quoting closes, adds \' and opens again.
    EXPECT_EQ(shell_word("it's$HOME*"), "'it'\\''s$HOME*'");
    // Without the quotes an empty word would vanish from the command.
    EXPECT_EQ(shell_word(""), "''");
    EXPECT_EQ(shell_word("a\x1B"), "'a'$'\\033'");
}

}  // namespace
}  // namespace lura
