// GoogleTest main on the real platform object: a Qt application, the application and screen objects.

#include "TestSupport.h"
#include "vcl/TPlatform.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // The file dialog remembers its folder under XDG_STATE_HOME: the tests keep it in the build's
    // folder, or the shard's, never in the user's.
    setenv("XDG_STATE_HOME", testsupport::StateFolder(LOOPWALL_TEST_STATE), 1);
    // Listing the tests (as the build does) needs no display.
    std::optional<vcl::TPlatform> platform;
    if (!GTEST_FLAG_GET(list_tests))
        platform.emplace(argc, argv);
    return RUN_ALL_TESTS();
}
