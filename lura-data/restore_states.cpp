/*
 * Collects the states a data directory may be in around a change and compares what is found with
 * them. The constructor takes them from the backup's record and, for an upgrade, from a replay of
 * the plan in memory. Each passes through add, which also gathers the names, so that a comparison
 * covers files that one state has and another lacks. The backup's state has to be added first,
 * since backup() returns the front of the list.
 */
#include "lura-data/restore_states.h"

#include "console/files/file_services.h"
#include "lura-data/upgrade_plan.h"

namespace lura {

namespace {

DirectoryState state_of(const BackedUpFiles& files) {
    DirectoryState state;
    for (const auto& [dos_name, file] : files) state[file.name] = file.checksum;
    return state;
}

std::optional<std::string> at(const DirectoryState& state, const std::string& name) {
    auto found = state.find(name);
    if (found == state.end()) return std::nullopt;
    return found->second;
}

// A file that is expected to be absent matches only when it is absent; any_bytes asks for a file,
// whatever it holds.
bool matches(const std::optional<std::string>& expected, const std::optional<std::string>& found) {
    if (expected && *expected == any_bytes) return found.has_value();
    return expected == found;
}

// The states an upgrade passes through, step by step from the backup: a
// draft being written, the output in place beside its input, the input gone.
std::vector<DirectoryState> upgrade_states(const Backup& backup) {
    UpgradePlan plan = plan_upgrade(backup.files);
    std::map<std::string, std::string> linux_names;
    for (const auto& [dos_name, file] : backup.record.files) linux_names[dos_name] = file.name;
    DirectoryState state = state_of(backup.record.files);
    std::vector<DirectoryState> states;
    for (const UpgradeStep& step : plan.steps) {
        // Converting A to B adds three states: A with the draft, A with B, and B alone. A step of
        // another kind only takes its input away and adds one.
        if (step.kind == UpgradeStep::Kind::convert) {
            DirectoryState drafting = state;
            // Built, not assigned: g++ 12 warns falsely of overlap on assigning.
            drafting.insert_or_assign(step.draft, std::string(any_bytes));
            states.push_back(drafting);
            state[step.output] = checksum(output_bytes(plan, step), checksum_kind(backup.record));
            // Steps name files by DOS name, states by Linux name. An output is entered too, so
            // that a later step can take it as input.
            linux_names[step.output] = step.output;
            states.push_back(state);
        }
        state.erase(linux_names[step.input]);
        states.push_back(state);
    }
    return states;
}

}  // namespace

KnownStates::KnownStates(const Backup& backup) : kind_(checksum_kind(backup.record)) {
    add(state_of(backup.record.files));
    if (backup.record.made_by == made_by_upgrade) {
        for (const DirectoryState& state : upgrade_states(backup)) add(state);
    } else {
        // Option E moves the set into the backup before it writes a new one.
        add({});
    }
    if (backup.record.result) {
        result_ = state_of(*backup.record.result);
        add(*result_);
    }
}

void KnownStates::add(const DirectoryState& state) {
    states_.push_back(state);
    for (const auto& [name, sum] : state) {
        names_.insert(name);
        dos_names_.insert(dos_component(name));
    }
}

bool KnownStates::holds(const DirectoryState& found) const {
    for (const DirectoryState& state : states_) {
        bool all = true;
        for (const std::string& name : names_) {
            std::optional<std::string> there = at(found, name);
            // Each name is judged by itself. With a backup of only A and a state of only B,
            // finding both or neither is a mix that holds, but an A with new bytes fits neither
            // side.
            if (!matches(at(state, name), there) && there != at(backup(), name)) {
                all = false;
                break;
            }
        }
        if (all) return true;
    }
    return false;
}

bool KnownStates::made_by_change(const std::string& name, const std::string& sum) const {
    for (const DirectoryState& state : states_) {
        // Compared exactly, not with matches: the any_bytes of a draft does not make arbitrary
        // contents count as the change's own.
        if (at(state, name) == sum) return true;
    }
    return false;
}

std::vector<std::string> KnownStates::differing_from_result(const DirectoryState& found) const {
    // With no result recorded, the backup is the measure. A file that is gone is listed as well as
    // one that was altered or added.
    const DirectoryState& against = result_ ? *result_ : backup();
    std::vector<std::string> names;
    for (const std::string& name : names_) {
        if (!matches(at(against, name), at(found, name))) names.push_back(name);
    }
    return names;
}

}  // namespace lura
