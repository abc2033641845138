#pragma once

#include "Velorin.h"

// Deletes the files directly in OutputPath whose names contain ".ts", passing over those that
// cannot be deleted. False when OutputPath names no folder that can be listed.
bool DeleteSegmentFiles(const HttpLiveStreamConfigParams& config);
