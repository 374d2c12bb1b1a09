#include "lura-data/commands/upgrade.h"

#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <ostream>
#include <set>
#include <sstream>

#include "console/files/durable_files.h"
#include "console/files/whole_files.h"
#include "console/text/quoting.h"
#include "console/text/runtime_error.h"
#include "formats/conversions.h"
#include "formats/data_sets.h"
#include "formats/release5.h"
#include "formats/release6.h"
#include "lura-data/backup.h"
#include "lura-data/check.h"
#include "lura-data/commands/commands.h"
#include "lura-data/counted.h"
#include "lura-data/data_set.h"
#include "lura-data/finding_lines.h"
#include "lura-data/leftovers.h"
#include "lura-data/upgrade_plan.h"

namespace lura {

namespace {

constexpr int output_channel = 1;

// The output is written whole under its draft's name, synced and renamed;
// the directory is synced by the caller. The draft is a new file: the plan
// has removed what a conversion cut short left under its name.
void write_output(DataDirectory& directory, const UpgradeStep& step, const Text& bytes) {
    directory.records.create_record_file(output_channel, step.draft, record_length_of(step.output));
    try {
        if (!bytes.empty()) directory.records.write_record_images(output_channel, 1, bytes);
        directory.records.sync_record_file(output_channel);
        directory.records.close_files({output_channel});
        directory.files.rename_file(step.draft, step.output);
    } catch (const RuntimeError&) {
        // A part of a file is of no use to anyone: the draft this run made
        // goes, as far as it can.
        directory.records.close_all_files();
        try {
            directory.files.delete_files(step.draft);
        } catch (const RuntimeError&) {
        }
        throw;
    }
}

// Steps taken together: their outputs are all written and renamed, the
// directory synced once, and only then their inputs deleted, and the
// directory synced again. A run cut short anywhere leaves the start, or its
// inputs beside outputs that are durable, which a rerun completes.
using Batch = std::vector<const UpgradeStep*>;

// A step whose input this run made is a batch of its own: that input goes
// before the next output is written, as the states a restore knows have it.
std::vector<Batch> batches_of(const std::vector<UpgradeStep>& steps) {
    std::set<std::string> made;
    std::vector<Batch> batches(1);
    for (const UpgradeStep& step : steps) {
        bool input_made_here = made.count(step.input) != 0;
        if (input_made_here && !batches.back().empty()) batches.emplace_back();
        batches.back().push_back(&step);
        if (input_made_here) batches.emplace_back();
        if (step.kind == UpgradeStep::Kind::convert) made.insert(step.output);
    }
    if (batches.back().empty()) batches.pop_back();
    return batches;
}

// Calls `at` with each step as the batch comes to it, and whether its input
// is being deleted then.
void take_batch(DataDirectory& directory, const UpgradePlan& plan, const Batch& batch,
                const std::function<void(const UpgradeStep&, bool deleting)>& at) {
    for (const UpgradeStep* step : batch) {
        if (step->kind != UpgradeStep::Kind::remove_in_progress) continue;
        at(*step, true);
        directory.files.delete_files(step->input);
    }
    for (const UpgradeStep* step : batch) {
        if (step->kind != UpgradeStep::Kind::convert) continue;
        at(*step, false);
        write_output(directory, *step, output_bytes(plan, *step));
    }
    // The outputs' names, and those a run cut short renamed, are durable
    // before an input goes.
    directory.files.sync_directory_of(batch.front()->input);
    bool inputs_go = false;
    for (const UpgradeStep* step : batch) {
        if (step->kind == UpgradeStep::Kind::remove_in_progress) continue;
        at(*step, true);
        directory.files.delete_files(step->input);
        inputs_go = true;
    }
    if (inputs_go) directory.files.sync_directory_of(batch.front()->input);
}

// Each file of the data set as it is against the one expected, record by
// record: one line per difference.
std::vector<std::string> differences(const DataFiles& expected, const DataFiles& found) {
    std::vector<std::string> lines;
    for (const auto& [name, bytes] : expected) {
        auto there = found.find(name);
        if (there == found.end()) {
            lines.push_back(name + " is missing");
            continue;
        }
        const Text& actual = there->second;
        if (actual == bytes) continue;
        size_t length = static_cast<size_t>(record_length_of(name));
        size_t records = (std::max(bytes.size(), actual.size()) + length - 1) / length;
        for (size_t r = 0; r < records; ++r) {
            if (bytes.compare(std::min(r * length, bytes.size()), length, actual,
                              std::min(r * length, actual.size()), length) != 0) {
                lines.push_back(name + " record " + std::to_string(r + 1) +
                                " differs from the conversion of the backup");
                break;
            }
        }
    }
    for (const auto& [name, bytes] : found) {
        if (!expected.count(name)) lines.push_back(name + " should not be there");
    }
    return lines;
}

// The files of the data set now, but those left alone, against those
// expected: each file is compared as it is read, and only one that differs
// is read whole, for the report of its first differing record.
// `names`: the Linux names there now, by DOS name.
std::vector<std::string> differences_there(DataDirectory& directory,
                                           const std::map<std::string, std::string>& names,
                                           const DataFiles& expected,
                                           const std::map<std::string, std::string>& left_alone) {
    DataFiles differing;
    DataFiles compared;
    for (const auto& [dos_name, bytes] : expected) {
        if (!names.count(dos_name) || left_alone.count(dos_name)) compared[dos_name] = bytes;
    }
    for (const auto& [dos_name, linux_name] : names) {
        if (left_alone.count(dos_name)) continue;
        std::string path = directory.path() + "/" + linux_name;
        auto wanted = expected.find(dos_name);
        if (wanted != expected.end() && file_holds(directory.os, path, wanted->second)) continue;
        FileStatus status;
        if (directory.os.stat(path, status) == 0 && status.size > largest_file_read) {
            throw DirectoryError(quoted_path(path) +
                                 " is larger than any file of a data set can be");
        }
        differing[dos_name] = read_whole_file(directory.os, path);
        if (wanted != expected.end()) compared[dos_name] = wanted->second;
    }
    return differences(compared, differing);
}

// A file that the name of a converted file finds now, though it was another
// entry before the upgrade (a twin in another case): the conversion never
// touched it, so it is the user's and not part of the verified set.
std::map<std::string, std::string> twins_left_alone(
    const std::map<std::string, std::string>& linux_names,
    const std::map<std::string, std::string>& linux_names_before) {
    std::map<std::string, std::string> twins;
    for (const auto& [dos_name, linux_name] : linux_names) {
        auto before = linux_names_before.find(dos_name);
        if (before != linux_names_before.end() && before->second != linux_name) {
            twins[dos_name] = linux_name;
        }
    }
    return twins;
}

int16_t last_index(const DataFiles& files, const char* name, int record_length) {
    return HeaderRecord::decode(files.at(name).substr(0, static_cast<size_t>(record_length))).value;
}

// The counts of the verified set: items, publishers, detail records and the
// publisher columns whose summary cell holds a mark.
std::string counts(const DataFiles& files) {
    int items = last_index(files, ItemRecord::file_name, ItemRecord::record_length) + 1;
    int16_t last_publisher =
        last_index(files, PublisherRecord::file_name, PublisherRecord::record_length);
    size_t details =
        files.at(PublisherDetailRecord::file_name).size() / PublisherDetailRecord::record_length;
    const Text& matrix = files.at(StatusCell::file_name);
    int marked = 0;
    for (int column = 0; column <= last_publisher; ++column) {
        size_t start =
            static_cast<size_t>(summary_cell_record(column) - 1) * StatusCell::record_length;
        if (start + StatusCell::record_length > matrix.size()) break;
        marked += holds_summary_mark(
            StatusCell::decode(matrix.substr(start, StatusCell::record_length)).status_value);
    }
    return counted(items, "item") + ", " + counted(last_publisher + 1, "publisher") + ", " +
           counted(static_cast<int64_t>(details), "detail record") + ", summary marks in " +
           counted(marked, "column");
}

class Upgrade {
  public:
    Upgrade(Tool& tool, const UpgradeOptions& options, UpgradeTerminal& terminal)
        : tool_(tool), options_(options), terminal_(terminal) {}

    // Backs up, converts, verifies and reports; the exit status.
    // `start`: the files the plan was made from, which the backup takes.
    int run(DataDirectory& directory, DataFiles start, const UpgradePlan& planned,
            const std::vector<NamedEntry>& entries, const std::string& backup,
            const std::string& shown_directory, const std::string& shown_backup) {
        const std::string& release = planned.verdict.release;
        progress("backing up the data files to " + quoted_path(backup));
        Backup made;
        // The conversion of the files backed up, which is written and which
        // the converted files are compared with: the plan's, unless the
        // files copied are not those it was made from.
        const UpgradePlan* plan = &planned;
        UpgradePlan replanned;
        try {
            // The upgrade's result goes into the record first, so that a
            // restore knows the set that a cut upgrade would have left.
            made = make_backup(directory, backup, suffix_when_taken_, release, std::move(start),
                               [&](const DataFiles& files, bool as_read) -> const DataFiles& {
                                   if (!as_read) plan = &replanned_for(files, entries, replanned);
                                   return plan->result;
                               });
        } catch (const BackupError& error) {
            return backup_failed(error.what());
        } catch (const RuntimeError& error) {
            return backup_failed(std::string(error.what()) + " while making the backup in " +
                                 quoted_path(shown_backup));
        }
        // Nothing of this program acts on the directory while it converts
        // but the conversion itself, whose creates, renames and deletes keep
        // one listing true for every lookup.
        directory.files.hold_listings();
        for (const Batch& batch : batches_of(plan->steps)) {
            const UpgradeStep* current = batch.front();
            bool deleting = false;
            try {
                take_batch(directory, *plan, batch, [&](const UpgradeStep& step, bool deletes) {
                    if (!deletes || step.kind != UpgradeStep::Kind::convert) {
                        progress(step_description(step));
                    }
                    current = &step;
                    deleting = deletes;
                });
            } catch (const RuntimeError& error) {
                directory.records.close_all_files();
                return conversion_failed(std::string(error.what()) + " while " + current->input +
                                             " was being " + (deleting ? "deleted" : "converted"),
                                         shown_directory, shown(made.path, shown_backup));
            }
        }
        directory.files.forget_listings();
        progress("verifying the converted files against the backup");
        // The names the files were copied from.
        std::map<std::string, std::string> linux_names_before;
        for (const auto& [dos_name, file] : made.record.files)
            linux_names_before[dos_name] = file.name;
        std::map<std::string, std::string> left_alone;
        try {
            std::map<std::string, std::string> names = directory.linux_names();
            left_alone = twins_left_alone(names, linux_names_before);
            std::vector<std::string> wrong =
                differences_there(directory, names, plan->result, left_alone);
            if (!wrong.empty()) {
                std::string text;
                for (const std::string& line : wrong) text += "\n  " + line;
                return conversion_failed("the converted files do not verify:" + text,
                                         shown_directory, shown(made.path, shown_backup), true);
            }
        } catch (const RuntimeError& error) {
            return verification_failed(std::string(error.what()) + " while verifying",
                                       shown_directory, shown(made.path, shown_backup));
        }
        std::ostream& out = tool_.out;
        std::string set =
            planned.verdict.is_cut_short()
                ? "data set in " + quoted_path(shown_directory) +
                      ", whose conversion had been cut short,"
                : "release-" + release + " data set in " + quoted_path(shown_directory);
        out << (options_.dry_run ? "Dry run: the " : "The ") << set
            << (options_.dry_run ? " would be" : " is") << " of release 6 now.\n";
        out << (options_.dry_run ? "A real run would back up to " : "Backup: ")
            << quoted_path(shown(made.path, shown_backup)) << " ("
            << counted(made.files.size(), "file") << ", each compared with its original)\n";
        for (const UpgradeStep& step : plan->steps) out << "  " << step_description(step) << "\n";
        out << "Verified: " << counts(plan->result) << ".\n";
        for (const auto& [dos_name, linux_name] : left_alone) {
            out << "Left alone: " << quoted_path(linux_name)
                << ", a file of yours that the programs would "
                << "take for " << dos_name << " now; move it away or rename it.\n";
        }
        if (options_.dry_run) {
            out << "Nothing in " << quoted_path(shown_directory) << " was changed.\n";
        } else {
            out << "To undo: lura-data restore " << shell_word(shown(made.path, shown_backup))
                << " " << shell_word(shown_directory) << "\n";
        }
        return exit_success;
    }

    // Where the name asked for was taken, the backup takes a suffix.
    void take_suffix_when_taken() { suffix_when_taken_ = true; }

  private:
    // The plan for the files as the backup copied them, where a writer
    // changed them after they were read; one that refuses them stops the
    // backup, before anything is converted.
    static const UpgradePlan& replanned_for(const DataFiles& copies,
                                            const std::vector<NamedEntry>& entries,
                                            UpgradePlan& replanned) {
        replanned = plan_upgrade(copies, entries);
        if (!replanned.refusal.empty()) {
            std::string why = replanned.refusal;
            if (why.ends_with('.')) why.pop_back();
            throw BackupError("the data files changed while they were backed up: " + why);
        }
        return replanned;
    }

    // The backup as the report names it: the dry run's is only the one a
    // real run would make.
    std::string shown(const std::string& made, const std::string& asked) const {
        return options_.dry_run ? asked : made;
    }

    void progress(const std::string& line) {
        if (terminal_.errors_are_terminal) tool_.err << "lura-data upgrade: " << line << "\n";
    }

    int backup_failed(const std::string& why) {
        tool_.err << "lura-data upgrade: the backup failed: " << why
                  << ". Nothing was converted; the data directory is as it was.\n";
        return exit_refused;
    }

    // A converted file that does not verify is not what the backup's
    // record says the upgrade wrote, so restore takes it for work done
    // since: then only --force puts the set back, setting that file aside.
    int conversion_failed(const std::string& why, const std::string& directory,
                          const std::string& backup, bool restore_needs_force = false) {
        if (options_.dry_run) {
            tool_.err << "lura-data upgrade: the dry run stopped: " << why << ".\nNothing in "
                      << quoted_path(directory) << " was changed.\n";
            return exit_refused;
        }
        tool_.err
            << "lura-data upgrade: the upgrade stopped: " << why << ".\n"
            << "The data directory " << quoted_path(directory)
            << " is as a conversion cut short leaves it: every file that was not converted yet "
               "is still there, and the backup holds them all.\n"
            << "To put the data set back as it was: lura-data restore "
            << (restore_needs_force ? "--force " : "") << shell_word(backup) << " "
            << shell_word(directory) << "\n"
            << "Or, once the problem is mended, complete the upgrade: lura-data upgrade "
            << shell_word(directory) << "\n";
        return exit_refused;
    }

    // The verification found no fault in what it read: the conversion went
    // through, and only the check of it was cut short.
    int verification_failed(const std::string& why, const std::string& directory,
                            const std::string& backup) {
        if (options_.dry_run) return conversion_failed(why, directory, backup);
        tool_.err << "lura-data upgrade: the upgrade stopped: " << why << ".\n"
                  << "Every file of " << directory
                  << " was converted, but the converted files could not all be compared with "
                     "the conversion of the backup.\n"
                  << "To put the data set back as it was: lura-data restore " << shell_word(backup)
                  << " " << shell_word(directory) << "\n"
                  << "Or, once the problem is mended, check the converted set: lura-data check "
                  << shell_word(directory) << "\n";
        return exit_findings;
    }

    Tool& tool_;
    const UpgradeOptions& options_;
    UpgradeTerminal& terminal_;
    bool suffix_when_taken_ = false;
};

// The errors that lura-data check finds in the files the conversion reads:
// a header whose entries run past the end, one below -1, and the like, which
// the converters would turn into records of zero bytes or refuse. An input
// beside files of release 6 is what the upgrade itself leaves when it is cut
// short, and completes.
Findings findings_in_input(const std::string& directory, DataFiles& files,
                           const UpgradePlan& plan) {
    std::set<std::string> read = {PublisherRecord::file_name};
    for (const UpgradeStep& step : plan.steps) {
        if (step.kind == UpgradeStep::Kind::convert) read.insert(step.input);
    }
    // The set as check sees it, from the bytes the plan was made from: they
    // are lent to it, not copied, and given back.
    DataSet set;
    set.directory = directory;
    for (const DataFileLayout& layout : data_file_layouts()) {
        auto file = files.find(std::string(layout.name));
        if (file == files.end()) continue;
        FoundFile found;
        found.layout = &layout;
        found.size = static_cast<int64_t>(file->second.size());
        found.bytes = std::move(file->second);
        set.files.push_back(std::move(found));
    }
    Findings findings = check_data_set(set);
    for (FoundFile& found : set.files) files[std::string(found.name())] = std::move(found.bytes);
    std::erase_if(findings.listed, [&](const Finding& finding) {
        return finding.note || !read.count(finding.file) ||
               finding.text == release50_beside_release6;
    });
    return findings;
}

bool confirmed(Tool& tool, UpgradeTerminal& terminal, const std::string& question) {
    tool.err << question << " [y/N] " << std::flush;
    std::string answer;
    if (!std::getline(terminal.in, answer)) return false;
    return answer == "y" || answer == "Y" || answer == "yes" || answer == "Yes";
}

// A new directory for the dry run's copies.
std::string temporary_directory(Os& os, std::time_t now) {
    const char* base = std::getenv("TMPDIR");
    remove_killed_dry_runs(os, base && *base ? base : "/tmp");
    std::string prefix = std::string(base && *base ? base : "/tmp") + "/lura-data-dry-run-" +
                         std::to_string(getpid()) + "-" + std::to_string(now);
    for (int n = 0;; ++n) {
        std::string path = prefix + (n ? "-" + std::to_string(n) : "");
        if (os.mkdir(path, 0700) == 0) return path;
        if (errno != EEXIST) raise_os_error(errno, FileOperation::make_directory);
    }
}

void remove_tree(Os& os, const std::string& path) {
    std::vector<DirEntry> entries;
    if (os.list_directory(path, entries) == 0) {
        for (const DirEntry& entry : entries) {
            std::string inner = path + "/" + entry.name;
            if (entry.is_directory) {
                remove_tree(os, inner);
            } else {
                os.unlink(inner);
            }
        }
    }
    os.rmdir(path);
}

// The dry run does all of it on copies of the data files.
int dry_run(Tool& tool, Upgrade& upgrade, DataDirectory& directory, DataFiles start,
            const UpgradePlan& plan, const std::vector<NamedEntry>& entries,
            const std::string& shown_backup, std::time_t now) {
    std::string temporary;
    try {
        temporary = temporary_directory(tool.os, now);
        std::string copies = temporary + "/data";
        make_directory(tool.os, copies);
        for (const auto& [dos_name, linux_name] : directory.linux_names()) {
            write_new_file(tool.os, copies + "/" + linux_name,
                           read_whole_file(tool.os, directory.path() + "/" + linux_name));
        }
        DataDirectory copy(tool.os, copies);
        int status = upgrade.run(copy, std::move(start), plan, entries, temporary + "/backup",
                                 directory.path(), shown_backup);
        remove_tree(tool.os, temporary);
        return status;
    } catch (const RuntimeError& error) {
        if (!temporary.empty()) remove_tree(tool.os, temporary);
        tool.err << "lura-data upgrade: the dry run cannot copy the data files: " << error.what()
                 << ". Nothing was changed.\n";
        return exit_refused;
    }
}

}  // namespace

int upgrade_command(Tool& tool, const UpgradeOptions& options, UpgradeTerminal& terminal,
                    std::time_t now) {
    std::string path = absolute_path(options.directory);
    if (!is_directory(tool.os, path)) {
        report_trouble(tool, quoted_path(path) + " is no directory");
        return exit_trouble;
    }
    DataDirectory directory(tool.os, path);
    DataFiles files;
    std::vector<NamedEntry> entries;
    try {
        files = directory.read_data_files();
        entries = directory.entries();
    } catch (const DirectoryError& error) {
        report_trouble(tool, error.what());
        return exit_trouble;
    } catch (const RuntimeError& error) {
        report_trouble(tool, std::string("the data files in ") + quoted_path(path) +
                                 " cannot be read: " + error.what());
        return exit_trouble;
    }
    UpgradePlan plan = plan_upgrade_of_lent(files, entries);
    if (is_release6_set(plan.verdict)) {
        tool.out << "The data set in " << quoted_path(path)
                 << " is of release 6 already; nothing to do.\n";
        std::set<std::string> left_alone(plan.verdict.drafts_left_alone.begin(),
                                         plan.verdict.drafts_left_alone.end());
        left_alone.insert(plan.drafts_left_alone.begin(), plan.drafts_left_alone.end());
        for (const std::string& draft : left_alone) {
            tool.out << "Left alone: " << draft << ", which no conversion cut short left there.\n";
        }
        return exit_success;
    }
    if (!plan.refusal.empty()) {
        tool.err << "lura-data upgrade: " << quoted_path(path) << ": " << plan.refusal
                 << (plan.no_data_files ? "" : " Nothing was changed.") << "\n";
        return exit_refused;
    }
    Findings findings = findings_in_input(path, files, plan);
    if (!findings.listed.empty()) {
        // Standard error writes what it is given at once: the lines are
        // gathered first, so that they go out in a few writes.
        std::ostringstream lines;
        lines << "lura-data upgrade: lura-data check finds "
              << (options.force ? "these errors; --force converts the files all the same, as "
                                  "migr5-1 and migr6-0 would:\n"
                                : "errors that a conversion would lose data over:\n");
        print_findings(lines, findings, "  ");
        if (!options.force) {
            lines << "Nothing was changed. Mend the files, or convert them as they are with "
                     "--force.\n";
        }
        tool.err << lines.str() << std::flush;
        if (!options.force) return exit_refused;
    }
    const std::string& release = plan.verdict.release;
    std::string backup = options.backup_directory.empty() ? default_backup_path(path, release, now)
                                                          : absolute_path(options.backup_directory);
    Upgrade upgrade(tool, options, terminal);
    if (options.backup_directory.empty()) upgrade.take_suffix_when_taken();
    if (options.dry_run) {
        return dry_run(tool, upgrade, directory, std::move(files), plan, entries, backup, now);
    }
    if (terminal.input_is_terminal && !options.yes &&
        !confirmed(tool, terminal,
                   "Upgrade the release-" + release + " data set in " + path +
                       " to release 6, with a backup in " + backup + "?")) {
        tool.err << "Nothing was changed.\n";
        return exit_refused;
    }
    return upgrade.run(directory, std::move(files), plan, entries, backup, path, backup);
}

CommandLine upgrade_command_line(Tool& tool) {
    auto options = std::make_shared<UpgradeOptions>();
    return {.footer =
                "Brings a release-5.0 or 5.1 data set to release 6 in one step: backs up every\n"
                "data file and NAME.DAT into a new directory beside DIR, converts the files to\n"
                "those migr5-1 and then migr6-0 would give (a release-5.0 set straight to 6,\n"
                "writing nothing of 5.1), reads every converted file back and compares it\n"
                "with the conversion of the backup, and reports what it did and how to undo it\n"
                "(lura-data restore). A set whose conversion was cut short is completed; a set of\n"
                "release 6 is left as it is. On a terminal it asks before it starts.\n\n"
                "Exit status: 0 upgraded (or release 6 already), 1 refused or failed (the report\n"
                "says what is where), 2 bad arguments or a directory that cannot be read.",
            .options = {directory_argument(options->directory),
                        {.names = "--dry-run",
                         .help = "Do all of it on a temporary copy and report; DIR\n"
                                 "is not changed.",
                         .value = &options->dry_run},
                        {.names = "--backup-dir",
                         .help = "The new directory for the backup (default: beside\n"
                                 "DIR, named after it, the release and the time,\n"
                                 "e.g. lura.release-5.0-backup-20261221-104500).",
                         .value = &options->backup_directory},
                        {.names = "--yes,-y",
                         .help = "Do not ask before starting.",
                         .value = &options->yes},
                        {.names = "--force",
                         .help = "Upgrade even when lura-data check finds errors\n"
                                 "that a conversion would lose data over.",
                         .value = &options->force}},
            .run = [&tool, options] {
                WriterLock lock(tool.os);
                if (!lock_for_writing(tool, lock, options->directory, "lura-data upgrade")) return;
                UpgradeTerminal terminal{std::cin, isatty(0) == 1, isatty(2) == 1};
                tool.exit_status = upgrade_command(tool, *options, terminal, std::time(nullptr));
            }};
}

}  // namespace lura
