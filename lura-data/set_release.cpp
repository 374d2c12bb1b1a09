/*
 * Judges a data set by the layouts of the files present, not by their contents. release_of first
 * collects the releases told by a file that belongs to one release alone, then adds those that
 * stray files point to. None, one or several releases left at the end decide the name, the meaning
 * and which of the two lists, files_by_release or missing, the verdict keeps.
 */
#include "lura-data/set_release.h"

#include <algorithm>

namespace lura {

namespace {

// In rising order, which is also the order of files_by_release in a verdict.
constexpr Release all_releases[] = {Release::release50, Release::release51, Release::release6};

// A file that only sets of one release have tells the release.
bool tells_release(const DataFileLayout& layout, Release release) {
    // A file shared by two releases tells nothing, since either could have left it.
    return layout.is_data_file() && layout.first == release && layout.last == release;
}

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

// The data files a whole set of the release has; REMIND.DAT only the main
// program or LURAI makes, so a set converted by MIGR6-0 may lack it.
std::vector<std::string> missing_files(const DataSet& set, Release release) {
    std::vector<std::string> missing;
    for (const DataFileLayout& layout : data_file_layouts()) {
        if (!layout.belongs_to(release) || layout.role == FileRole::reminders) continue;
        if (!set.find(layout.name)) missing.emplace_back(layout.name);
    }
    return missing;
}

std::string mixed_meaning(const std::vector<Release>& releases) {
    bool has50 = std::count(releases.begin(), releases.end(), Release::release50) > 0;
    bool has6 = std::count(releases.begin(), releases.end(), Release::release6) > 0;
    if (!has6) {
        return "A conversion by migr5-1 was cut short or has not finished: run migr5-1 again in "
               "this directory to finish it.";
    }
    if (!has50) {
        return "A conversion by migr6-0 was cut short or has not finished: run migr6-0 again in "
               "this directory to finish it.";
    }
    return "Files of release 5.0 and of release 6 are here together, which no upgrade leaves: "
           "keep a copy of the directory before running any converter in it.";
}

}  // namespace

SetRelease release_of(const DataSet& set) {
    SetRelease verdict;
    std::vector<Release> releases;
    for (Release release : all_releases) {
        std::vector<std::string> names;
        for (const FoundFile& file : set.files) {
            // A file shared by several releases is listed under each of them, even under one that
            // no file tells; the lists not wanted are removed further down.
            if (file.layout->belongs_to(release)) names.emplace_back(file.name());
        }
        bool told = std::any_of(set.files.begin(), set.files.end(), [&](const FoundFile& file) {
            return tells_release(*file.layout, release);
        });
        if (told) releases.push_back(release);
        verdict.files_by_release.emplace_back(release, names);
    }
    // A file that no set of the one release told has makes the set mixed too
    // (a STAT.DAT beside STATUS.DAT).
    if (releases.size() == 1) {
        // The release told stays at releases[0] while others are appended, so every file is held
        // against the same one. Sorting has to wait until after this loop.
        for (const FoundFile& file : set.files) {
            if (!file.layout->is_data_file() || file.layout->belongs_to(releases[0])) continue;
            for (Release release : all_releases) {
                if (release != releases[0] && file.layout->belongs_to(release)) {
                    releases.push_back(release);
                    break;
                }
            }
        }
    }
    std::sort(releases.begin(), releases.end());
    // Two stray files of one release add it twice, and unique removes only equal neighbours, hence
    // the sort before it.
    releases.erase(std::unique(releases.begin(), releases.end()), releases.end());
    if (releases.empty()) {
        verdict.name = "none";
        std::vector<std::string> names;
        for (const FoundFile& file : set.files) {
            // No release was told, so any data files found here are ones that do not belong to a
            // single release.
            if (file.layout->is_data_file()) names.emplace_back(file.name());
        }
        verdict.meaning = names.empty()
                              ? "There are no LURA data files here."
                              : "Only " + joined(names) +
                                    " of a data set are here: no item file and no publisher "
                                    "detail file of any release.";
        verdict.files_by_release.clear();
        return verdict;
    }
    if (releases.size() > 1) {
        verdict.name = "mixed";
        // Only the releases of the mix keep their lists: when 5.0 and 5.1 are mixed, the list of 6
        // goes, though shared files may have been put in it.
        std::erase_if(verdict.files_by_release, [&](const auto& entry) {
            return std::find(releases.begin(), releases.end(), entry.first) == releases.end();
        });
        verdict.meaning = mixed_meaning(releases);
        return verdict;
    }
    verdict.name = std::string(release_name(releases[0]));
    verdict.files_by_release.clear();
    // Asked only when a single release is left, as a mixed set has no one list of files to be
    // measured against.
    verdict.missing = missing_files(set, releases[0]);
    if (!verdict.missing.empty()) {
        verdict.meaning = "The set is not complete: " + joined(verdict.missing) +
                          (verdict.missing.size() == 1 ? " is" : " are") + " missing.";
    }
    return verdict;
}

}  // namespace lura
