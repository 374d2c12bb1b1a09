// The entries of the directories that lookups list, kept by DOS name and kept
// true with the changes the system reports, so that lookups missing their
// exact spelling list a large directory once per run, not once each.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "console/files/os.h"

namespace lura {

// The DOS name a directory entry stands for: only a Linux name that is a DOS
// name already, but for case. Longer names are not cut to one, so that
// POEM.DAT.bak or a long name never stands for POEM.DAT or VERYLONG.DAT.
// Empty for every other name.
std::string entry_dos_name(std::string_view name);

class DirectoryListings {
  public:
    explicit DirectoryListings(Os& os) : os_(os) {}
    ~DirectoryListings();
    DirectoryListings(const DirectoryListings&) = delete;
    DirectoryListings& operator=(const DirectoryListings&) = delete;

    // The Linux names in the directory that stand for the DOS name, of any
    // type, in byte order. -1 with errno when the directory cannot be listed.
    int spellings(const std::string& directory, const std::string& dos_name,
                  std::vector<std::string>& names);

    // From now on the last listing of a directory, or the kept one of a
    // watched directory as it then was, also serves the lookups after it
    // with no look at the disk, until forget_held_listing: for an owner
    // that calls that whenever the user may have acted (the console, the
    // interpreter). The program's own changes keep it true (ListedOs); a
    // name another program makes in that instant is as if made just after
    // the lookup.
    void hold_listings() { holding_ = true; }
    void forget_held_listing() { once_directory_.reset(); }
    // Whether the directory's listing is held, so that a name it lacks is
    // missing without a look at the disk.
    bool holds_listing_of(const std::string& directory) const {
        return once_directory_ && directory == once_path_;
    }

    // What the program itself made or removed at the path. A held listing of
    // its directory takes it in; a change elsewhere ends the held listing,
    // as the path may lead into the held directory another way.
    void note_added(const std::string& path);
    void note_removed(const std::string& path);

    // A directory with more entries of DOS names than this is listed each time.
    static constexpr size_t most_entries_kept = 50'000;
    // A directory of fewer bytes (a few hundred entries) is listed each time:
    // that costs less than the end of a watch, which waits for the kernel
    // for a millisecond or more when the process ends.
    static constexpr off_t smallest_directory_kept = 16 * 1024;

  private:
    using Identity = std::pair<dev_t, ino_t>;
    using Names = std::unordered_multimap<std::string, std::string>;  // DOS name -> Linux name
    struct Listing {
        Identity directory;
        Names names;
    };

    const Names* listing_of(const std::string& directory);
    const Names* listed_once(const std::string& directory,
                             std::optional<Identity> identity = std::nullopt);
    const Names* listed_and_kept(const std::string& directory, const Identity& identity);
    const Names* held(Names& names, const std::string& directory, const Identity& identity);
    int read_listing(const std::string& directory, Names& names);
    void apply_changes();
    void apply(const DirectoryChange& change);
    static void add(Names& names, const std::string& dos_name, const std::string& name);
    static void remove(Names& names, const std::string& dos_name, const std::string& name);
    // The DOS name and the name of an entry at the path in the held
    // listing's directory; none for a name that is no DOS name, or for a
    // path elsewhere, which ends the held listing.
    std::optional<std::pair<std::string, std::string>> held_entry(const std::string& path);

    Os& os_;
    int watcher_ = -1;
    std::map<int, Listing> listings_;  // by watch
    // Directories that are listed each time: not watched, or too large to keep.
    std::set<Identity> listed_each_time_;
    Names once_;  // the listing of a directory that is not kept
    bool holding_ = false;
    // The held listing (once_ or a kept one), the directory it is of, and
    // that directory's path.
    Names* held_ = nullptr;
    std::optional<Identity> once_directory_;
    std::string once_path_;
    std::vector<DirectoryChange> changes_;
    std::vector<std::string> entries_;
};

// The seam of a program's file services: every call passes on, and each
// entry it makes, renames or removes is told to the listings.
class ListedOs : public ForwardingOs {
  public:
    ListedOs(Os& next, DirectoryListings& listings) : ForwardingOs(next), listings_(listings) {}
    int open(const std::string& path, int flags, mode_t mode) override;
    int rename(const std::string& from, const std::string& to) override;
    int unlink(const std::string& path) override;
    int mkdir(const std::string& path, mode_t mode) override;
    int rmdir(const std::string& path) override;

  private:
    DirectoryListings& listings_;
};

}  // namespace lura
