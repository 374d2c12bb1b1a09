// lura-data check: one line per finding, and whether anything is wrong.
#include "lura-data/check.h"

#include <memory>
#include <ostream>

#include "lura-data/commands/commands.h"
#include "lura-data/data_set.h"
#include "lura-data/finding_lines.h"

namespace lura {

namespace {

// The parser writes into these fields through pointers held in the option table, and run_check
// reads them once parsing is done.
struct CheckOptions {
    std::string directory;
    bool all = false;  // every finding on a line of its own
};

// Prints what concerns the set as a whole first, then the findings within its files. Only what is
// not a note sets wrong, which alone decides between exit_findings and exit_success.
void run_check(Tool& tool, const CheckOptions& options) {
    std::optional<DataSet> read =
        read_data_set_or_report(tool, options.directory, FoundFile::Contents::item_file_on_disk);
    // With no data set to check, the command ends here and this function sets no status.
    if (!read) return;
    DataSet& set = *read;
    bool wrong = false;
    const SetVerdict& release = set.verdict;
    // This does not end the run: the loops below and check_data_set still go over whatever the set
    // holds.
    if (release.release == "none") {
        tool.out << "no LURA data set: " << release.meaning << "\n";
        wrong = true;
    }
    for (const std::string& name : release.missing) {
        tool.out << name << ": missing, though a release-" << release.release << " set has it\n";
        wrong = true;
    }
    // Drafts, and the two kinds of files left alone below, are printed as notes and leave wrong as
    // it is, so a set with nothing else to report still exits with success.
    for (const ConversionStep* step : release.drafts) {
        std::string converter(draft_writer(*step, release.release));
        tool.out << step->draft << ": note: the unfinished draft of " << step->output << " that "
                 << converter << " left when it was cut short; run " << converter
                 << " again to finish the conversion\n";
    }
    for (const std::string& draft : release.drafts_left_alone) {
        tool.out << draft << ": note: left alone: no conversion cut short left it there\n";
    }
    for (const auto& [linux_name, dos_name] : release.twins) {
        tool.out << linux_name << ": note: left alone: a second spelling of " << dos_name
                 << ", which the programs open\n";
    }
    // Without --all, a rule broken by many records has only its first findings in listed, while
    // its run holds the full count; print_findings needs both to print the run as one line.
    Findings findings = check_data_set(tool.os, set, options.all);
    print_findings(tool.out, findings);
    // Looking at listed is enough for the status, because a run printed as one line still has its
    // first findings there. If 40 records break one rule, those few set wrong just as all 40
    // would.
    for (const Finding& finding : findings.listed) wrong |= !finding.note;
    tool.exit_status = wrong ? exit_findings : exit_success;
}

}  // namespace

CommandLine check_command_line(Tool& tool) {
    // The options must outlive this function, since the table below holds plain pointers into
    // them. The run callback captures the shared pointer and so keeps them alive for as long as
    // the parser can write to them.
    auto options = std::make_shared<CheckOptions>();
    return {.footer =
                "Checks every file of the data set in DIR against the rules of its layout and\n"
                "prints one line per finding, \"FILE record N: what is wrong\": a length that is\n"
                "not a whole number of records; a last index below -1 or a reminder count below\n"
                "0, or a header whose entries run past the end of the file; an item row outside 0\n"
                "to 200, on the summary row 198 or shared by two items; an item date that differs\n"
                "from its date cell (release 6); a date that is neither NONE nor a valid packed\n"
                "date; a reminder date not of the form YYYYMM-DD; more than 162 publishers; a\n"
                "detail file with fewer records than publishers or more than 162; a release-5.0\n"
                "date cell of zero bytes or past the end of STATUS.DAT, and a summary value that\n"
                "the mark of 10 would take past 32767; a file of release 5.0 beside a release-6\n"
                "set; a NAME.DAT record out of the values LURAI writes (a blank front-screen\n"
                "name, a column that no typed length of the name gives, a state in lower case,\n"
                "a deletion flag N with a slot marked deleted, bytes LURAI writes as spaces). A\n"
                "last index of -1 is a file of no entries, which is nothing wrong. Summary marks\n"
                "that disagree with the 6s of rows 0 to the last item index, and a 6 in the row\n"
                "of an item above the last item index, which no mark counts, are printed as\n"
                "notes, which are not errors. A file that a set of\n"
                "its release has and that is missing is a finding, and so is a directory with no\n"
                "LURA data set in it. The unfinished draft that a converter leaves when it is cut\n"
                "short is a note.\n\n"
                "Where five or more records of a file break one rule, they are one line,\n"
                "\"FILE records N to M: what is wrong (K records; ...)\"; --all prints each.\n\n"
                "Exit status: 0 when nothing is wrong, 1 when something is, 2 when the directory\n"
                "cannot be read.",
            .options = {directory_argument(options->directory),
                        {.names = "--all",
                         .help = "Every finding on a line of its own, however many\n"
                                 "records break one rule.",
                         .value = &options->all}},
            .run = [&tool, options] { run_check(tool, *options); }};
}

}  // namespace lura
