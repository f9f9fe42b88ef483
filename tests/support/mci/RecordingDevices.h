#pragma once
// The devices for tests: every medium is scripted by path, every command is recorded in order
// (RecordingCommands.h).
// They live in a library of their own (loopwall_mci_testing) that only tests link.

#include "mci/CommandRecord.h"
#include "mci/DeviceFactory.h"

#include <map>
#include <string>
#include <vector>

namespace mci {

class RecordingDevice;

/// What a recording device does for one path.
struct MediaScript {
    MCIERROR openResult = MMSYSERR_NOERROR; // what the open answers
    LONG width = 320;                       // natural size; 0 by 0 for a medium without a picture
    LONG height = 240;
    DWORD length = 1000;                    // milliseconds
    std::map<UINT, MCIERROR> refusals = {}; // commands (PLAY, PAUSE, PUT, WINDOW) answered with an error
};

/// Records every command and makes scripted devices. Unscripted paths open as the default script;
/// the empty path, unless scripted, fails with MCIERR_FILENAME_REQUIRED.
class RecordingDevices : public DeviceFactory {
public:
    RecordingDevices() = default;
    ~RecordingDevices() override;
    RecordingDevices(const RecordingDevices&) = delete;
    RecordingDevices& operator=(const RecordingDevices&) = delete;

    /// Scripts what opening path does.
    void script(const std::string& path, const MediaScript& media);
    /// The script of every path that has none of its own.
    void setDefault(const MediaScript& media);

    /// The commands sent so far, in order.
    const std::vector<CommandRecord>& commands() const { return m_commands; }
    /// The same, one CommandRecord::Describe() line each.
    std::vector<std::string> lines() const;
    /// Forgets the commands recorded so far.
    void clear() { m_commands.clear(); }

    /// The open device with this id, or null.
    RecordingDevice* device(MCIDEVICEID id) const;
    /// The device opened last, while it is open; null otherwise.
    RecordingDevice* latest() const;

    std::unique_ptr<MciDevice> create(const std::string& element) override;
    /// Records a command as it was sent and answered.
    void record(const CommandRecord& record) { m_commands.push_back(record); }

private:
    friend class RecordingDevice;
    void forget(const RecordingDevice* device);

    std::map<std::string, MediaScript> m_scripts;
    MediaScript m_default;
    std::vector<CommandRecord> m_commands;
    std::vector<RecordingDevice*> m_open;
};

/// Fresh recording devices (every open device is closed, ids start at 1); stays in use until the next call.
RecordingDevices& UseRecordingDevices();

} // namespace mci
