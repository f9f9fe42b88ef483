// The crop that draws only the part of the picture on the output, measured on a real libmpv handle:
// the same whether mpv shows the picture or plays the file's sound alone with its picture track off.

#include "mci/wayland/VisibleCrop.h"

#include "TestSupport.h"

#include <mpv/client.h>

#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <cstdint>
#include <functional>

namespace {

using mci::RECT;
using mci::VisibleCrop;

// Handles mpv's events until done() holds or 5 s have passed.
bool Await(mpv_handle* mpv, const std::function<bool()>& done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        mpv_wait_event(mpv, 0.05);
    }
    return true;
}

bool HasPicture(mpv_handle* mpv)
{
    std::int64_t h = 0;
    return mpv_get_property(mpv, "video-out-params/h", MPV_FORMAT_INT64, &h) >= 0;
}

struct CropCase {
    const char* name;
    RECT rect;    // the picture, from the output's origin
    RECT visible; // the part of the output it covers
};

TEST(VisibleCrop, IsTheSameWhileTheSoundPlaysAloneAsWithThePictureShown)
{
    testsupport::TempDir dir;
    const auto clip = dir / "wide.mp4";
    testsupport::MakeClip(clip, {.colour = "red", .width = 320, .height = 180, .seconds = 2.0, .audio = true});
    std::setlocale(LC_NUMERIC, "C");
    mpv_handle* mpv = mpv_create();
    ASSERT_TRUE(mpv);
    for (const auto& [name, value] : {std::pair{"config", "no"}, {"vo", "null"}, {"ao", "null"}, {"pause", "yes"}})
        mpv_set_option_string(mpv, name, value);
    ASSERT_GE(mpv_initialize(mpv), 0);
    const char* load[] = {"loadfile", clip.c_str(), nullptr};
    ASSERT_GE(mpv_command(mpv, load), 0);
    ASSERT_TRUE(Await(mpv, [&] { return HasPicture(mpv); })) << "no picture";

    // A 16:9 picture on outputs of other shapes: cut at the sides, at top and bottom, or not at all.
    const CropCase cases[] = {
        {"cut at the sides", {-107, 0, 2134, 1200}, {0, 0, 1920, 1200}},
        {"cut at the top and bottom", {0, -20, 1024, 768}, {0, 0, 1024, 748}},
        {"whole", {0, 0, 1024, 576}, {0, 0, 1024, 576}},
    };
    std::vector<VisibleCrop> shown;
    for (const CropCase& c : cases)
        shown.push_back(VisibleCrop::For(mpv, c.rect, c.visible));
    EXPECT_TRUE(shown[0].on && shown[1].on) << "nothing to compare with";

    const char* no = "no";
    ASSERT_GE(mpv_set_property(mpv, "vid", MPV_FORMAT_STRING, &no), 0);
    ASSERT_TRUE(Await(mpv, [&] { return !HasPicture(mpv); })) << "the picture track stayed on";
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(VisibleCrop::For(mpv, cases[i].rect, cases[i].visible), shown[i]) << cases[i].name;
    mpv_terminate_destroy(mpv);
}

} // namespace
