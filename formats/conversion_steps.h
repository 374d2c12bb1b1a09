// What a conversion is, as data: each file that MIGR5-1 and then MIGR6-0
// make, in the order they make it, and how the files of a data directory
// stand against those steps.
#pragma once

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/text/text.h"
#include "formats/data_sets.h"
#include "formats/release5.h"
#include "formats/release6.h"

namespace lura {

// The bytes of the files of a data directory, by DOS name.
using DataFiles = std::map<std::string, Text>;

// The output of a step from the whole files it is made from; each rule
// reads past the end of a file as zero bytes, as a record file does.
Text release51_item_file(const DataFiles& files);
Text release51_detail_file(const DataFiles& files);
Text release51_status_matrix(const DataFiles& files);
Text release6_detail_file(const DataFiles& files);
Text release6_item_file(const DataFiles& files);
// The files of release 6 straight from those of 5.0, the bytes that the two
// conversions one after the other give, with nothing of 5.1 written.
Text release6_item_file_from_release50(const DataFiles& files);
Text release6_status_matrix(const DataFiles& files);
Text release6_detail_file_from_release50(const DataFiles& files);

struct ConversionStep {
    Release from;  // release50: a step of MIGR5-1; release51: of MIGR6-0
    const char* input;
    const char* output;
    // The name the output is written under until it is complete.
    const char* draft;
    // The files the output is made from, the input among them, in the order
    // a converter looks for them; the rest are empty.
    std::array<const char*, 3> made_from;
    Text (*convert)(const DataFiles& files);
};

inline constexpr std::array conversion_steps{
    ConversionStep{
        Release::release50,
        ItemRecord50::file_name,
        ItemRecord51::file_name,
        "POEMS.TMP",
        {ItemRecord50::file_name, release50_status_file_name, PublisherRecord::file_name},
        release51_item_file},
    ConversionStep{Release::release50,
                   PublisherDetailRecord50::file_name,
                   PublisherDetailRecord51::file_name,
                   "PUBSAMP.TMP",
                   {PublisherDetailRecord50::file_name, "", ""},
                   release51_detail_file},
    ConversionStep{
        Release::release50,
        release50_status_file_name,
        StatusCell::file_name,
        "STAT.TMP",
        {release50_status_file_name, ItemRecord51::file_name, PublisherRecord::file_name},
        release51_status_matrix},
    ConversionStep{Release::release51,
                   PublisherDetailRecord51::file_name,
                   PublisherDetailRecord::file_name,
                   "PUBAMP6.TMP",
                   {PublisherRecord::file_name, PublisherDetailRecord51::file_name, ""},
                   release6_detail_file},
    ConversionStep{Release::release51,
                   ItemRecord51::file_name,
                   ItemRecord::file_name,
                   "POEM6.TMP",
                   {ItemRecord51::file_name, "", ""},
                   release6_item_file},
};

// The step that makes the output.
constexpr const ConversionStep& conversion_step_to(std::string_view output) {
    for (const ConversionStep& step : conversion_steps) {
        if (output == step.output) return step;
    }
    return conversion_steps.front();  // not reached for a file that a step makes
}

// The steps of lura-data upgrade for a set of release 5.0: each file of
// release 6 made straight from the files of 5.0, under the draft's name of
// the converter's step that makes it. STAT.DAT takes the last item index
// from the POEM6.DAT made before it, as MIGR5-1 takes it from POEMS.DAT.
inline constexpr std::array upgrade_steps{
    ConversionStep{Release::release50,
                   ItemRecord50::file_name,
                   ItemRecord::file_name,
                   conversion_step_to(ItemRecord::file_name).draft,
                   {ItemRecord50::file_name, release50_status_file_name, ""},
                   release6_item_file_from_release50},
    ConversionStep{Release::release50,
                   release50_status_file_name,
                   StatusCell::file_name,
                   conversion_step_to(StatusCell::file_name).draft,
                   {release50_status_file_name, ItemRecord::file_name, PublisherRecord::file_name},
                   release6_status_matrix},
    ConversionStep{Release::release50,
                   PublisherDetailRecord50::file_name,
                   PublisherDetailRecord::file_name,
                   conversion_step_to(PublisherDetailRecord::file_name).draft,
                   {PublisherDetailRecord50::file_name, PublisherRecord::file_name, ""},
                   release6_detail_file_from_release50},
};

// "migr5-1" for the steps from release 5.0, "migr6-0" for those from 5.1.
std::string_view converter_name(Release from);
// What wrote the step's draft in a set of the release: its converter, or,
// for a draft of release 6 among files of 5.0, lura-data upgrade.
std::string_view draft_writer(const ConversionStep& step, std::string_view release);

// An entry of a data directory under the DOS name of a data file, NAME.DAT
// or a draft.
struct NamedEntry {
    std::string dos_name;
    std::string linux_name;
    // A regular file, not reached through a link: what a conversion writes.
    bool plain_file = true;
    // The file or directory that a lookup of the DOS name finds: of two
    // spellings, one; a FIFO, a link to nothing and the like, none.
    bool opened = true;
};

// How the files of a directory stand: the release they make, or "mixed" or
// "none", what is there of a conversion that was cut short, and what the
// programs leave alone. What info, check, upgrade, the backup and restore
// say of a set.
struct SetVerdict {
    // "5.0", "5.1", "6", "none" or "mixed".
    std::string release;
    // The data files there of each release, for a mixed set.
    std::vector<std::pair<Release, std::vector<std::string>>> files_by_release;
    // The data files a whole set of the release has and this one lacks.
    std::vector<std::string> missing;
    // The steps whose draft is there: a run of the converter was cut short
    // while it wrote that output.
    std::vector<const ConversionStep*> drafts;
    // The drafts' names under which an entry stands that no conversion cut
    // short left: a second spelling, a link, anything but a regular file, a
    // draft without the files its output is made from or one that does not
    // hold the start of its conversion.
    std::vector<std::string> drafts_left_alone;
    // Second spellings of data files' names, which the programs do not open
    // while the file's own spelling is there: each Linux name with its DOS
    // name.
    std::vector<std::pair<std::string, std::string>> twins;
    // What that means, in a sentence or two; empty for a complete set.
    std::string meaning;

    // Whether a conversion was cut short, or files of more than one release
    // are there.
    bool is_cut_short() const { return release == "mixed" || !drafts.empty(); }
};

// The verdict on the entries present, data files and drafts; `files`: the
// bytes of those there, where they are known (a draft that does not hold the
// start of its conversion is no draft of it).
SetVerdict classify_data_set(const std::vector<NamedEntry>& entries, const DataFiles& files = {});
// The entries of files that are all regular, one spelling each.
std::vector<NamedEntry> plain_entries(const std::vector<std::string>& dos_names);

// Whether the DOS name is a data file, NAME.DAT or a step's draft.
bool is_data_file_name(std::string_view dos_name);
// The record length of such a file; a draft has that of its output.
int record_length_of(std::string_view dos_name);

}  // namespace lura
