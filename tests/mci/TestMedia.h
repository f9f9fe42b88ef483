#pragma once
// Media made once per test program with ffmpeg: tiny clips, tones, a text file and a folder.

#include "TestSupport.h"

#include <string>

namespace mcitest {

/// The media folder and the files in it.
class TestMedia {
public:
    /// The media, made on first use.
    static const TestMedia& get();

    /// The full path of a file in the folder.
    std::string operator/(const std::string& name) const { return (m_dir / name).string(); }
    /// The folder.
    const std::filesystem::path& folder() const { return m_dir.path(); }

private:
    TestMedia();
    testsupport::TempDir m_dir;
};

/// A 320 x 240 clip at 30 frames a second, red, whose frame number shows in eight blocks across
/// its top 60 lines (white: a bit set, the lowest at the left); with a tone when sound is set.
/// Heavy: 1280 x 960 with noise on the red, slow enough to decode that a seek lands behind a clock.
void MakeCountingClip(const std::filesystem::path& path, double seconds, bool sound, bool heavy = false,
                      int keyInterval = 0);

} // namespace mcitest
