/*
 * Writes and reads the JSON record of a backup, names the backup's directory and computes the
 * checksums that the record holds. Every file list read from a record passes one check of its
 * names, and JSON that cannot be parsed or lacks a needed key is reported as a BackupRecordError.
 * A checksum shows its kind by its prefix, so bytes can later be hashed the way an existing record
 * did it.
 */
#include "formats/backup_record.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace lura {

namespace {

using nlohmann::json;

bool is_dos_name_character(char c) {
    return std::isupper(static_cast<unsigned char>(c)) ||
           std::isdigit(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '$';
}

// NAME.EXT in capitals, 1 to 8 and 1 to 3 characters.
bool is_plain_dos_name(const std::string& name) {
    size_t dot = name.find('.');
    if (dot == std::string::npos || dot == 0 || dot > 8) return false;
    size_t extension = name.size() - dot - 1;
    if (extension == 0 || extension > 3) return false;
    for (size_t i = 0; i < name.size(); ++i) {
        // Only the first dot is exempt. "A.B.C" passes the length tests with "B.C" as its
        // extension, but its second dot fails here, as a slash would.
        if (i != dot && !is_dos_name_character(name[i])) return false;
    }
    return true;
}

// The same name in another case: never a path, never "." or "..".
bool spells(const std::string& linux_name, const std::string& dos_name) {
    if (linux_name.size() != dos_name.size()) return false;
    for (size_t i = 0; i < linux_name.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(linux_name[i])) != dos_name[i]) return false;
    }
    return true;
}

json files_json(const BackedUpFiles& files) {
    // An explicit object, so that an empty list is written as {} and not as null.
    json entries = json::object();
    for (const auto& [dos_name, file] : files) {
        entries[dos_name] = {{"name", file.name}, {"size", file.size}, {"checksum", file.checksum}};
    }
    return entries;
}

BackedUpFiles files_of(const json& entries) {
    BackedUpFiles files;
    for (const auto& [dos_name, entry] : entries.items()) {
        // A missing key or a wrong type throws a json::exception, which decode_backup_record turns
        // into its own error.
        BackedUpFile file{entry.at("name").get<std::string>(), entry.at("size").get<uint64_t>(),
                          entry.at("checksum").get<std::string>()};
        // The DOS name is checked first because spells only compares with it: a slash in both
        // names would match. Together the tests admit "Stat.dat" for STAT.DAT and no path.
        if (!is_plain_dos_name(dos_name) || !spells(file.name, dos_name)) {
            throw BackupRecordError("it names \"" + file.name + "\" for " + dos_name +
                                    ", which is no file of a backup");
        }
        files[dos_name] = file;
    }
    return files;
}

}  // namespace

std::string backup_directory_name(const std::string& data_directory, const std::string& release,
                                  std::time_t now) {
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    // The backup becomes a sibling of the data directory: /srv/data with release 2 gives
    // /srv/data.release-2-backup- and the stamp. The path must not end in a slash, which would
    // leave filename() empty. The stamp counts whole seconds, so two calls within one second give
    // the same name.
    std::filesystem::path directory(data_directory);
    return (directory.parent_path() /
            (directory.filename().string() + ".release-" + release + "-backup-" + stamp))
        .string();
}

namespace {

constexpr char xxh3_prefix[] = "xxh3:";

// FNV-1a, 64 bits: enough to tell a changed file from the one recorded.
constexpr uint64_t fnv_offset_basis = 14695981039346656037ull;
constexpr uint64_t fnv_prime = 1099511628211ull;

uint64_t fnv1a(const Text& bytes) {
    uint64_t hash = fnv_offset_basis;
    // The loop variable is unsigned so that bytes from 128 up are not sign-extended into the upper
    // bits. The product wraps modulo 2^64, as the hash requires.
    for (unsigned char c : bytes) hash = (hash ^ c) * fnv_prime;
    return hash;
}

std::string hex_checksum(uint64_t hash) {
    // Sixteen digits and the closing NUL. The padding keeps leading zeros, so equal hashes always
    // give equal texts.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

}  // namespace

// A checksum without the prefix counts as FNV-1a, whatever else it holds.
ChecksumKind checksum_kind(std::string_view recorded) {
    return recorded.starts_with(xxh3_prefix) ? ChecksumKind::xxh3 : ChecksumKind::fnv1a;
}

std::string checksum(const Text& bytes) { return checksum(bytes, ChecksumKind::xxh3); }

std::string checksum(const Text& bytes, ChecksumKind kind) {
    if (kind == ChecksumKind::fnv1a) return hex_checksum(fnv1a(bytes));
    return xxh3_prefix + hex_checksum(XXH3_64bits(bytes.data(), bytes.size()));
}

// Compare a recorded checksum with this result and not with that of checksum(bytes), which would
// differ from an FNV-1a one even for unchanged bytes.
std::string checksum_like(std::string_view recorded, const Text& bytes) {
    return checksum(bytes, checksum_kind(recorded));
}

// The first file's checksum speaks for the whole record, so a record must not mix kinds. One
// without files gets the kind that new checksums have.
ChecksumKind checksum_kind(const BackupRecord& record) {
    if (record.files.empty()) return ChecksumKind::xxh3;
    return checksum_kind(record.files.begin()->second.checksum);
}

BackedUpFile backed_up_file(const std::string& linux_name, const Text& bytes) {
    return {linux_name, bytes.size(), checksum(bytes)};
}

std::string encode_backup_record(const BackupRecord& record) {
    json document = {{"data_directory", record.data_directory},
                     {"release", record.release},
                     {"made_by", record.made_by},
                     {"files", files_json(record.files)}};
    // The key is left out when there is no result, which reading keeps apart from a result with no
    // files.
    if (record.result) document["result"] = files_json(*record.result);
    try {
        // The library checks for UTF-8 when it writes the text, not when the document is built, so
        // the error appears here.
        return document.dump(2) + "\n";
    } catch (const json::type_error&) {
        throw BackupRecordError("the name of the data directory " + record.data_directory +
                                " is not UTF-8, which the backup's record cannot hold; rename "
                                "the directory to a name in UTF-8");
    }
}

BackupRecord decode_backup_record(const std::string& text) {
    try {
        json document = json::parse(text);
        BackupRecord record;
        record.data_directory = document.at("data_directory").get<std::string>();
        record.release = document.at("release").get<std::string>();
        // A record without this key counts as made by an upgrade.
        record.made_by = document.value("made_by", std::string(made_by_upgrade));
        record.files = files_of(document.at("files"));
        if (document.contains("result")) {
            record.result = files_of(document.at("result"));
        } else if (document.contains("upgraded")) {
            // An older record: the checksums of the files its upgrade left,
            // the converted ones under their DOS names.
            BackedUpFiles result;
            for (const auto& [dos_name, sum] : document.at("upgraded").items()) {
                auto kept = record.files.find(dos_name);
                std::string name = kept == record.files.end() ? dos_name : kept->second.name;
                // These entries hold no size, so 0 here does not mean an empty file. The name is
                // the one in the backup's list, or the DOS name for a file that is not in it.
                result[dos_name] = {name, 0, sum.get<std::string>()};
            }
            // Called for its check alone: the trip through JSON puts these names to the same test
            // as the other lists, and a bad one throws before the result is stored.
            files_of(files_json(result));
            record.result = result;
        }
        return record;
    } catch (const json::exception&) {
        throw BackupRecordError("it is damaged");
    }
}

}  // namespace lura
