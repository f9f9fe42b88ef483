// GoogleTest main on the real platform object: a Qt application, the application and screen objects.

#include "vcl/TPlatform.h"

#include <gtest/gtest.h>

#include <optional>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests (as the build does) needs no display.
    std::optional<vcl::TPlatform> platform;
    if (!GTEST_FLAG_GET(list_tests))
        platform.emplace(argc, argv);
    return RUN_ALL_TESTS();
}
