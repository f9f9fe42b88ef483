#pragma once
// Files that are not what they claim to be, made at test time: truncations, noise, headers that
// lie about the picture's size, containers without frames.

#include <cstdint>
#include <filesystem>
#include <string>

namespace hostile {

/// Writes bytes to path, replacing the file.
void WriteBytes(const std::filesystem::path& path, const std::string& bytes);

/// The first fraction (0..1) of a file's bytes.
std::string Prefix(const std::filesystem::path& path, double fraction);

/// Bytes that no container recognises, the same on every run.
std::string Noise(std::size_t count);

/// A raw H.264 stream whose parameter sets declare a width x height picture (multiples of 16),
/// followed by a few intra slices that are not a valid picture.
std::string H264Declaring(int width, int height);

/// A YUV4MPEG2 stream declaring width x height, with one frame's header and a little data.
std::string Y4mDeclaring(int width, int height);

/// An MP4 (from ffmpeg, H.264) whose track and sample entry are patched to claim width x height
/// (at most 65535), while the stream inside stays what it was.
std::string Mp4Claiming(const std::filesystem::path& mp4, int width, int height);

/// An AVI with a 64 x 48 video track and not a single frame.
void MakeFramelessAvi(const std::filesystem::path& path);

/// A clip of grey noise (several MB for a few seconds), moov first, so that a truncation still
/// leaves a playable beginning.
void MakeNoisyClip(const std::filesystem::path& path, double seconds);

} // namespace hostile
