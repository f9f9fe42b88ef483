/*
 * Makes scripted devices and keeps the record of commands. The caller of create owns the device;
 * m_open holds bare pointers in order of creation, and each device takes itself out through forget
 * when it is destroyed. A device is listed before it has an id, which is why both lookups pass
 * over id 0.
 */
#include "mci/RecordingDevices.h"

#include "mci/MciRouter.h"
#include "mci/RecordingCommands.h"
#include "mci/RecordingDevice.h"

#include <algorithm>

namespace mci {

RecordingDevices::~RecordingDevices() = default;

void RecordingDevices::script(const std::string& path, const MediaScript& media)
{
    m_scripts[path] = media;
}

void RecordingDevices::setDefault(const MediaScript& media)
{
    m_default = media;
}

std::vector<std::string> RecordingDevices::lines() const
{
    std::vector<std::string> lines;
    for (const auto& record : m_commands)
        lines.push_back(record.Describe());
    return lines;
}

RecordingDevice* RecordingDevices::device(MCIDEVICEID id) const
{
    for (RecordingDevice* device : m_open)
        if (device->id() == id && id != 0)
            return device;
    return nullptr;
}

RecordingDevice* RecordingDevices::latest() const
{
    // Goes from the newest back: with ids 1, 2 and a newer device still at 0, it returns the one
    // with id 2.
    for (auto it = m_open.rbegin(); it != m_open.rend(); ++it)
        if ((*it)->id() != 0)
            return *it;
    return nullptr;
}

std::unique_ptr<MciDevice> RecordingDevices::create(const std::string& element)
{
    // A copy, so later calls of script or setDefault do not change a device already made. A script
    // for the empty element wins over the filename error, but the default script does not.
    MediaScript media = m_default;
    if (const auto it = m_scripts.find(element); it != m_scripts.end())
        media = it->second;
    else if (element.empty())
        media.openResult = MCIERR_FILENAME_REQUIRED;
    auto device = std::make_unique<RecordingDevice>(*this, element, media);
    m_open.push_back(device.get());
    return device;
}

void RecordingDevices::forget(const RecordingDevice* device)
{
    m_open.erase(std::remove(m_open.begin(), m_open.end(), device), m_open.end());
}

RecordingDevices& UseRecordingDevices()
{
    auto devices = std::make_unique<RecordingDevices>();
    // Taken before the move; the router inside the commands owns the devices from then on.
    RecordingDevices& result = *devices;
    UseMciCommands(std::make_unique<RecordingCommands>(result, std::make_unique<MciRouter>(std::move(devices))));
    return result;
}

} // namespace mci
