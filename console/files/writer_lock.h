// One writer at a time in a data directory. Every program that writes a data
// directory holds an advisory lock (flock) on a file in it for its whole
// run: "lura-writer.lock", a name that is no DOS name (its base is longer
// than 8), so that no program takes it for a file of the set. It holds the
// holder's program name and process id, one line, for the message of a
// second writer and for the readers, which take no lock but say that a
// writer is at work.
//
// The holder deletes the file before it lets the lock go, and whoever takes
// the lock checks that the file it locked is still the one under the name
// (else it locked a file just deleted, and tries again): so the directory is
// left as the run found it, and two holders can never be.
#pragma once

#include <string>

#include "console/files/os.h"

namespace lura {

class WriterLock {
  public:
    static constexpr const char* file_name = "lura-writer.lock";

    explicit WriterLock(Os& os) : os_(os) {}
    ~WriterLock() { release(); }
    WriterLock(const WriterLock&) = delete;
    WriterLock& operator=(const WriterLock&) = delete;

    enum class Outcome { taken, held, failed };
    // Takes the lock of the directory for the program. held: another
    // program holds it, `holder` says which ("migr5-1 (process 1234)");
    // failed: the lock file cannot be made or locked, `holder` says why.
    Outcome take(const std::string& directory, const std::string& program, std::string& holder);
    void release();

  private:
    Os& os_;
    int fd_ = -1;
    std::string path_;
};

// The program that holds the directory's lock, as "migr5-1 (process 1234)";
// empty when no writer holds it. Takes no lock that a writer could meet.
std::string writer_at_work(Os& os, const std::string& directory);

}  // namespace lura
