// lura-data report: the page it writes, read as text and opened in a real
// browser (headless Chromium, where it is installed).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>

#include "tests/lura-data/lura_data_run.h"
#include "tests/lura-data/writers_set.h"

namespace lura::lura_data_test {
namespace {

namespace fs = std::filesystem;

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

size_t occurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// A title that would run as a script if it were not escaped.
const std::string hostile_title = "<script>document.title='owned'</script>&amp;";

class Report : public ::testing::Test {
  protected:
    void SetUp() override {
        write_writers_set(drives_, {{hostile_title, 40}}, {{40, 3, 6, "NONE"}});
        fs::create_directories(output_);
    }
    void TearDown() override { fs::remove_all(output_); }

    fs::path dir() const { return drives_.root('C'); }
    fs::path page() const { return output_ / "lura.html"; }

    test::TempDrives drives_;
    fs::path output_ = fs::temp_directory_path() / ("lura-report-" + std::to_string(getpid()));
};

TEST_F(Report, OnePageWithEverythingEscaped) {
    auto before = snapshot_of(dir());
    ToolResult result = run_lura_data({"report", ".", "--html", page().string()}, dir());
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(snapshot_of(dir()), before);
    std::string html = read_text(page());
    EXPECT_EQ(occurrences(html, "<script"), 1u) << "the page's own script only";
    EXPECT_NE(html.find("&lt;script&gt;document.title=&#39;owned&#39;&lt;/script&gt;&amp;amp;"),
              std::string::npos);
    EXPECT_EQ(occurrences(html, "<td class=\"cell"), 6u);
    EXPECT_EQ(occurrences(html, "<td class=\"cell published\""), 3u);
    EXPECT_NE(html.find("<dt>Release</dt><dd>5.0</dd>"), std::string::npos);
    EXPECT_NE(html.find("<dt>First date</dt><dd>1993-11-20</dd>"), std::string::npos);
    EXPECT_NE(html.find("<dt>Last date</dt><dd>1995-04-10</dd>"), std::string::npos);
    EXPECT_NE(html.find("Café Nocturne"), std::string::npos) << "converted from code page 437";
    EXPECT_NE(html.find("@media print"), std::string::npos);
    std::regex outside(R"((src|href)\s*=|url\(|@import|https?:)", std::regex::icase);
    EXPECT_FALSE(std::regex_search(html, outside)) << "a reference outside the page";
    EXPECT_FALSE(fs::exists(page().string() + ".part-" + std::to_string(getpid())));
}

TEST_F(Report, RefusesToReplaceAPageUnlessForced) {
    { std::ofstream(page()) << "mine"; }
    ToolResult refused = run_lura_data({"report", ".", "--html", page().string()}, dir());
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("exists; give --force to replace it"), std::string::npos);
    EXPECT_EQ(read_text(page()), "mine");
    ToolResult forced = run_lura_data({"report", ".", "--html", page().string(), "--force"}, dir());
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_NE(read_text(page()).find("<!DOCTYPE html>"), std::string::npos);
    std::vector<fs::path> left;
    for (const auto& entry : fs::directory_iterator(output_)) left.push_back(entry.path());
    EXPECT_EQ(left, std::vector<fs::path>{page()}) << "no draft left beside it";

    ToolResult into_set = run_lura_data({"report", ".", "--html", "stat.dat", "--force"}, dir());
    EXPECT_EQ(into_set.status, 2);
    EXPECT_NE(into_set.err.find("never writes into the data set"), std::string::npos);
}

// Chromium's output of a headless run: the DOM after the page's script, and
// the network log of the run.
struct BrowserRun {
    int status = -1;
    std::string dom;
    std::string net_log;
};

std::string shell_quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

BrowserRun run_chromium(const fs::path& work, const std::string& action, const std::string& url) {
    fs::path profile = work / ("profile" + std::to_string(std::rand()));
    fs::path net_log = work / "net-log.json";
    std::string command =
        "chromium --headless --disable-gpu --no-first-run "
        "--disable-background-networking --disable-component-update "
        "--disable-sync --user-data-dir=" +
        shell_quoted(profile.string()) + " --log-net-log=" + shell_quoted(net_log.string()) +
        (geteuid() == 0 ? " --no-sandbox" : "") + " " + action + " " + shell_quoted(url) +
        " 2>/dev/null";
    BrowserRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.dom.append(buffer, n);
    run.status = pclose(pipe);
    run.net_log = read_text(net_log);
    fs::remove_all(profile);
    return run;
}

const std::string page_initiated = R"("initiator":"null")";

bool has_chromium() { return std::system("command -v chromium >/dev/null 2>&1") == 0; }

// The rows of one table of the DOM, and how many of them are hidden.
using Rows = std::pair<size_t, size_t>;
Rows rows_of(const std::string& dom, const std::string& table_id) {
    size_t start = dom.find("<table id=\"" + table_id + "\"");
    size_t end = dom.find("</table>", start);
    std::string table = dom.substr(start, end - start);
    return {occurrences(table, "<tr"), occurrences(table, "<tr hidden")};
}

TEST_F(Report, InARealBrowser) {
    if (!has_chromium()) GTEST_SKIP() << "chromium is not installed";
    ASSERT_EQ(run_lura_data({"report", ".", "--html", page().string()}, dir()).status, 0);
    std::string url = "file://" + page().string();

    // The page as a whole, and a picture of it for a person to look at.
    fs::path artefacts = fs::path(LURA_BUILD_DIR) / "test-artefacts";
    fs::create_directories(artefacts);
    fs::path screenshot = artefacts / "report.png";
    fs::remove(screenshot);
    BrowserRun whole = run_chromium(
        output_,
        "--dump-dom --window-size=1280,1600 --screenshot=" + shell_quoted(screenshot.string()),
        url);
    ASSERT_EQ(whole.status, 0);
    EXPECT_TRUE(fs::exists(screenshot) && fs::file_size(screenshot) > 0);
    EXPECT_EQ(occurrences(whole.dom, "<td class=\"cell"), 6u) << "a cell per submission";
    EXPECT_EQ(rows_of(whole.dom, "submissions"), (Rows{7, 0}));
    EXPECT_EQ(occurrences(whole.dom, "<script"), 1u);
    EXPECT_NE(whole.dom.find("<title>LURA data set .</title>"), std::string::npos)
        << "the title holding a script did not run";
    EXPECT_NE(whole.dom.find("&lt;script&gt;document.title='owned'&lt;/script&gt;&amp;amp;"),
              std::string::npos);
    // The browser asks for addresses of its own; those the page asks for
    // have the page's origin, which a file has as "null". A page that asks
    // for an image shows that the log would hold them.
    EXPECT_EQ(occurrences(whole.net_log, page_initiated), 0u) << whole.net_log;
    fs::path asking = output_ / "asking.html";
    { std::ofstream(asking) << "<!DOCTYPE html><img src=\"http://example.invalid/a.png\">"; }
    BrowserRun control = run_chromium(output_, "--dump-dom", "file://" + asking.string());
    EXPECT_GT(occurrences(control.net_log, page_initiated), 0u) << control.net_log;
    EXPECT_FALSE(whole.net_log.empty()) << "no network log";

    // The search narrows the rows; the address can carry one.
    BrowserRun searched = run_chromium(output_, "--dump-dom", url + "#search=raven");
    EXPECT_EQ(rows_of(searched.dom, "submissions"), (Rows{7, 4}));
    EXPECT_EQ(rows_of(searched.dom, "items"), (Rows{6, 4}));
    EXPECT_NE(searched.dom.find("2 submissions shown"), std::string::npos);
    BrowserRun accented = run_chromium(output_, "--dump-dom", url + "#search=ELAN");
    EXPECT_EQ(rows_of(accented.dom, "publishers"), (Rows{5, 3}));
}

}  // namespace
}  // namespace lura::lura_data_test
