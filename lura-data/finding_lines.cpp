/*
 * Prints each finding as a line of its own unless its run is long enough to summarise; then the
 * first finding met prints the summary and the later ones print nothing.
 */
#include "lura-data/finding_lines.h"

#include <set>

#include "lura-data/counted.h"

namespace lura {

namespace {

void print_run(std::ostream& out, const Finding& finding, const RuleRun& run) {
    out << finding.file << " records " << run.first << " to " << run.last << ": "
        << (finding.note ? "note: " : "") << (finding.rule.empty() ? finding.text : finding.rule)
        << " (" << counted(run.count, "record") << "; lura-data check --all shows each)\n";
}

}  // namespace

void print_findings(std::ostream& out, const Findings& findings, std::string_view indent) {
    // Runs are told apart by address, so run_of must return the same pointer for every finding of
    // a run.
    std::set<const RuleRun*> printed;
    for (const Finding& finding : findings.listed) {
        const RuleRun* run = findings.run_of(finding);
        if (!run || run->count < shortest_summarised_run) {
            out << indent << finding_line(finding) << '\n';
        } else if (printed.insert(run).second) {
            out << indent;
            print_run(out, finding, *run);
        }
    }
}

}  // namespace lura
