// What a data directory may hold when its backup is put back without a
// question: the files of the backup, of the finished change (an upgrade, or
// the fresh set of LURAI's option E or F), or of a state that change passes
// through, as the conversion rules give them; and any mix of one of those
// with the backup's own files, which a restore cut short leaves. Anything
// else is the writer's work since.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "lura-data/backup.h"

namespace lura {

// Files by Linux name: each one's checksum, or any_bytes for a file that a
// conversion was writing when it was cut short.
using DirectoryState = std::map<std::string, std::string>;
constexpr char any_bytes[] = "*";

class KnownStates {
  public:
    explicit KnownStates(const Backup& backup);

    // The Linux and DOS names of every file of any state.
    const std::set<std::string>& names() const { return names_; }
    const std::set<std::string>& dos_names() const { return dos_names_; }
    const DirectoryState& backup() const { return states_.front(); }
    // The checksum of a file found, of the kind the backup's record holds.
    std::string checksum_of(const Text& bytes) const { return checksum(bytes, kind_); }

    // Whether the files found (of names()) are a known state or a mix of one
    // with the backup's files.
    bool holds(const DirectoryState& found) const;
    // Whether those bytes under that name are those of some state: a file
    // that the change or a restore made, or one of the backup's.
    bool made_by_change(const std::string& name, const std::string& sum) const;
    // The files found that are not as the finished change left them.
    std::vector<std::string> differing_from_result(const DirectoryState& found) const;

  private:
    void add(const DirectoryState& state);

    ChecksumKind kind_;
    std::vector<DirectoryState> states_;  // the backup's first
    std::optional<DirectoryState> result_;
    std::set<std::string> names_;
    std::set<std::string> dos_names_;
};

}  // namespace lura
