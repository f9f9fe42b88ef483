/*
 * Makes broken or misleading media at test time, as byte strings or as files. The raw H.264 stream
 * is assembled bit by bit with BitWriter, the Y4M stream is a text header plus filler, and the
 * false MP4 size is patched into the bytes of a good clip. The frameless AVI and the noisy clip
 * need a real encoder and come from the ffmpeg command. Functions that return bytes leave the
 * writing to WriteBytes; the Make functions write their file themselves and throw when ffmpeg
 * reports a failure.
 */
#include "HostileMedia.h"

#include "TestSupport.h"

#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <vector>

namespace hostile {

namespace {

std::string ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Exp-Golomb and fixed-width fields of an H.264 parameter set or slice header.
class BitWriter {
public:
    void bits(int count, std::uint32_t value)
    {
        for (int i = count - 1; i >= 0; --i)
            m_bits.push_back((value >> i) & 1);
    }
    // Writes value + 1 in binary after as many zeros as it has bits behind its leading one. ue(7)
    // gives v = 8 and width = 3, so 000 then 1000; ue(0) gives the single bit 1. The value must
    // stay below the 32-bit maximum, where the + 1 would wrap to 0.
    void ue(std::uint32_t value)
    {
        const std::uint32_t v = value + 1;
        int width = 0;
        while ((v >> width) > 1)
            ++width;
        bits(width, 0);
        bits(width + 1, v);
    }
    // Signed values take turns on the unsigned codes: 0, 1, -1, 2 become 0, 1, 2, 3.
    void se(std::int32_t value) { ue(value > 0 ? 2 * value - 1 : -2 * value); }

    /// The payload with its stop bit, escaped so that no start code appears inside.
    std::string payload()
    {
        // The stop bit and the padding stay in m_bits, so a writer yields its payload once, after
        // its last field. The padding also lets the loop below read eight bits at a time without
        // passing the end.
        m_bits.push_back(1);
        while (m_bits.size() % 8)
            m_bits.push_back(0);
        std::string out;
        int zeros = 0;
        for (std::size_t i = 0; i < m_bits.size(); i += 8) {
            unsigned byte = 0;
            for (std::size_t j = 0; j < 8; ++j)
                byte = byte << 1 | m_bits[i + j];
            // Two zero bytes before a byte of 0 to 3 could be read as a start code, so 00 00 01
            // goes out as 00 00 03 01. The inserted byte ends the run of zeros, and counting
            // starts again with the byte itself.
            if (zeros >= 2 && byte <= 3) {
                out.push_back('\x03');
                zeros = 0;
            }
            out.push_back(static_cast<char>(byte));
            zeros = byte == 0 ? zeros + 1 : 0;
        }
        return out;
    }

private:
    // One element per bit, the most significant first.
    std::vector<unsigned> m_bits;
};

// Overwrites four bytes in place, big-endian as MP4 stores them; at + 3 must lie inside the
// string.
void Put32(std::string& bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<char>(value >> (24 - 8 * i));
}

void Put16(std::string& bytes, std::size_t at, std::uint16_t value)
{
    bytes[at] = static_cast<char>(value >> 8);
    bytes[at + 1] = static_cast<char>(value);
}

std::uint32_t Get32(const std::string& bytes, std::size_t at)
{
    std::uint32_t value = 0;
    // The cast to unsigned char keeps a byte of 0x80 or more from being sign-extended over the
    // bytes already gathered.
    for (int i = 0; i < 4; ++i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// The output path must be the last argument, because the error names it. With -y an existing file
// is replaced instead of ffmpeg asking about it.
void Ffmpeg(std::vector<std::string> args)
{
    args.insert(args.begin(), {"ffmpeg", "-loglevel", "error", "-y"});
    if (testsupport::Run(args) != 0)
        throw std::runtime_error("ffmpeg could not make " + args.back());
}

} // namespace

void WriteBytes(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string Prefix(const std::filesystem::path& path, double fraction)
{
    const std::string all = ReadAll(path);
    return all.substr(0, static_cast<std::size_t>(static_cast<double>(all.size()) * fraction));
}

std::string Noise(std::size_t count)
{
    std::mt19937 random(20240601);
    std::string bytes(count, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

std::string H264Declaring(int width, int height)
{
    BitWriter sps;
    sps.bits(8, 66); // baseline
    sps.bits(8, 0);
    sps.bits(8, 51); // level 5.1
    sps.ue(0);       // parameter set 0
    sps.ue(0);       // log2 of the frame number's range, less 4
    sps.ue(2);       // picture order from the frame number
    sps.ue(1);       // one reference frame
    sps.bits(1, 0);
    // Sizes are stored in macroblocks of 16 pixels, less one: 60000 becomes 3749 and 8192 becomes
    // 511.
    sps.ue(static_cast<std::uint32_t>(width / 16 - 1));
    sps.ue(static_cast<std::uint32_t>(height / 16 - 1));
    sps.bits(1, 1); // frames only
    sps.bits(1, 1);
    sps.bits(1, 0); // no cropping
    sps.bits(1, 0); // no usability information

    BitWriter pps;
    pps.ue(0);
    pps.ue(0);
    pps.bits(1, 0); // CAVLC
    pps.bits(1, 0);
    pps.ue(0); // one slice group
    pps.ue(0);
    pps.ue(0);
    pps.bits(1, 0);
    pps.bits(2, 0);
    pps.se(0);
    pps.se(0);
    pps.se(0);
    pps.bits(3, 0);

    // The fields must agree with the parameter sets above: the frame number takes 4 bits because
    // its log2 less 4 was written as 0, and picture order type 2 adds no field here.
    BitWriter slice;
    slice.ue(0); // first macroblock
    slice.ue(7); // intra
    slice.ue(0);
    slice.bits(4, 0);
    slice.ue(0);
    slice.bits(2, 0);
    slice.se(0);
    for (int i = 0; i < 200; ++i)
        slice.ue(0);

    // The length is given because the literal begins with zero bytes, at which a plain C string
    // would end.
    const std::string start("\0\0\0\1", 4);
    const std::string one = start + '\x67' + sps.payload() + start + '\x68' + pps.payload() + start + '\x65'
        + slice.payload();
    std::string stream;
    for (int i = 0; i < 25; ++i)
        stream += one;
    return stream;
}

std::string Y4mDeclaring(int width, int height)
{
    // A 60000 x 60000 picture in 4:2:0 needs 5.4 billion bytes; 100000 follow the frame header.
    return "YUV4MPEG2 W" + std::to_string(width) + " H" + std::to_string(height) + " F25:1 Ip A1:1 C420jpeg\n"
        + "FRAME\n" + std::string(100000, '\x80');
}

std::string Mp4Claiming(const std::filesystem::path& mp4, int width, int height)
{
    std::string bytes = ReadAll(mp4);
    // The track header ends with its width and height in 16.16 fixed point.
    const std::size_t tkhd = bytes.find("tkhd");
    // The sample entry: type, 6 reserved, reference index, 16 bytes of nothing, width, height.
    const std::size_t avc1 = bytes.find("avc1");
    if (tkhd == std::string::npos || avc1 == std::string::npos || tkhd < 4)
        throw std::runtime_error("no H.264 track in " + mp4.string());
    // A box's size stands four bytes before its type and counts the whole box. With the type at
    // 104 and a size of 92, the box ends at 192, so width lies at 184 and height at 188.
    const std::size_t tkhdEnd = tkhd - 4 + Get32(bytes, tkhd - 4);
    Put32(bytes, tkhdEnd - 8, static_cast<std::uint32_t>(width) << 16);
    Put32(bytes, tkhdEnd - 4, static_cast<std::uint32_t>(height) << 16);
    // Width lies 28 bytes after the start of the type and height at 30. The H.264 parameter sets
    // are not touched, so they still give the true size.
    Put16(bytes, avc1 + 4 + 6 + 2 + 16, static_cast<std::uint16_t>(width));
    Put16(bytes, avc1 + 4 + 6 + 2 + 16 + 2, static_cast<std::uint16_t>(height));
    return bytes;
}

void MakeFramelessAvi(const std::filesystem::path& path)
{
    Ffmpeg({"-f", "lavfi", "-i", "color=c=red:s=64x48:r=25:d=1", "-frames:v", "0", "-c:v", "mpeg4", path.string()});
}

void MakeNoisyClip(const std::filesystem::path& path, double seconds)
{
    // Noise that changes from frame to frame compresses badly, which is what makes so short a clip
    // large.
    Ffmpeg({"-f", "lavfi", "-i", "color=c=gray:s=320x240:r=25:d=" + std::to_string(seconds) + ",noise=alls=60:allf=t",
        "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-movflags", "+faststart",
        path.string()});
}

} // namespace hostile
