#include "tests/support/Ffmpeg.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

#include "tests/support/Files.h"
#include "tests/support/Process.h"

namespace {

std::string Run(const std::vector<std::string>& command)
{
    ToolResult result = RunLinuxTool(command);
    if (result.Status != 0 || !result.Errors.empty()) {
        throw std::runtime_error(command[0] + " failed: " + result.Errors);
    }
    return std::move(result.Output);
}

std::string Decode(const std::filesystem::path& input, const std::vector<std::string>& output)
{
    std::vector<std::string> command{"ffmpeg",      "-v",      "error", "-xerror",
                                     "-err_detect", "explode", "-i",    LinuxPath(input)};
    command.insert(command.end(), output.begin(), output.end());
    return Run(command);
}

}  // namespace

std::string DecodeVideo(const std::filesystem::path& input, const std::string& pixelFormat)
{
    return Decode(input, {"-map", "0:v", "-fps_mode", "passthrough", "-pix_fmt", pixelFormat, "-f",
                          "rawvideo", "-"});
}

std::vector<int16_t> DecodeAudio(const std::filesystem::path& input)
{
    const std::string bytes = Decode(input, {"-map", "0:a", "-f", "s16le", "-"});
    std::vector<int16_t> pcm(bytes.size() / sizeof(int16_t));
    std::memcpy(pcm.data(), bytes.data(), pcm.size() * sizeof(int16_t));
    return pcm;
}

std::vector<double> LumaPsnr(const std::filesystem::path& input,
                             const std::function<std::vector<char>(int)>& original)
{
    // Through a file, as a long stream is too much to hold.
    const TempFolder folder;
    Decode(input, {"-map", "0:v", "-fps_mode", "passthrough", "-vf", "extractplanes=y", "-f",
                   "rawvideo", LinuxPath(folder / "luma")});
    std::ifstream decoded(folder / "luma", std::ios::binary);

    std::vector<double> values;
    std::vector<char> luma(original(0).size() * 2 / 3);
    for (int number = 0; decoded.read(luma.data(), std::ssize(luma)); ++number) {
        const std::vector<char> wanted = original(number);
        int64_t squares = 0;
        for (size_t i = 0; i < luma.size(); ++i) {
            const int error = static_cast<uint8_t>(luma[i]) - static_cast<uint8_t>(wanted[i]);
            squares += error * error;
        }
        const double meanSquare = static_cast<double>(squares) / static_cast<double>(luma.size());
        values.push_back(std::min(10 * std::log10(255 * 255 / meanSquare), 100.0));
    }
    return values;
}

std::vector<std::string> Probe(const std::filesystem::path& input, const std::string& stream,
                               const std::string& entry)
{
    std::istringstream output(
        Run({"ffprobe", "-v", "error", "-select_streams", stream, "-show_entries", entry, "-of",
             "default=noprint_wrappers=1:nokey=1", LinuxPath(input)}));
    std::vector<std::string> values;
    for (std::string line; std::getline(output, line);) {
        values.push_back(line);
    }
    return values;
}

std::vector<double> FrameTimes(const std::filesystem::path& input, const std::string& stream)
{
    std::vector<double> times;
    for (const std::string& ticks : Probe(input, stream, "frame=pts")) {
        times.push_back(std::stod(ticks) / 90'000);
    }
    return times;
}
