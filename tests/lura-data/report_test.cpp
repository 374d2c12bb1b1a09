// lura-data report: the page it writes, read as text and opened in a real
// browser (headless Chromium, where it is installed).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

#include "tests/lura-data/lura_data_run.h"
#include "tests/lura-data/writers_set.h"

extern char** environ;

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

// One headless Chromium, driven through its DevTools pipe (messages of JSON
// ended by a NUL byte): pages are opened one after another in the same
// browser, which starts once for them all. Its network log is whole once
// it has ended.
class Browser {
  public:
    explicit Browser(const fs::path& work)
        : profile_(work / ("profile" + std::to_string(std::rand()))),
          net_log_(work / ("net-log" + std::to_string(std::rand()) + ".json")) {
        int to_browser[2];
        int from_browser[2];
        if (pipe2(to_browser, O_CLOEXEC) != 0 || pipe2(from_browser, O_CLOEXEC) != 0) return;
        // The browser reads on descriptor 3 and writes on 4: its ends are
        // moved out of the way of those numbers first.
        int reads = fcntl(to_browser[0], F_DUPFD_CLOEXEC, 10);
        int writes = fcntl(from_browser[1], F_DUPFD_CLOEXEC, 10);
        close(to_browser[0]);
        close(from_browser[1]);
        to_ = to_browser[1];
        from_ = from_browser[0];
        std::vector<std::string> args = {"chromium",
                                         "--headless",
                                         "--disable-gpu",
                                         "--no-first-run",
                                         "--disable-background-networking",
                                         "--disable-component-update",
                                         "--disable-sync",
                                         "--user-data-dir=" + profile_.string(),
                                         "--log-net-log=" + net_log_.string(),
                                         "--remote-debugging-pipe",
                                         "about:blank"};
        if (geteuid() == 0) args.push_back("--no-sandbox");
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, reads, 3);
        posix_spawn_file_actions_adddup2(&actions, writes, 4);
        if (posix_spawnp(&pid_, "chromium", &actions, nullptr, argv.data(), environ) != 0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        close(reads);
        close(writes);
    }
    ~Browser() {
        if (pid_ > 0) close_browser();
        fs::remove_all(profile_);
    }
    Browser(const Browser&) = delete;
    Browser& operator=(const Browser&) = delete;

    // The DOM of the page at the address after its load, the page's script
    // run; "" where the browser did not answer. The page stays open.
    std::string dom_of(const std::string& url) {
        Json target = call("Target.createTarget", {{"url", "about:blank"}});
        if (!target.contains("targetId")) return "";
        Json attached =
            call("Target.attachToTarget", {{"targetId", target["targetId"]}, {"flatten", true}});
        if (!attached.contains("sessionId")) return "";
        session_ = attached["sessionId"];
        call("Emulation.setDeviceMetricsOverride",
             {{"width", 1280}, {"height", 1600}, {"deviceScaleFactor", 1}, {"mobile", false}},
             session_);
        call("Page.enable", Json::object(), session_);
        call("Page.navigate", {{"url", url}}, session_);
        if (!next_event("Page.loadEventFired")) return "";
        Json dom =
            call("Runtime.evaluate",
                 {{"expression", "document.documentElement.outerHTML"}, {"returnByValue", true}},
                 session_);
        return dom.contains("result") ? dom["result"].value("value", "") : "";
    }

    // A PNG of the page opened last, as the browser shows it.
    std::string screenshot() {
        Json shot = call("Page.captureScreenshot", {{"format", "png"}}, session_);
        return base64_decoded(shot.value("data", ""));
    }

    // Ends the browser; its network log, whole.
    std::string close_browser() {
        call("Browser.close", Json::object());
        close(to_);
        close(from_);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return read_text(net_log_);
    }

    bool started() const { return pid_ > 0; }

  private:
    using Json = nlohmann::json;

    // Sends the command and reads up to its answer: its result, or null
    // where the browser gave none.
    Json call(const std::string& method, const Json& params, const std::string& session = "") {
        Json command = {{"id", ++last_id_}, {"method", method}, {"params", params}};
        if (!session.empty()) command["sessionId"] = session;
        std::string text = command.dump();
        text += '\0';
        if (write(to_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return {};
        for (Json message = next_message(); !message.is_null(); message = next_message()) {
            if (message.value("id", 0) == last_id_) return message.value("result", Json());
            events_.push_back(message);
        }
        return {};
    }

    // Whether the event came on the session of the page, after the events
    // already read.
    bool next_event(const std::string& method) {
        for (;;) {
            for (auto it = events_.begin(); it != events_.end(); ++it) {
                if ((*it).value("method", "") == method &&
                    (*it).value("sessionId", "") == session_) {
                    events_.erase(events_.begin(), it + 1);
                    return true;
                }
            }
            events_.clear();
            Json message = next_message();
            if (message.is_null()) return false;
            events_.push_back(message);
        }
    }

    // The next message, or null when the browser has gone quiet for long or
    // ended.
    Json next_message() {
        for (;;) {
            size_t end = read_.find('\0');
            if (end != std::string::npos) {
                Json message = Json::parse(read_.substr(0, end), nullptr, false);
                read_.erase(0, end + 1);
                return message.is_discarded() ? Json() : message;
            }
            pollfd ready = {from_, POLLIN, 0};
            if (poll(&ready, 1, 30'000) != 1) return {};
            char block[65536];
            ssize_t n = read(from_, block, sizeof block);
            if (n <= 0) return {};
            read_.append(block, static_cast<size_t>(n));
        }
    }

    static std::string base64_decoded(const std::string& text) {
        const std::string digits =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::string bytes;
        unsigned bits = 0;
        int count = 0;
        for (char c : text) {
            size_t value = digits.find(c);
            if (value == std::string::npos) continue;
            bits = (bits << 6) | static_cast<unsigned>(value);
            count += 6;
            if (count >= 8) {
                count -= 8;
                bytes += static_cast<char>((bits >> count) & 0xff);
            }
        }
        return bytes;
    }

    fs::path profile_;
    fs::path net_log_;
    pid_t pid_ = -1;
    int to_ = -1;
    int from_ = -1;
    int last_id_ = 0;
    std::string read_;
    std::vector<Json> events_;
    std::string session_;
};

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

    Browser browser(output_);
    ASSERT_TRUE(browser.started());
    std::string whole = browser.dom_of(url);
    EXPECT_EQ(occurrences(whole, "<td class=\"cell"), 6u) << "a cell per submission";
    EXPECT_EQ(rows_of(whole, "submissions"), (Rows{7, 0}));
    EXPECT_EQ(occurrences(whole, "<script"), 1u);
    EXPECT_NE(whole.find("<title>LURA data set .</title>"), std::string::npos)
        << "the title holding a script did not run";
    EXPECT_NE(whole.find("&lt;script&gt;document.title='owned'&lt;/script&gt;&amp;amp;"),
              std::string::npos);
    // A picture of it for a person to look at.
    fs::path artefacts = fs::path(LURA_BUILD_DIR) / "test-artefacts";
    fs::create_directories(artefacts);
    std::string png = browser.screenshot();
    EXPECT_EQ(png.substr(0, 4), "\x89PNG");
    std::ofstream(artefacts / "report.png", std::ios::binary) << png;

    // The search narrows the rows; the address can carry one.
    std::string searched = browser.dom_of(url + "#search=raven");
    EXPECT_EQ(rows_of(searched, "submissions"), (Rows{7, 4}));
    EXPECT_EQ(rows_of(searched, "items"), (Rows{6, 4}));
    EXPECT_NE(searched.find("2 submissions shown"), std::string::npos);
    std::string accented = browser.dom_of(url + "#search=ELAN");
    EXPECT_EQ(rows_of(accented, "publishers"), (Rows{5, 3}));

    // The browser asks for addresses of its own; those the pages ask for
    // have the page's origin, which a file has as "null". A page that asks
    // for an image, in a browser of its own, shows that the log would hold
    // them.
    std::string net_log = browser.close_browser();
    EXPECT_FALSE(net_log.empty()) << "no network log";
    EXPECT_EQ(occurrences(net_log, page_initiated), 0u) << net_log;
    fs::path asking = output_ / "asking.html";
    { std::ofstream(asking) << "<!DOCTYPE html><img src=\"http://example.invalid/a.png\">"; }
    Browser control(output_);
    control.dom_of("file://" + asking.string());
    std::string control_log = control.close_browser();
    EXPECT_GT(occurrences(control_log, page_initiated), 0u) << control_log;
}

}  // namespace
}  // namespace lura::lura_data_test
