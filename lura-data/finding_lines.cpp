#include "lura-data/finding_lines.h"

#include <map>
#include <tuple>

#include "lura-data/counted.h"

namespace lura {

namespace {

std::string_view rule_of(const Finding& finding) {
    return finding.rule.empty() ? finding.text : finding.rule;
}

// The records of a file that break one rule.
struct Run {
    int32_t first = 0;
    int32_t last = 0;
    size_t count = 0;
    bool printed = false;
};

using RunKey = std::tuple<std::string_view, bool, std::string_view>;

RunKey key_of(const Finding& finding) { return {finding.file, finding.note, rule_of(finding)}; }

std::map<RunKey, Run> runs_of(const std::vector<Finding>& findings) {
    std::map<RunKey, Run> runs;
    for (const Finding& finding : findings) {
        if (finding.record <= 0) continue;
        Run& run = runs[key_of(finding)];
        if (run.count++ == 0) run.first = finding.record;
        run.last = finding.record;
    }
    return runs;
}

void print_run(std::ostream& out, const Finding& finding, const Run& run) {
    out << finding.file << " records " << run.first << " to " << run.last << ": "
        << (finding.note ? "note: " : "") << rule_of(finding) << " ("
        << counted(static_cast<int64_t>(run.count), "record")
        << "; lura-data check --all shows each)\n";
}

}  // namespace

void print_findings(std::ostream& out, const std::vector<Finding>& findings, bool every_one,
                    std::string_view indent) {
    std::map<RunKey, Run> runs;
    if (!every_one) runs = runs_of(findings);
    for (const Finding& finding : findings) {
        auto run = finding.record > 0 ? runs.find(key_of(finding)) : runs.end();
        if (run == runs.end() || run->second.count < shortest_summarised_run) {
            out << indent << finding_line(finding) << '\n';
        } else if (!run->second.printed) {
            out << indent;
            print_run(out, finding, run->second);
            run->second.printed = true;
        }
    }
}

}  // namespace lura
