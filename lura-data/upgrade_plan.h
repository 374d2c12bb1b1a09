// What an upgrade does to a data set, worked out from the bytes of its files
// alone: for a set of release 5.0 its own steps straight to release 6; for
// one that MIGR5-1 has begun, the steps of MIGR5-1 and then of MIGR6-0 as a
// run of each would take them from what is there; the files that result; or
// why the set cannot be upgraded.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "formats/conversion_steps.h"

namespace lura {

struct UpgradeStep {
    enum class Kind {
        convert,             // the input becomes the output, and goes
        remove_converted,    // the input goes: the output holds its conversion already
        remove_in_progress,  // a file that a conversion cut short was writing
    };
    Kind kind = Kind::convert;
    std::string input;
    std::string output;
    std::string draft;  // convert: the name the output is written under first
    // convert: the output, where the result does not hold it (a later step
    // converts it again); output_bytes gives it either way.
    Text bytes;
};

struct UpgradePlan {
    SetVerdict verdict;
    // Why the set cannot be upgraded: what is there and what to do.
    std::string refusal;
    bool no_data_files = false;  // nothing but NAME.DAT, if that
    std::vector<UpgradeStep> steps;
    DataFiles result;
    // Files under the names of the drafts that no conversion cut short left
    // there: the user's, left as they are (and in the result).
    std::set<std::string> drafts_left_alone;
};

// `entries`: the directory's entries under the names of the files
// (DataDirectory::entries); the drafts that the verdict on them leaves alone
// are the user's, whatever they hold.
UpgradePlan plan_upgrade(const DataFiles& files, const std::vector<NamedEntry>& entries);
// The same from files lent to the planner, not copied: they are given back
// as they were.
UpgradePlan plan_upgrade_of_lent(DataFiles& files, const std::vector<NamedEntry>& entries);
// The plan for files that are all regular, one spelling each: a backup's.
UpgradePlan plan_upgrade(const DataFiles& files);

// Whether the files are the whole set of release 6 and nothing of an
// earlier release: there is nothing to upgrade.
bool is_release6_set(const SetVerdict& verdict);

// What a convert step of the plan writes.
const Text& output_bytes(const UpgradePlan& plan, const UpgradeStep& step);

// One line of what the step does, for the report.
std::string step_description(const UpgradeStep& step);

}  // namespace lura
