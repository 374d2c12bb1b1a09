// What lura-data check finds in a data set: one finding per rule of the
// layouts that a file breaks.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "lura-data/data_set.h"

namespace lura {

struct Finding {
    std::string file;
    int32_t record = 0;  // 0: the file as a whole
    std::string text;
    bool note = false;  // worth knowing, but nothing wrong
    // The text without what is the record's own, where it has any: record
    // after record breaking one rule is one line of the output.
    std::string rule;
};

// The fewest records of a file breaking one rule that are printed as one
// line.
inline constexpr int64_t shortest_summarised_run = 5;

// The records of a file that break one rule, or give one finding of the
// same text.
struct RuleRun {
    int32_t first = 0;
    int32_t last = 0;
    int64_t count = 0;
};

// The file, whether it is a note, and the rule (or the text, where the
// finding has no rule apart from it).
using RuleKey = std::tuple<std::string, bool, std::string>;
using RuleKeyView = std::tuple<std::string_view, bool, std::string_view>;

// Runs are found by views of their keys.
struct RuleKeyOrder {
    using is_transparent = void;
    static RuleKeyView view(const RuleKey& key) {
        return {std::get<0>(key), std::get<1>(key), std::get<2>(key)};
    }
    static const RuleKeyView& view(const RuleKeyView& key) { return key; }
    template <class A, class B>
    bool operator()(const A& a, const B& b) const {
        return view(a) < view(b);
    }
};

// What check finds, in the order found. Unless every finding is asked for,
// a rule that record after record of a file breaks has only its first
// findings listed, too few for a run, and its run counts them all: the
// output prints a run as one line, and a finding's text is made only where
// it is listed.
struct Findings {
    std::vector<Finding> listed;
    std::map<RuleKey, RuleRun, RuleKeyOrder> runs;

    // The run the finding counts in, if it is of a record and counted.
    const RuleRun* run_of(const Finding& finding) const;
};

// The finding on each file of release 5.0 beside one of release 6, which an
// upgrade cut short leaves, and which a rerun completes.
inline constexpr char release50_beside_release6[] = "a file of release 5.0 beside a release-6 set";

// Of a set held whole.
Findings check_data_set(const DataSet& set, bool every_one = false);
// Of a set read with FoundFile::Contents::item_file_on_disk: the item file is
// read through os.
Findings check_data_set(Os& os, const DataSet& set, bool every_one);
// "FILE record N: what is wrong".
std::string finding_line(const Finding& finding);

}  // namespace lura
