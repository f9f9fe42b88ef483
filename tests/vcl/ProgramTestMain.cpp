// GoogleTest main for tests of the program's own forms on the real platform object, with the program's
// resources, the recording media devices and the memory desktop.

#include "resources.h"

#include "mci/devices/MciDevices.h"
#include "mci/RecordingDevices.h"
#include "user32/MemoryDesktops.h"
#include "vcl/TPlatform.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
#ifdef LOOPWALL_SCALE_FACTOR
    // Qt reads it once, when the application object is made.
    setenv("QT_SCALE_FACTOR", LOOPWALL_SCALE_FACTOR, 1);
#endif
    std::optional<vcl::TPlatform> platform;
    if (!GTEST_FLAG_GET(list_tests)) {
        platform.emplace(argc, argv);
        RegisterProgramResources();
        mci::UseRecordingDevices();
        user32::UseMemoryDesktop();
    }
    return RUN_ALL_TESTS();
}
