// DOS-style file names on the mapped drives, and the file-system services:
// probe, delete, rename, make and change directory.
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "console/files/directory_listings.h"
#include "console/files/drives.h"
#include "console/files/os.h"
#include "console/text/runtime_error.h"
#include "console/text/text.h"

namespace lura {

// What a failing system call was doing, for the run-time error it maps to.
enum class FileOperation {
    open,
    create,
    read,
    write,
    sync,
    probe,
    delete_file,
    rename,
    make_directory,
    change_directory,
    list_directory,
};

ErrorCode error_for_errno(int err, FileOperation operation);
// "writing", "deleting", ...: the operation as the report of a failed run
// names it.
const char* operation_text(FileOperation operation);
// The run-time error of a failed system call, carrying the call's errno, the
// operation and the file.
[[noreturn]] void raise_os_error(int err, FileOperation operation,
                                 const std::string& linux_path = {},
                                 const std::string& dos_name = {});

// A file name resolved on its drive: the directory that holds it, found
// component by component without regard to case, and its last component.
struct ResolvedName {
    char drive = 'C';
    std::vector<std::string> directory;  // Linux names below the drive's root
    std::string directory_path;          // that directory as a Linux path
    std::string name;     // the existing entry's Linux name, else the upper-case DOS name
    bool exists = false;  // an entry of that name is there (file or directory)
    bool is_directory = false;
    std::string path() const { return name.empty() ? directory_path : directory_path + "/" + name; }
    // The name as DOS writes it, from the drive: "C:\LURA\NAME.DAT".
    std::string dos_path() const;
    // Both, as the report prints them: "C:\LURA\NAME.DAT
    // (/home/writer/lura/NAME.DAT)", each quoted where it must be.
    std::string shown() const;
};

[[noreturn]] void raise_os_error(int err, FileOperation operation, const ResolvedName& file);

// Whether DOS names may not hold the character (a control byte, "+", ...).
bool is_forbidden_in_names(char c);

// The DOS form of one name component: upper case, base cut to 8, extension
// to 3, trailing spaces dropped. Empty for a component that is no name.
std::string dos_component(const std::string& component);

class RecordFiles;

class FileServices {
  public:
    FileServices(Os& os, Drives& drives)
        : listed_os_(os, listings_),
          unsettled_os_(listed_os_),
          os_(listed_os_, first_),
          drives_(drives) {}
    // The owner's step may reach what ends before the file services (a
    // System's record files): the calls of the listings' end go without it.
    ~FileServices() { first_ = nullptr; }

    // Raises "Bad file name", "Device unavailable" or "Path not found".
    ResolvedName resolve(const Text& name, bool wildcards_allowed = false);
    // The same, its error naming the operation and the name as given.
    ResolvedName resolve(const Text& name, FileOperation operation, bool wildcards_allowed = false);

    // Where a new file of that name is made: its DOS spelling in its
    // directory, whatever entries of that DOS name are there.
    ResolvedName resolve_new(const Text& name);
    // Every entry of the file's directory whose DOS name is the file's, of
    // whatever type (a link to nothing too), by Linux name.
    std::vector<std::string> entries_named(const ResolvedName& file);
    // Ends a run whose new file cannot be made because the entry is there:
    // a create that fails, naming the entry, and where it points if it is a
    // link.
    [[noreturn]] void raise_in_the_way(const ResolvedName& file, const std::string& linux_name);
    // The Linux path, and where it leads if it is a link, each quoted as the
    // report quotes paths: "/d/PUB.DAT, a link to /home/writer/PUB.DAT".
    std::string linux_path_written(const std::string& path);

    bool probe_file(const Text& name);
    void delete_files(const Text& name);
    void rename_file(const Text& old_name, const Text& new_name);
    void make_directory(const Text& path);
    void change_directory(const Text& path);
    // Makes the directory entries of the named file's directory durable
    // (a rename or delete survives a power cut only after this).
    void sync_directory_of(const Text& name);

    // The normal files of a directory given as a DOS path ("A:" for the
    // current directory of drive A), matching a pattern with * and ?; of two
    // spellings of one DOS name, the one a lookup of that name finds.
    std::vector<ResolvedName> matching_files(const Text& pattern);

    // What the run changed on the disk, one line each in the order done:
    // "created C:\LURA\NAME.DAT (/home/writer/lura/NAME.DAT)".
    const std::vector<std::string>& changes() const { return changes_; }
    void note_created(const ResolvedName& file);
    // A file written into: noted once, and not after its creation.
    void note_changed(const ResolvedName& file);
    void note_copied(const ResolvedName& from, const ResolvedName& to, bool replaced);
    // A line of the program's own: a backup it made, say.
    void note(const std::string& line);
    // Why the last probe that found no file found none: the cause of a run
    // that ends because a file is missing.
    const std::optional<RuntimeError>& last_absence() const { return last_absence_; }

    // The seam for every system call of the file services and their users:
    // each call comes after the step given to before_each_service.
    Os& os() { return os_; }
    Drives& drives() { return drives_; }

    // Lookups may answer from a directory listing made since the last
    // forget_listings (DirectoryListings::hold_listings): for an owner that
    // calls it whenever anything outside the file services happens.
    void hold_listings() { listings_.hold_listings(); }
    void forget_listings() { listings_.forget_held_listing(); }

    // Runs at the start of every service above but resolve, and before
    // every system call made through os(): for the owner of the run (System),
    // whose record files' gathered writes go first.
    void before_each_service(std::function<void()> first) { first_ = std::move(first); }

  private:
    // Passes each call on after the owner's first step.
    class SettlingOs : public ForwardingOs {
      public:
        SettlingOs(Os& next, const std::function<void()>& first)
            : ForwardingOs(next), first_(first) {}

      private:
        void before_each_call() override {
            if (first_) first_();
        }
        const std::function<void()>& first_;
    };

    // The record files make the gathered writes and send them when they
    // must; their own calls do not wait for them.
    friend class RecordFiles;
    Os& unsettled_os() { return unsettled_os_; }

    void begin_service() {
        if (first_) first_();
    }
    // Whether the last part of a name is looked up on the disk or only read.
    enum class LastPart { looked_up, read_only };
    ResolvedName resolve(const Text& name, bool wildcards_allowed, LastPart last_part);
    ResolvedName resolve(const Text& name, FileOperation operation, bool wildcards_allowed,
                         LastPart last_part);
    std::string directory_path(char drive, const std::vector<std::string>& components) const;
    // The entry of a directory that stands for a DOS name, if any.
    std::optional<DirEntry> find_entry(const std::string& directory, const std::string& wanted);
    std::optional<DirEntry> file_or_directory(const std::string& directory,
                                              const std::string& name);
    // With one_per_dos_name, of the spellings of one DOS name only the one
    // that a lookup of it finds.
    std::vector<ResolvedName> files_matching(const ResolvedName& where, bool one_per_dos_name);
    void forget_written(const ResolvedName& file);

    std::function<void()> first_;
    // Beneath both seams: the listings are told of every entry made or
    // removed, whoever makes it.
    ListedOs listed_os_;
    Os& unsettled_os_;
    SettlingOs os_;
    Drives& drives_;
    DirectoryListings listings_{os_};
    std::vector<std::string> spellings_;
    std::vector<std::string> changes_;
    std::set<std::string> written_;  // Linux paths created or changed
    std::optional<RuntimeError> last_absence_;
};

}  // namespace lura
