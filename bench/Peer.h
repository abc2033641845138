#pragma once

#include <iterator>
#include <sstream>
#include <stdexcept>

#include "tests/support/Ffmpeg.h"
#include "tests/support/Process.h"

// For the benchmarks whose peer is the ffmpeg command line. They throw when a step fails.

using Words = std::vector<std::string>;

inline void Require(bool condition, const std::string& what)
{
    if (!condition) {
        throw std::runtime_error(what + " failed");
    }
}

inline Words Split(const std::string& text)
{
    std::istringstream stream(text);
    return {std::istream_iterator<std::string>(stream), {}};
}

// Runs the command that the parts make up, and gives its log.
inline std::string RunPeer(const std::vector<Words>& parts)
{
    Words command;
    for (const Words& part : parts) {
        command.insert(command.end(), part.begin(), part.end());
    }
    const ToolResult result = RunLinuxTool(command);
    Require(result.Status == 0, result.Errors + command.front());
    return result.Errors;
}

// Of a stream that must hold that many frames.
inline double VideoBits(const std::filesystem::path& stream, size_t frames)
{
    const Words sizes = Probe(stream, "v", "packet=size");
    Require(sizes.size() == frames, "counting the frames");
    double bytes = 0;
    for (const std::string& size : sizes) {
        bytes += std::stod(size);
    }
    return bytes * 8;
}
