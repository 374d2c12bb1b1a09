#include "lura-data/backup.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "console/text/quoting.h"
#include "console/text/runtime_error.h"
#include "lura-data/whole_files.h"

namespace lura {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr char manifest_name[] = "lura-backup.json";

std::string manifest_path(const std::string& backup) { return backup + "/" + manifest_name; }

bool is_inside(const std::string& path, const std::string& directory) {
    fs::path relative = fs::path(path).lexically_relative(directory);
    return !relative.empty() && *relative.begin() != "..";
}

// The manifest is replaced whole: a new one is made durable under another
// name and then renamed over the old.
void write_manifest(Os& os, const std::string& backup, const json& manifest) {
    std::string draft = manifest_path(backup) + ".new";
    if (os.unlink(draft) != 0 && errno != ENOENT) {
        raise_os_error(errno, FileOperation::delete_file);
    }
    write_new_file(os, draft, manifest.dump(2) + "\n");
    if (os.rename(draft, manifest_path(backup)) != 0) raise_os_error(errno, FileOperation::rename);
    sync_directory(os, backup);
}

json read_manifest(Os& os, const std::string& backup) {
    try {
        return json::parse(read_whole_file(os, manifest_path(backup)));
    } catch (const RuntimeError& error) {
        throw BackupError(quoted_path(backup) + " is no backup of lura-data upgrade: " +
                          manifest_name + ": " + error.what());
    } catch (const json::exception&) {
        throw BackupError(quoted_path(manifest_path(backup)) + " cannot be read: it is damaged");
    }
}

// A backup that failed is of no use and may fill the disk: this run made
// the directory, so it removes what it wrote there, as far as it can.
void remove_partial_backup(Os& os, const std::string& backup,
                           const std::map<std::string, std::string>& names) {
    for (const auto& [dos_name, linux_name] : names) os.unlink(backup + "/" + linux_name);
    os.unlink(manifest_path(backup));
    os.unlink(manifest_path(backup) + ".new");
    os.rmdir(backup);
}

}  // namespace

std::string absolute_path(const std::string& path) {
    std::string normal = fs::absolute(path).lexically_normal().string();
    while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
    return normal;
}

std::string default_backup_path(const std::string& data_directory, const std::string& release,
                                std::time_t now) {
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    fs::path directory = absolute_path(data_directory);
    return (directory.parent_path() /
            (directory.filename().string() + ".release-" + release + "-backup-" + stamp))
        .string();
}

std::string checksum(const Text& bytes) {
    // FNV-1a, 64 bits: enough to tell a changed file from the one recorded.
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : bytes) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

size_t make_backup(DataDirectory& directory, const std::string& path, const std::string& release) {
    Os& os = directory.os;
    std::string backup = absolute_path(path);
    std::string data = absolute_path(directory.path());
    if (backup == data || is_inside(backup, data)) {
        throw BackupError("The backup cannot be inside the data directory " + data +
                          "; choose another place with --backup-dir");
    }
    if (os.mkdir(backup, 0777) != 0) {
        int err = errno;
        if (err == EEXIST) throw BackupError(backup + " exists already; choose a new directory");
        raise_os_error(err, FileOperation::make_directory);
    }
    json files = json::object();
    std::map<std::string, std::string> names = directory.linux_names();
    try {
        for (const auto& [dos_name, linux_name] : names) {
            Text original = read_whole_file(os, data + "/" + linux_name);
            std::string copy = backup + "/" + linux_name;
            write_new_file(os, copy, original);
            if (read_whole_file(os, copy) != original) {
                throw BackupError("The copy " + copy + " differs from its original");
            }
            files[dos_name] = {
                {"name", linux_name}, {"size", original.size()}, {"checksum", checksum(original)}};
        }
        write_manifest(os, backup,
                       {{"data_directory", data}, {"release", release}, {"files", files}});
    } catch (...) {
        remove_partial_backup(os, backup, names);
        throw;
    }
    sync_directory(os, fs::path(backup).parent_path().string());
    return files.size();
}

void record_upgraded_files(Os& os, const std::string& path, const DataFiles& files) {
    json manifest = read_manifest(os, path);
    json upgraded = json::object();
    for (const auto& [dos_name, bytes] : files) upgraded[dos_name] = checksum(bytes);
    manifest["upgraded"] = upgraded;
    write_manifest(os, path, manifest);
}

Backup read_backup(Os& os, const std::string& path) {
    Backup backup;
    backup.path = absolute_path(path);
    json manifest = read_manifest(os, backup.path);
    try {
        backup.data_directory = manifest.at("data_directory").get<std::string>();
        backup.release = manifest.at("release").get<std::string>();
        for (const auto& [dos_name, entry] : manifest.at("files").items()) {
            std::string linux_name = entry.at("name").get<std::string>();
            Text bytes;
            try {
                bytes = read_whole_file(os, backup.path + "/" + linux_name);
            } catch (const RuntimeError& error) {
                throw BackupError("The backup's " + quoted_path(linux_name) +
                                  " cannot be read: " + error.what());
            }
            if (checksum(bytes) != entry.at("checksum").get<std::string>()) {
                throw BackupError("The backup's " + quoted_path(linux_name) +
                                  " is not the file that was backed up: it has changed.");
            }
            backup.linux_names[dos_name] = linux_name;
            backup.files[dos_name] = bytes;
        }
        if (manifest.contains("upgraded")) {
            backup.upgraded = manifest["upgraded"].get<std::map<std::string, std::string>>();
        }
    } catch (const json::exception&) {
        throw BackupError(manifest_path(backup.path) + " cannot be read: it is damaged");
    }
    return backup;
}

}  // namespace lura
