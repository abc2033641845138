/*
 * Defines the constructors and copy assignments of the live-streaming records, which carry
 * settings and media samples into the streaming code. They store what they are given and check no
 * ranges.
 */
#include "Velorin.h"
#include "streaming/TextField.h"

HttpLiveStreamConfigParams::HttpLiveStreamConfigParams() = default;

// Many neighbouring parameters share a type, such as the source and target sizes, so swapped
// arguments compile without complaint.
HttpLiveStreamConfigParams::HttpLiveStreamConfigParams(
    int videoEnabled, int audioEnabled, unsigned int sourceWidth, unsigned int sourceHeight,
    unsigned int targetWidth, unsigned int targetHeight, unsigned int videoBitRate,
    unsigned short bitsPerSample, unsigned long sampleRate, unsigned short channels,
    unsigned long sourceAudioRate, unsigned int audioBitRate, char* outputPath, char* playlistName,
    char* segmentFolder, long long duration, VideoSubType subType, FrameworkType framework,
    void* firstChunkEvent)
    : VideoEnabled(videoEnabled),
      AudioEnabled(audioEnabled),
      SourceWidth(sourceWidth),
      SourceHeight(sourceHeight),
      TargetWidth(targetWidth),
      TargetHeight(targetHeight),
      VideoBitRate(videoBitRate),
      BitsPerSample(bitsPerSample),
      SampleRate(sampleRate),
      Channels(channels),
      SourceAudioRate(sourceAudioRate),
      AudioBitRate(audioBitRate),
      Duration(duration),
      SubType(subType),
      Framework(framework),
      FirstChunkEvent(firstChunkEvent)
{
    // SetTextField bounds each copy by its field: a longer text is cut, and a null one leaves the
    // field empty.
    SetTextField(OutputPath, outputPath);
    SetTextField(PlaylistName, playlistName);
    SetTextField(SegmentFolder, segmentFolder);
}

// Memberwise, so the text arrays are copied in full, including the zeros behind the text.
HttpLiveStreamConfigParams& HttpLiveStreamConfigParams::operator=(
    const HttpLiveStreamConfigParams&) = default;

HttpLiveStreamingMedia::HttpLiveStreamingMedia(char* data, int size, double time, double auxTime)
    : Data(data), Size(size), Time(time), AuxTime(auxTime)
{}

HttpLiveStreamingMedia& HttpLiveStreamingMedia::operator=(const HttpLiveStreamingMedia&) = default;
