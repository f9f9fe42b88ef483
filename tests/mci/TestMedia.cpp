#include "TestMedia.h"

#include <fstream>
#include <stdexcept>
#include <tuple>
#include <utility>
#include <vector>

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
    testsupport::MakeClip(dir / "tall-green.mp4", {.colour = "0x00ff00", .width = 240, .height = 320, .seconds = 1.0});
    testsupport::MakeClip(dir / "halves.mp4", {.colour = "red", .seconds = 1.0, .right = "blue"});
    testsupport::MakeClip(dir / "sound.mp4", {.colour = "green", .seconds = 1.0, .audio = true});
    testsupport::MakeAudio(dir / "tone.mp3", 1.0);
    testsupport::MakeAudio(dir / "cover.mp3", 1.0, true);
    // Pictures shown at another size than they are stored at (320 x 240): turned by a rotation
    // flag, stretched by a sample aspect, and both.
    const auto run = [](std::vector<std::string> argv) {
        argv.insert(argv.begin(), {"ffmpeg", "-loglevel", "error", "-y"});
        if (testsupport::Run(argv) != 0)
            throw std::runtime_error("ffmpeg could not make " + argv.back());
    };
    for (const char* sar : {"2", "1/2"}) {
        const std::string name = std::string("sar") + (sar[1] ? "1-2" : "2") + ".mp4";
        run({"-f", "lavfi", "-i", "color=c=red:s=320x240:r=25:d=1", "-vf", std::string("setsar=") + sar, "-c:v",
             "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", (dir / name).string()});
    }
    for (const auto& [from, rotate] : {std::pair{"red", "90"}, {"red", "180"}, {"red", "270"}, {"sar2", "90"},
                                       {"sar1-2", "270"}}) {
        const std::string source = std::string(from) + ".mp4";
        run({"-i", (dir / source).string(), "-c", "copy", "-metadata:s:v:0", std::string("rotate=") + rotate,
             (dir / (std::string(from) + "-rotate" + rotate + ".mp4")).string()});
    }
    // halves.mp4 turned a quarter clockwise in its pixels: red on top, blue beneath.
    run({"-i", (dir / "halves.mp4").string(), "-vf", "transpose=clock", "-c:v", "libx264", "-preset", "ultrafast",
         "-pix_fmt", "yuv420p", (dir / "halves-turned.mp4").string()});
    // Quarters (red, blue / green, black), 240 x 320 as shown, stored turned back by the rotation
    // its flag asks for: each of them shows the same upright picture. ffmpeg's tag counts the
    // other way round from the clockwise turn mpv reports.
    const std::string quarter = "s=120x160:r=25:d=1";
    run({"-f", "lavfi", "-i", "color=c=red:" + quarter + "[a];color=c=blue:" + quarter + "[b];color=c=0x00ff00:"
            + quarter + "[c];color=c=black:" + quarter + "[d];[a][b]hstack[t];[c][d]hstack[u];[t][u]vstack",
         "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", (dir / "quarters.mp4").string()});
    for (const auto& [turn, back, tag] : {std::tuple{"90", "transpose=cclock", "270"},
                                          {"180", "hflip,vflip", "180"}, {"270", "transpose=clock", "90"}}) {
        const std::string stored = (dir / (std::string("quarters-stored") + turn + ".mp4")).string();
        run({"-i", (dir / "quarters.mp4").string(), "-vf", back, "-c:v", "libx264", "-preset", "ultrafast",
             "-pix_fmt", "yuv420p", stored});
        run({"-i", stored, "-c", "copy", "-metadata:s:v:0", std::string("rotate=") + tag,
             (dir / (std::string("quarters-rotate") + turn + ".mp4")).string()});
    }
    std::ofstream(dir / "notes.txt") << "not a medium\n";
    std::filesystem::create_directory(dir / "folder.mp4");
    std::filesystem::copy_file(dir / "red.mp4", dir / "folder.mp4" / "inside.mp4");
}

void MakeCountingClip(const std::filesystem::path& path, double seconds, bool sound, bool heavy, int keyInterval)
{
    const std::string d = std::to_string(seconds);
    // Heavy: four times the size, and noise that every frame has to decode.
    const std::string size = heavy ? "1280x960" : "320x240";
    const std::string code = heavy ? "1280x240" : "320x60";
    std::vector<std::string> argv = {"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
        "color=c=red:s=" + size + ":r=30:d=" + d + (heavy ? ",noise=alls=20:allf=t" : "") + "[bg];nullsrc=s=8x2:r=30:d="
            + d + ",geq=lum='255*mod(floor(N/pow(2\\,X))\\,2)':cb=128:cr=128,scale=" + code
            + ":flags=neighbor[code];[bg][code]overlay=0:0[out0]"};
    if (sound)
        argv.insert(argv.end(), {"-f", "lavfi", "-i", "sine=frequency=440:duration=" + d});
    argv.insert(argv.end(), {"-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p"});
    if (keyInterval > 0) // frames from one key frame to the next, none between
        argv.insert(argv.end(), {"-g", std::to_string(keyInterval), "-keyint_min", std::to_string(keyInterval),
                                 "-sc_threshold", "0"});
    if (sound)
        argv.insert(argv.end(), {"-c:a", "aac", "-shortest"});
    argv.push_back(path.string());
    if (testsupport::Run(argv) != 0)
        throw std::runtime_error("ffmpeg could not make " + path.string());
}

} // namespace mcitest
