// Everything in which Microsoft's C++ conventions differ from GCC's. Velorin.def gives these
// functions, and the members that need no help, Microsoft's decorated names.
#include <new>

#include "Velorin.h"

static_assert(sizeof(HttpLiveStreamConfigParams) == 12'360);
static_assert(sizeof(HttpLiveStreamingMedia) == 32);

// Constructors return the object.
extern "C" {

void* ConstructDefaultConfig(void* self)
{
    return ::new (self) HttpLiveStreamConfigParams;
}

void* ConstructConfig(void* self, int videoEnabled, int audioEnabled, unsigned int sourceWidth,
                      unsigned int sourceHeight, unsigned int targetWidth,
                      unsigned int targetHeight, unsigned int videoBitRate,
                      unsigned short bitsPerSample, unsigned long sampleRate,
                      unsigned short channels, unsigned long sourceAudioRate,
                      unsigned int audioBitRate, char* outputPath, char* playlistName,
                      char* segmentFolder, long long duration, VideoSubType subType,
                      FrameworkType framework, void* firstChunkEvent)
{
    return ::new (self) HttpLiveStreamConfigParams(
        videoEnabled, audioEnabled, sourceWidth, sourceHeight, targetWidth, targetHeight,
        videoBitRate, bitsPerSample, sampleRate, channels, sourceAudioRate, audioBitRate,
        outputPath, playlistName, segmentFolder, duration, subType, framework, firstChunkEvent);
}

void* ConstructMedia(void* self, char* data, int size, double time, double auxTime)
{
    return ::new (self) HttpLiveStreamingMedia(data, size, time, auxTime);
}

}  // extern "C"
