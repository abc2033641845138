#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// ffmpeg and ffprobe as independent readers. Each call throws when the tool reports any error.
// `stream` is "v" or "a".

// All frames one after another, in a pixel format such as "rgb24" or "yuv420p".
std::string DecodeVideo(const std::filesystem::path& input, const std::string& pixelFormat);

// Interleaved samples.
std::vector<int16_t> DecodeAudio(const std::filesystem::path& input);

// The PSNR of each frame's luma against the frame that was encoded, in dB and at most 100.
// `original` gives an I420 frame by its number.
std::vector<double> LumaPsnr(const std::filesystem::path& input,
                             const std::function<std::vector<char>(int)>& original);

// One value for each line, of `entry` such as "stream=profile" or "frame=pts".
std::vector<std::string> Probe(const std::filesystem::path& input, const std::string& stream,
                               const std::string& entry);

// The presentation time of each decoded frame, in seconds.
std::vector<double> FrameTimes(const std::filesystem::path& input, const std::string& stream);
