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

} // namespace mcitest
