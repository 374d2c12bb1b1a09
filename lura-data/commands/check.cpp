// lura-data check: one line per finding, and whether anything is wrong.
#include "lura-data/check.h"

#include <memory>
#include <ostream>

#include "lura-data/commands/commands.h"
#include "lura-data/data_set.h"

namespace lura {

namespace {

struct CheckOptions {
    std::string directory;
};

void run_check(Tool& tool, const CheckOptions& options) {
    std::optional<DataSet> read = read_data_set_or_report(tool, options.directory);
    if (!read) return;
    DataSet& set = *read;
    bool wrong = false;
    SetVerdict release = set.verdict();
    if (release.release == "none") {
        tool.out << "no LURA data set: " << release.meaning << "\n";
        wrong = true;
    }
    for (const std::string& name : release.missing) {
        tool.out << name << ": missing, though a release-" << release.release << " set has it\n";
        wrong = true;
    }
    for (const ConversionStep* step : release.drafts) {
        std::string converter(converter_name(step->from));
        tool.out << step->draft << ": note: the unfinished draft of " << step->output << " that "
                 << converter << " left when it was cut short; run " << converter
                 << " again to finish the conversion\n";
    }
    for (const Finding& finding : check_data_set(set)) {
        tool.out << finding_line(finding) << "\n";
        wrong |= !finding.note;
    }
    tool.exit_status = wrong ? exit_findings : exit_success;
}

}  // namespace

void add_check_command(CLI::App& command, Tool& tool) {
    auto options = std::make_shared<CheckOptions>();
    command.footer(
        "Checks every file of the data set in DIR against the rules of its layout and\n"
        "prints one line per finding, \"FILE record N: what is wrong\": a length that is\n"
        "not a whole number of records; a last index below -1 or a reminder count below\n"
        "0, or a header whose entries run past the end of the file; an item row outside 0\n"
        "to 200, on the summary row 198 or shared by two items; an item date that differs\n"
        "from its date cell (release 6); a date that is neither NONE nor a valid packed\n"
        "date; more than 162 publishers; a detail file with fewer records than\n"
        "publishers; a NAME.DAT record out of its values. A last index of -1 is a file of\n"
        "no entries, which is nothing wrong. Summary marks that disagree with the 6s of\n"
        "their column are printed as notes, which are not errors. A file that a set of\n"
        "its release has and that is missing is a finding, and so is a directory with no\n"
        "LURA data set in it. The unfinished draft that a converter leaves when it is cut\n"
        "short is a note.\n\n"
        "Exit status: 0 when nothing is wrong, 1 when something is, 2 when the directory\n"
        "cannot be read.");
    add_directory_argument(command, options->directory);
    command.callback([&tool, options] { run_check(tool, *options); });
}

}  // namespace lura
