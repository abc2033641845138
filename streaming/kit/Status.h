#pragma once

// Results of the kit's classes: 0 for success, negative for failure.
namespace kit {

constexpr int kOk = 0;
constexpr int kFailed = -999;
constexpr int kNotEnoughData = -996;  // less than one whole unit of work; nothing was consumed
constexpr int kBadArgument = -995;
constexpr int kSettingsRefused = -899;
constexpr int kOutOfMemory = -883;
constexpr int kUnsupportedPicture = -882;

}  // namespace kit
