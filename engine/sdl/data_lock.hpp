// One game per data folder: an exclusive lock on the file "zenbloc.lock" in the folder,
// held for the life of the process (the system drops it when the process ends, however
// it ends). A second game on the same folder finds it taken and must change nothing.
#pragma once

#include <filesystem>
#include <string>

namespace eng {

class DataFolderLock {
public:
    static constexpr const char* kFileName = "zenbloc.lock";
    enum class State { Held, Taken, Unavailable };

    /// Tries the lock without waiting, creating the folder and the lock file when missing.
    explicit DataFolderLock(const std::filesystem::path& dir);
    ~DataFolderLock();
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;

    /// Held: this process has the folder. Taken: another process holds it. Unavailable:
    /// no lock could be made (the folder cannot be written); problem() says why.
    State state() const { return state_; }
    const std::string& problem() const { return problem_; }

private:
    int fd_ = -1;
    State state_ = State::Unavailable;
    std::string problem_;
};

}  // namespace eng
