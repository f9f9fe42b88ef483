#pragma once
// The instances that hold the takeover a recovery record describes. Each holder has a file beside
// the record that it keeps locked (flock) for as long as it holds: the lock goes with the process,
// however it ends, so a file whose lock can be taken belongs to a dead holder. Every look at the
// holders and every change of the record runs under one more lock, the folder's desktop.lock.

#include <string>

namespace user32 {

/// This process's view of the holders of one record.
class RecordHolders {
public:
    /// The holders of the record at recordPath (their files go in its folder).
    explicit RecordHolders(std::string recordPath);
    ~RecordHolders();
    RecordHolders(const RecordHolders&) = delete;
    RecordHolders& operator=(const RecordHolders&) = delete;

    /// Holds desktop.lock while alive; creates the folder (mode 0700) when missing. Throws
    /// std::runtime_error when the lock cannot be had.
    class Guard {
    public:
        explicit Guard(const RecordHolders& holders);
        ~Guard();
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;

    private:
        int m_fd = -1;
    };

    /// True when a live process other than this one holds; removes the files of dead holders.
    /// Call under a Guard.
    bool othersHold() const;
    /// Makes this process a holder (no-op when it is one). Call under a Guard. Throws
    /// std::runtime_error when the holder file cannot be made.
    void join();
    /// Ends this process's hold.
    void leave();
    /// True while this process holds.
    bool holding() const { return m_fd >= 0; }

private:
    std::string m_folder;
    std::string m_ownFile;
    int m_fd = -1;
};

} // namespace user32
