#include "lura-data/upgrade_plan.h"

#include <algorithm>
#include <optional>
#include <span>

#include "console/text/runtime_error.h"
#include "formats/conversions.h"
#include "formats/settings_file.h"
#include "lura-data/counted.h"

namespace lura {

namespace {

// Raised where a run of a converter would not complete the set.
struct Refusal {
    std::string reason;
};

// Whether the draft holds the start of the conversion: all that a
// conversion cut short leaves there.
bool starts_like(const Text& draft, const Text& conversion) {
    return draft.size() <= conversion.size() && conversion.compare(0, draft.size(), draft) == 0;
}

// The files of the set as the steps so far leave them, made from the files
// lent to it, which it gives back.
class Planner {
  public:
    Planner(DataFiles& lent, const std::vector<std::string>& drafts_of_the_user)
        : lent_(lent), files_(std::move(lent)) {
        for (const auto& [name, bytes] : files_) lent_names_.insert(name);
        for (const std::string& draft : drafts_of_the_user) leave_alone(draft);
        user_drafts_.insert(drafts_of_the_user.begin(), drafts_of_the_user.end());
    }
    Planner(const Planner&) = delete;
    Planner& operator=(const Planner&) = delete;
    ~Planner() { give_back(); }

    // A run of the steps from the release: each in order, as a run takes it
    // from what is there.
    void run(std::span<const ConversionStep> steps, Release from) {
        for (const ConversionStep& step : steps) {
            if (step.from == from) take(step);
        }
    }

    // Whether such a run has anything to do here. A draft without its input
    // is no leftover: the input stays until the output is in place.
    bool has_work(std::span<const ConversionStep> steps, Release from) const {
        for (const ConversionStep& step : steps) {
            if (step.from == from && has(step.input)) return true;
        }
        return false;
    }

    // What is left under a draft's name that no step took for a leftover is
    // the user's.
    void leave_other_drafts() {
        for (const ConversionStep& step : conversion_steps) leave_alone(step.draft);
    }

    // The files of the set, without the user's under the drafts' names.
    const DataFiles& files() const { return files_; }
    // The files of the set with those left alone; the lent ones are given
    // back first.
    DataFiles take_result() {
        give_back();
        DataFiles result = std::move(files_);
        result.merge(left_alone_);
        return result;
    }
    const DataFiles& left_alone() const { return left_alone_; }

    // The lent files as they were: those put aside, and copies of those
    // still in the set or left alone.
    void give_back() {
        if (given_back_) return;
        given_back_ = true;
        lent_ = std::move(put_aside_);
        for (const DataFiles* kept : {&files_, &left_alone_}) {
            for (const auto& [name, bytes] : *kept) {
                if (lent_names_.count(name) && !lent_.count(name)) lent_.insert({name, bytes});
            }
        }
    }

    std::vector<UpgradeStep>& steps() { return steps_; }

  private:
    bool has(const char* name) const { return files_.count(name) != 0; }

    void take(const ConversionStep& step) {
        drop_in_progress(step);
        if (has(step.output)) {
            if (!has(step.input)) return;
            need(step, step.input);
            keep_only_if_converted(step.input, step.output, step.convert(files_));
        } else {
            need(step, "");
            convert(step, step.convert(files_));
        }
    }

    // The files the output is made from, but the one left out.
    void need(const ConversionStep& step, std::string_view left_out) {
        for (const char* name : step.made_from) {
            if (*name == '\0' || name == left_out || has(name)) continue;
            throw Refusal{std::string("There is no ") + name + ", which " + step.output +
                          " is made from. Put it back in the directory (from a copy of the data "
                          "set) and run the upgrade again."};
        }
    }

    // A file under the draft's name goes only where it holds the start of
    // the conversion that would be written there (none without the files it
    // is made from, which stay until the output is in place); any other is
    // the user's.
    void drop_in_progress(const ConversionStep& step) {
        if (!has(step.draft)) return;
        bool made_from_there = true;
        for (const char* name : step.made_from) made_from_there &= *name == '\0' || has(name);
        if (!made_from_there || !starts_like(files_.at(step.draft), step.convert(files_))) {
            leave_alone(step.draft);
            user_drafts_.insert(step.draft);
            return;
        }
        put_aside(step.draft);
        steps_.push_back({UpgradeStep::Kind::remove_in_progress, step.draft, {}, {}, {}});
    }

    void leave_alone(const std::string& draft) {
        if (has(draft.c_str())) left_alone_.insert(files_.extract(draft));
    }

    // A lent file that the steps take out of the set, kept to be given back.
    void put_aside(const std::string& name) { put_aside_.insert(files_.extract(name)); }

    void convert(const ConversionStep& step, Text bytes) {
        if (user_drafts_.count(step.draft)) {
            throw Refusal{std::string("The upgrade writes ") + step.output + " under the name " +
                          step.draft +
                          " first, and an entry of yours has that name (in some case, or a "
                          "link): move it out of the directory and run the upgrade again."};
        }
        consume(step.input);
        files_[step.output] = std::move(bytes);
        steps_.push_back({UpgradeStep::Kind::convert, step.input, step.output, step.draft, {}});
    }

    // A conversion cut short after its output took its name leaves the input
    // beside it. It goes only when the output is exactly its conversion; a
    // file of some other origin beside it is no leftover to delete.
    void keep_only_if_converted(const char* input, const char* output, const Text& converted) {
        if (files_.at(output) != converted) {
            throw Refusal{std::string(input) + " and " + output + " are both there, and " + output +
                          " is not the conversion of " + input +
                          ": one of them does not belong to this data set. Move the one that "
                          "does not out of the directory and run the upgrade again."};
        }
        consume(input);
        steps_.push_back({UpgradeStep::Kind::remove_converted, input, output, {}, {}});
    }

    // The input goes from the files. An output of an earlier step that a
    // later one converts again is no part of the result: its step keeps it.
    void consume(const std::string& input) {
        for (UpgradeStep& made : steps_) {
            if (made.kind == UpgradeStep::Kind::convert && made.output == input) {
                made.bytes = std::move(files_.at(input));
                files_.erase(input);
                return;
            }
        }
        put_aside(input);
    }

    DataFiles& lent_;
    std::set<std::string> lent_names_;
    bool given_back_ = false;
    DataFiles put_aside_;
    DataFiles files_;
    DataFiles left_alone_;
    std::set<std::string> user_drafts_;
    std::vector<UpgradeStep> steps_;
};

std::optional<int16_t> header_value(const DataFiles& files, const char* name) {
    auto file = files.find(name);
    if (file == files.end() || file->second.size() < 2) return std::nullopt;
    return decode_int16(std::string_view(file->second).substr(0, 2));
}

// The one value that makes a conversion overflow: a summary cell that the
// mark of STAT.DAT would take past the range of a status value.
std::string summary_overflow_refusal(const DataFiles& files) {
    auto matrix = files.find(release50_status_file_name);
    // The item file the matrix is converted after: POEMS.DAT in a run of
    // MIGR5-1, POEM6.DAT in the upgrade's own.
    std::optional<int16_t> last_item = header_value(files, ItemRecord51::file_name);
    if (!last_item) last_item = header_value(files, ItemRecord::file_name);
    std::optional<int16_t> last_publisher = header_value(files, PublisherRecord::file_name);
    std::vector<int> columns;
    if (matrix != files.end() && last_item && last_publisher) {
        columns = columns_past_mark(matrix->second, *last_item, *last_publisher);
    }
    if (columns.empty()) return "The files cannot be converted: Overflow.";
    int32_t record = summary_cell_record(columns.front());
    return "The summary cell of column " + std::to_string(columns.front()) +
           " (STATUS.DAT record " + std::to_string(record) + ") holds " +
           std::to_string(matrix_cell(matrix->second, record).status_value) +
           ": the summary mark that the upgrade adds to it, 10 for the 6 in its column, would "
           "take it past 32767, the largest value a cell holds" +
           (columns.size() > 1
                ? " (lura-data check names the other " +
                      counted(static_cast<int64_t>(columns.size() - 1), "cell") + ")."
                : ".");
}

// Whether a run of MIGR5-1 has begun here: something of release 5.1 that
// the upgrade's own steps never write is there, and the set goes on as
// MIGR5-1 and then MIGR6-0 would take it.
bool begun_by_migr51(const DataFiles& files, const std::vector<std::string>& drafts_of_the_user) {
    auto written_by_upgrade = [](std::string_view name) {
        for (const ConversionStep& step : upgrade_steps) {
            if (name == step.output || name == step.draft) return true;
        }
        return false;
    };
    for (const ConversionStep& step : conversion_steps) {
        if (step.from != Release::release50) continue;
        for (const char* name : {step.output, step.draft}) {
            if (written_by_upgrade(name)) continue;
            if (files.count(name) ||
                std::count(drafts_of_the_user.begin(), drafts_of_the_user.end(), name)) {
                return true;
            }
        }
    }
    return false;
}

// "POEM.DAT, PUBAMP.DAT, STATUS.DAT and PUB.DAT": the files a whole set of
// the release has, but REMIND.DAT, which a conversion does not make.
std::string files_of_release(Release release) {
    std::vector<std::string> names;
    for (const DataFileLayout& layout : data_file_layouts()) {
        if (layout.belongs_to(release) && layout.role != FileRole::reminders) {
            names.emplace_back(layout.name);
        }
    }
    return listed(names, "and");
}

std::vector<std::string> names_of(const DataFiles& files) {
    std::vector<std::string> names;
    for (const auto& [name, bytes] : files) names.push_back(name);
    return names;
}

}  // namespace

bool is_release6_set(const SetVerdict& verdict) {
    return verdict.release == "6" && verdict.missing.empty() && verdict.drafts.empty();
}

UpgradePlan plan_upgrade(const DataFiles& files) {
    return plan_upgrade(files, plain_entries(names_of(files)));
}

UpgradePlan plan_upgrade(const DataFiles& files, const std::vector<NamedEntry>& entries) {
    DataFiles lent = files;
    return plan_upgrade_of_lent(lent, entries);
}

UpgradePlan plan_upgrade_of_lent(DataFiles& files, const std::vector<NamedEntry>& entries) {
    UpgradePlan plan;
    plan.verdict = classify_data_set(entries, files);
    const std::vector<std::string>& drafts_of_the_user = plan.verdict.drafts_left_alone;
    plan.no_data_files = true;
    for (const auto& [name, bytes] : files) plan.no_data_files &= name == SettingsFile::file_name;
    if (plan.no_data_files) {
        plan.refusal = "There is no LURA data set here.";
        return plan;
    }
    std::span<const ConversionStep> from_release50 = upgrade_steps;
    if (begun_by_migr51(files, drafts_of_the_user)) from_release50 = conversion_steps;
    Planner planner(files, drafts_of_the_user);
    try {
        if (planner.has_work(from_release50, Release::release50)) {
            planner.run(from_release50, Release::release50);
        }
        if (planner.has_work(conversion_steps, Release::release51)) {
            planner.run(conversion_steps, Release::release51);
        }
        planner.leave_other_drafts();
    } catch (const Refusal& refusal) {
        plan.refusal = refusal.reason;
        return plan;
    } catch (const RuntimeError& error) {
        plan.refusal = error.code() == ErrorCode::overflow
                           ? summary_overflow_refusal(planner.files())
                           : std::string("The files cannot be converted: ") + error.what() +
                                 ". Run lura-data check to see what is wrong with them.";
        return plan;
    }
    if (!is_release6_set(classify_data_set(plain_entries(names_of(planner.files()))))) {
        planner.give_back();
        std::string found;
        for (const auto& [name, bytes] : files) found += (found.empty() ? "" : ", ") + name;
        plan.refusal = "These files make no data set of release 5.0, 5.1 or 6: " + found +
                       ". A release-5.0 set has " + files_of_release(Release::release50) + ".";
        return plan;
    }
    plan.steps = std::move(planner.steps());
    for (const auto& [name, bytes] : planner.left_alone()) plan.drafts_left_alone.insert(name);
    plan.result = planner.take_result();
    return plan;
}

const Text& output_bytes(const UpgradePlan& plan, const UpgradeStep& step) {
    auto result = plan.result.find(step.output);
    return step.bytes.empty() && result != plan.result.end() ? result->second : step.bytes;
}

std::string step_description(const UpgradeStep& step) {
    switch (step.kind) {
        case UpgradeStep::Kind::convert:
            return step.input + " converted to " + step.output + "; " + step.input + " deleted";
        case UpgradeStep::Kind::remove_converted:
            return step.input + " deleted: " + step.output + " holds its conversion already";
        case UpgradeStep::Kind::remove_in_progress:
            break;
    }
    return step.input + " deleted: a conversion cut short was writing it";
}

}  // namespace lura
