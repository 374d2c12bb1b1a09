#include "console/files/directory_listings.h"

#include <fcntl.h>

#include <algorithm>

namespace lura {

namespace {

bool ends_in_space(std::string_view part) { return part.back() == ' '; }

// A base of 1 to 8 characters, then at most one dot and an extension of 1 to
// 3, neither ending in a space; no hidden name.
bool is_dos_spelling(std::string_view name) {
    if (name.empty() || name[0] == '.') return false;
    size_t dot = name.find('.');
    std::string_view base = name.substr(0, dot);
    if (base.size() > 8 || ends_in_space(base)) return false;
    if (dot == std::string_view::npos) return true;
    std::string_view extension = name.substr(dot + 1);
    return !extension.empty() && extension.size() <= 3 && !ends_in_space(extension) &&
           extension.find('.') == std::string_view::npos;
}

}  // namespace

std::string entry_dos_name(std::string_view name) {
    if (!is_dos_spelling(name)) return {};
    std::string dos_name(name);
    for (char& c : dos_name) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return dos_name;
}

DirectoryListings::~DirectoryListings() {
    if (watcher_ >= 0) os_.close_directory_watcher(watcher_);
}

int DirectoryListings::spellings(const std::string& directory, const std::string& dos_name,
                                 std::vector<std::string>& names) {
    names.clear();
    const Names* listing = listing_of(directory);
    if (!listing) return -1;
    auto [first, last] = listing->equal_range(dos_name);
    for (auto found = first; found != last; ++found) names.push_back(found->second);
    std::sort(names.begin(), names.end());
    return 0;
}

// A kept listing serves only the directory it was made of: the path may have
// come to name another one (an ancestor renamed, the directory replaced).
const DirectoryListings::Names* DirectoryListings::listing_of(const std::string& directory) {
    // While a listing is held nothing but another program changes what its
    // path names, as it may change the entries themselves.
    if (once_directory_ && directory == once_path_) return held_;
    // A kept listing is held as it was: the changes that came since may
    // end or replace it.
    if (held_ != &once_) once_directory_.reset();
    apply_changes();
    FileStatus status;
    // Where the directory cannot be stat'ed, its listing says why.
    if (os_.stat(directory, status) != 0 || !status.is_directory) return listed_once(directory);
    Identity identity{status.device, status.inode};
    for (auto& [watch, listing] : listings_) {
        if (listing.directory == identity) return held(listing.names, directory, identity);
    }
    if (status.size < smallest_directory_kept || listed_each_time_.count(identity)) {
        return listed_once(directory, identity);
    }
    return listed_and_kept(directory, identity);
}

const DirectoryListings::Names* DirectoryListings::listed_once(const std::string& directory,
                                                               std::optional<Identity> identity) {
    if (holding_ && identity && once_directory_ == identity) return held_;
    once_directory_.reset();
    if (read_listing(directory, once_) != 0) return nullptr;
    if (!identity) return &once_;
    return held(once_, directory, *identity);
}

const DirectoryListings::Names* DirectoryListings::held(Names& names, const std::string& directory,
                                                        const Identity& identity) {
    if (holding_) {
        held_ = &names;
        once_directory_ = identity;
        once_path_ = directory;
    }
    return &names;
}

// The watch goes on before the listing is read, so that every change made
// while or after it is read arrives as a change.
const DirectoryListings::Names* DirectoryListings::listed_and_kept(const std::string& directory,
                                                                   const Identity& identity) {
    once_directory_.reset();
    if (watcher_ < 0) watcher_ = os_.open_directory_watcher();
    FileStatus watched;
    int watch = watcher_ < 0 ? -1 : os_.watch_directory(watcher_, directory, watched);
    if (watch < 0) {
        listed_each_time_.insert(identity);
        return listed_once(directory);
    }
    if (read_listing(directory, once_) != 0) return nullptr;
    // The path named another directory when it was watched.
    if (Identity{watched.device, watched.inode} != identity) return &once_;
    if (once_.size() > most_entries_kept) {
        listed_each_time_.insert(identity);
        return &once_;
    }
    Listing& listing = listings_[watch];
    listing.directory = identity;
    listing.names = std::move(once_);
    once_.clear();
    return held(listing.names, directory, identity);
}

int DirectoryListings::read_listing(const std::string& directory, Names& names) {
    names.clear();
    if (os_.list_names(directory, entries_) != 0) return -1;
    names.reserve(entries_.size());
    for (std::string& name : entries_) {
        std::string dos_name = entry_dos_name(name);
        if (!dos_name.empty()) names.emplace(std::move(dos_name), std::move(name));
    }
    return 0;
}

void DirectoryListings::apply_changes() {
    if (watcher_ < 0) return;
    if (os_.read_directory_changes(watcher_, changes_) != 0) {
        // The changes not read may be lost with the watcher; a new one starts
        // from new listings.
        os_.close_directory_watcher(watcher_);
        watcher_ = -1;
        listings_.clear();
        return;
    }
    for (const DirectoryChange& change : changes_) apply(change);
}

void DirectoryListings::apply(const DirectoryChange& change) {
    if (change.kind == DirectoryChange::Kind::lost) {
        if (change.watch == -1) {
            listings_.clear();
        } else {
            listings_.erase(change.watch);
        }
        return;
    }
    auto found = listings_.find(change.watch);
    if (found == listings_.end()) return;
    Listing& listing = found->second;
    std::string dos_name = entry_dos_name(change.name);
    if (dos_name.empty()) return;
    if (change.kind == DirectoryChange::Kind::removed) {
        remove(listing.names, dos_name, change.name);
        return;
    }
    add(listing.names, dos_name, change.name);
    if (listing.names.size() > most_entries_kept) {
        listed_each_time_.insert(listing.directory);
        listings_.erase(found);
    }
}

namespace {

template <class Names>
auto find_name(Names& names, const std::string& dos_name, const std::string& name) {
    auto [first, last] = names.equal_range(dos_name);
    auto found = std::find_if(first, last, [&](const auto& entry) { return entry.second == name; });
    return found == last ? names.end() : found;
}

}  // namespace

void DirectoryListings::add(Names& names, const std::string& dos_name, const std::string& name) {
    // A name made while the listing was read may be in it already.
    if (find_name(names, dos_name, name) == names.end()) names.emplace(dos_name, name);
}

void DirectoryListings::remove(Names& names, const std::string& dos_name, const std::string& name) {
    auto found = find_name(names, dos_name, name);
    if (found != names.end()) names.erase(found);
}

namespace {

// The directory of a path and the entry's name in it.
std::pair<std::string_view, std::string_view> split_path(std::string_view path) {
    size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return {{}, path};
    return {path.substr(0, slash), path.substr(slash + 1)};
}

}  // namespace

std::optional<std::pair<std::string, std::string>> DirectoryListings::held_entry(
    const std::string& path) {
    if (!once_directory_) return std::nullopt;
    auto [directory, name] = split_path(path);
    // The path may lead into the held directory another way.
    if (directory != once_path_) {
        once_directory_.reset();
        return std::nullopt;
    }
    std::string dos_name = entry_dos_name(name);
    if (dos_name.empty()) return std::nullopt;
    return std::pair{std::move(dos_name), std::string(name)};
}

void DirectoryListings::note_added(const std::string& path) {
    if (auto entry = held_entry(path)) add(*held_, entry->first, entry->second);
}

void DirectoryListings::note_removed(const std::string& path) {
    if (auto entry = held_entry(path)) remove(*held_, entry->first, entry->second);
}

int ListedOs::open(const std::string& path, int flags, mode_t mode) {
    int fd = ForwardingOs::open(path, flags, mode);
    if (fd >= 0 && (flags & O_CREAT)) listings_.note_added(path);
    return fd;
}

int ListedOs::rename(const std::string& from, const std::string& to) {
    int result = ForwardingOs::rename(from, to);
    if (result == 0) {
        listings_.note_removed(from);
        listings_.note_added(to);
    }
    return result;
}

int ListedOs::unlink(const std::string& path) {
    int result = ForwardingOs::unlink(path);
    if (result == 0) listings_.note_removed(path);
    return result;
}

int ListedOs::mkdir(const std::string& path, mode_t mode) {
    int result = ForwardingOs::mkdir(path, mode);
    if (result == 0) listings_.note_added(path);
    return result;
}

int ListedOs::rmdir(const std::string& path) {
    int result = ForwardingOs::rmdir(path);
    if (result == 0) listings_.note_removed(path);
    return result;
}

}  // namespace lura
