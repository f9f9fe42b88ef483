#include "TestMedia.h"

#include <fstream>

namespace mcitest {

const TestMedia& TestMedia::get()
{
    static const TestMedia media;
    return media;
}

TestMedia::TestMedia()
{
    const auto& dir = m_dir.path();
    testsupport::MakeClip(dir / "red.mp4", {.colour = "red", .seconds = 1.0});
    testsupport::MakeClip(dir / "long.mp4", {.colour = "red", .seconds = 2.0});
    testsupport::MakeClip(dir / "green.mp4", {.colour = "0x00ff00", .seconds = 1.0});
    testsupport::MakeClip(dir / "halves.mp4", {.colour = "red", .seconds = 1.0, .right = "blue"});
    testsupport::MakeClip(dir / "sound.mp4", {.colour = "green", .seconds = 1.0, .audio = true});
    testsupport::MakeAudio(dir / "tone.mp3", 1.0);
    testsupport::MakeAudio(dir / "cover.mp3", 1.0, true);
    std::ofstream(dir / "notes.txt") << "not a medium\n";
    std::filesystem::create_directory(dir / "folder.mp4");
    std::filesystem::copy_file(dir / "red.mp4", dir / "folder.mp4" / "inside.mp4");
}

} // namespace mcitest
