#include "lura-data/upgrade_plan.h"

#include <initializer_list>
#include <optional>

#include "console/text/runtime_error.h"
#include "formats/conversions.h"
#include "formats/release5.h"
#include "formats/release6.h"
#include "formats/settings_file.h"

namespace lura {

namespace {

constexpr const char* items50 = ItemRecord50::file_name;
constexpr const char* items51 = ItemRecord51::file_name;
constexpr const char* items6 = ItemRecord::file_name;
constexpr const char* details50 = PublisherDetailRecord50::file_name;
constexpr const char* details51 = PublisherDetailRecord51::file_name;
constexpr const char* details6 = PublisherDetailRecord::file_name;
constexpr const char* status50 = release50_status_file_name;
constexpr const char* status51 = StatusCell::file_name;
constexpr const char* publishers = PublisherRecord::file_name;

// The names the converters write their files under until they are complete.
constexpr const char* items51_draft = "POEMS.TMP";
constexpr const char* details51_draft = "PUBSAMP.TMP";
constexpr const char* status51_draft = "STAT.TMP";
constexpr const char* details6_draft = "PUBAMP6.TMP";
constexpr const char* items6_draft = "POEM6.TMP";

// Record n (from 1), zero bytes past the end of the file, as a record file
// reads it.
Text record_of(const Text& file, int record_length, int32_t n) {
    size_t start = static_cast<size_t>(n - 1) * static_cast<size_t>(record_length);
    Text record =
        start < file.size() ? file.substr(start, static_cast<size_t>(record_length)) : Text{};
    record.resize(static_cast<size_t>(record_length), '\0');
    return record;
}

int16_t last_index(const Text& file, int record_length) {
    return HeaderRecord::decode(record_of(file, record_length, 1)).value;
}

// POEMS.DAT: every item dated from its date cell.
Text release51_item_file(const Text& items, const Text& matrix) {
    Text header = record_of(items, ItemRecord50::record_length, 1);
    Text file = widened_header(header, ItemRecord51::record_length);
    int16_t last_item_index = HeaderRecord::decode(header).value;
    for (int entry = 0; entry <= last_item_index; ++entry) {
        ItemRecord50 item = ItemRecord50::decode(
            record_of(items, ItemRecord50::record_length, entry_record_number(entry)));
        int32_t date_cell = date_cell_record(item.item_row);
        if (date_cell < 1) raise_error(ErrorCode::bad_record_number);
        StatusCell cell =
            StatusCell::decode(record_of(matrix, StatusCell::record_length, date_cell));
        file += converted_item(item, cell.cell_date).encode();
    }
    return file;
}

// PUBSAMP.DAT: all 162 publisher slots, whatever PUB.DAT holds.
Text release51_detail_file(const Text& details) {
    Text file;
    for (int slot = 1; slot <= publisher_slot_count; ++slot) {
        file += converted_detail(PublisherDetailRecord50::decode(record_of(
                                     details, PublisherDetailRecord50::record_length, slot)))
                    .encode();
    }
    return file;
}

// PUBAMP6.DAT: one record per publisher.
Text release6_detail_file(const Text& details, int16_t last_publisher_index) {
    Text file;
    for (int r = 1; r <= last_publisher_index + 1; ++r) {
        file += release6_detail(PublisherDetailRecord51::decode(
                                    record_of(details, PublisherDetailRecord51::record_length, r)))
                    .encode();
    }
    return file;
}

// POEM6.DAT.
Text release6_item_file(const Text& items) {
    Text header = record_of(items, ItemRecord51::record_length, 1);
    Text file = widened_header(header, ItemRecord::record_length);
    int16_t last_item_index = HeaderRecord::decode(header).value;
    for (int r = 2; r <= last_item_index + 2; ++r) {
        file +=
            release6_item(ItemRecord51::decode(record_of(items, ItemRecord51::record_length, r)))
                .encode();
    }
    return file;
}

bool has_any(const DataFiles& files, std::initializer_list<const char*> names) {
    for (const char* name : names) {
        if (files.count(name)) return true;
    }
    return false;
}

bool has_all(const DataFiles& files, std::initializer_list<const char*> names) {
    for (const char* name : names) {
        if (!files.count(name)) return false;
    }
    return true;
}

// Raised where a run of a converter would not complete the set.
struct Refusal {
    std::string reason;
};

// Whether the draft holds the start of the conversion: all that a
// conversion cut short leaves there.
bool starts_like(const Text& draft, const Text& conversion) {
    return draft.size() <= conversion.size() && conversion.compare(0, draft.size(), draft) == 0;
}

// The files of the set as the steps so far leave them.
class Planner {
  public:
    Planner(const DataFiles& files, const std::set<std::string>& drafts_of_the_user)
        : files_(files) {
        for (const std::string& draft : drafts_of_the_user) leave_alone(draft);
        user_drafts_.insert(drafts_of_the_user.begin(), drafts_of_the_user.end());
    }

    void release51_run() {
        drop_in_progress(items51_draft, has(items50) && has(status50)
                                            ? release51_item_file(at(items50), at(status50))
                                            : std::optional<Text>{});
        if (has(items51)) {
            if (has(items50)) {
                need({status50}, items50);
                keep_only_if_converted(items50, items51,
                                       release51_item_file(at(items50), at(status50)));
            }
        } else {
            need({items50, status50, publishers}, items51);
            convert(items50, items51, items51_draft,
                    release51_item_file(at(items50), at(status50)));
        }
        drop_in_progress(details51_draft, has(details50) ? release51_detail_file(at(details50))
                                                         : std::optional<Text>{});
        if (has(details50)) {
            Text converted = release51_detail_file(at(details50));
            if (has(details51)) {
                keep_only_if_converted(details50, details51, converted);
            } else {
                convert(details50, details51, details51_draft, converted);
            }
        } else {
            need({details51}, details51);
        }
        drop_in_progress(status51_draft, has_all(files_, {status50, items51, publishers})
                                             ? marked_status_matrix_now()
                                             : std::optional<Text>{});
        if (has(status51)) {
            if (has(status50)) {
                need({items51, publishers}, status51);
                keep_only_if_converted(status50, status51, marked_status_matrix_now());
            }
        } else {
            need({status50, items51, publishers}, status51);
            convert(status50, status51, status51_draft, marked_status_matrix_now());
        }
    }

    void release6_run() {
        drop_in_progress(details6_draft, has_all(files_, {details51, publishers})
                                             ? release6_details_now()
                                             : std::optional<Text>{});
        if (has(details6)) {
            if (has(details51)) {
                need({publishers}, details6);
                keep_only_if_converted(details51, details6, release6_details_now());
            }
        } else {
            need({publishers, details51}, details6);
            convert(details51, details6, details6_draft, release6_details_now());
        }
        drop_in_progress(items6_draft,
                         has(items51) ? release6_item_file(at(items51)) : std::optional<Text>{});
        if (has(items6)) {
            if (has(items51)) {
                keep_only_if_converted(items51, items6, release6_item_file(at(items51)));
            }
        } else {
            need({items51}, items6);
            convert(items51, items6, items6_draft, release6_item_file(at(items51)));
        }
    }

    // What is left under a draft's name that no step took for a leftover is
    // the user's.
    void leave_other_drafts() {
        for (const char* draft :
             {items51_draft, details51_draft, status51_draft, details6_draft, items6_draft}) {
            leave_alone(draft);
        }
    }
    // The files of the set, without the user's under the drafts' names.
    const DataFiles& files() const { return files_; }
    const DataFiles& left_alone() const { return left_alone_; }
    std::vector<UpgradeStep>& steps() { return steps_; }

  private:
    bool has(const char* name) const { return files_.count(name) != 0; }
    const Text& at(const char* name) const { return files_.at(name); }

    Text marked_status_matrix_now() const {
        return marked_status_matrix(at(status50),
                                    last_index(at(items51), ItemRecord51::record_length),
                                    last_index(at(publishers), PublisherRecord::record_length));
    }

    Text release6_details_now() const {
        return release6_detail_file(at(details51),
                                    last_index(at(publishers), PublisherRecord::record_length));
    }

    void need(std::initializer_list<const char*> names, const char* output) {
        for (const char* name : names) {
            if (has(name)) continue;
            throw Refusal{std::string("There is no ") + name + ", which " + output +
                          " is made from. Put it back in the directory (from a copy of the data "
                          "set) and run the upgrade again."};
        }
    }

    // A file under the draft's name goes only where it holds the start of
    // the conversion that would be written there (none without its input,
    // which stays until the output is in place); any other is the user's.
    void drop_in_progress(const char* draft, const std::optional<Text>& conversion) {
        if (!has(draft)) return;
        if (!conversion || !starts_like(at(draft), *conversion)) {
            leave_alone(draft);
            user_drafts_.insert(draft);
            return;
        }
        files_.erase(draft);
        steps_.push_back({UpgradeStep::Kind::remove_in_progress, draft, {}, {}, {}});
    }

    void leave_alone(const std::string& draft) {
        auto found = files_.find(draft);
        if (found == files_.end()) return;
        left_alone_.insert(*found);
        files_.erase(found);
    }

    void convert(const char* input, const char* output, const char* draft, Text bytes) {
        if (user_drafts_.count(draft)) {
            throw Refusal{std::string("The upgrade writes ") + output + " under the name " + draft +
                          " first, and an entry of yours has that name (in some case, "
                          "or a link): move it out of the directory and run the upgrade again."};
        }
        files_.erase(input);
        files_[output] = bytes;
        steps_.push_back({UpgradeStep::Kind::convert, input, output, draft, std::move(bytes)});
    }

    // A conversion cut short after its output took its name leaves the input
    // beside it. It goes only when the output is exactly its conversion; a
    // file of some other origin beside it is no leftover to delete.
    void keep_only_if_converted(const char* input, const char* output, const Text& converted) {
        if (at(output) != converted) {
            throw Refusal{std::string(input) + " and " + output + " are both there, and " + output +
                          " is not the conversion of " + input +
                          ": one of them does not belong to this data set. Move the one that "
                          "does not out of the directory and run the upgrade again."};
        }
        files_.erase(input);
        steps_.push_back({UpgradeStep::Kind::remove_converted, input, output, {}, {}});
    }

    DataFiles files_;
    DataFiles left_alone_;
    std::set<std::string> user_drafts_;
    std::vector<UpgradeStep> steps_;
};

bool is_release6_set(const DataFiles& files) {
    return has_all(files, {items6, details6, status51, publishers}) &&
           !has_any(files, {items50, items51, details50, details51, status50, items51_draft,
                            details51_draft, status51_draft, details6_draft, items6_draft});
}

}  // namespace

std::string kind_name(DataSetKind kind) {
    switch (kind) {
        case DataSetKind::release50:
            return "5.0";
        case DataSetKind::release51:
            return "5.1";
        case DataSetKind::release6:
            return "6";
        case DataSetKind::mixed:
            return "mixed";
        case DataSetKind::none:
            break;
    }
    return "none";
}

DataSetKind data_set_kind(const DataFiles& files) {
    bool any_data = false;
    for (const auto& [name, bytes] : files) any_data |= name != SettingsFile::file_name;
    if (!any_data) return DataSetKind::none;
    auto exactly = [&](std::initializer_list<const char*> names) {
        size_t count =
            files.count(SettingsFile::file_name) + files.count(ReminderRecord::file_name);
        return has_all(files, names) && files.size() == names.size() + count;
    };
    if (exactly({items50, details50, status50, publishers})) return DataSetKind::release50;
    if (exactly({items51, details51, status51, publishers})) return DataSetKind::release51;
    if (exactly({items6, details6, status51, publishers})) return DataSetKind::release6;
    return DataSetKind::mixed;
}

UpgradePlan plan_upgrade(const DataFiles& files, const std::set<std::string>& drafts_of_the_user) {
    UpgradePlan plan;
    plan.kind = data_set_kind(files);
    if (plan.kind == DataSetKind::none) {
        plan.refusal = "There is no LURA data set here.";
        return plan;
    }
    Planner planner(files, drafts_of_the_user);
    try {
        // A draft without its input is no leftover: the input stays until
        // the output is in place.
        if (has_any(files, {items50, details50, status50})) planner.release51_run();
        if (has_any(planner.files(), {items51, details51})) planner.release6_run();
        planner.leave_other_drafts();
    } catch (const Refusal& refusal) {
        plan.refusal = refusal.reason;
        return plan;
    } catch (const RuntimeError& error) {
        plan.refusal = std::string("The files cannot be converted: ") + error.what() +
                       ". Run lura-data check to see what is wrong with them.";
        return plan;
    }
    if (!is_release6_set(planner.files())) {
        std::string found;
        for (const auto& [name, bytes] : files) found += (found.empty() ? "" : ", ") + name;
        plan.refusal = "These files make no data set of release 5.0, 5.1 or 6: " + found +
                       ". A release-5.0 set has POEM.DAT, PUBAMP.DAT, STATUS.DAT and PUB.DAT.";
        return plan;
    }
    plan.steps = std::move(planner.steps());
    plan.result = planner.files();
    for (const auto& [name, bytes] : planner.left_alone()) {
        plan.result.insert({name, bytes});
        plan.drafts_left_alone.insert(name);
    }
    // A set of release 6 beside files of the user's is of release 6.
    if (plan.steps.empty() && !plan.drafts_left_alone.empty()) plan.kind = DataSetKind::release6;
    return plan;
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
