// Velorin.dll: turns raw video frames and PCM audio into a live HLS stream on disk.
// For 64-bit hosts built with Microsoft's compiler, clang or MinGW-w64; needs no C++ library.
#ifndef VELORIN_H
#define VELORIN_H

#include "DebugHandler.h"

#ifdef Velorin_EXPORTS
#define VELORIN_API __declspec(dllexport)
#elif defined(_MSC_VER)
#define VELORIN_API __declspec(dllimport)
#else
#define VELORIN_API
#endif

// As <windows.h> declares them, so that a host need not include it.
// NOLINTBEGIN(readability-redundant-declaration,readability-inconsistent-declaration-parameter-name)
extern "C" {
__declspec(dllimport) void* __stdcall GetProcessHeap();
__declspec(dllimport) void* __stdcall HeapAlloc(void*, unsigned long, unsigned long long);
__declspec(dllimport) int __stdcall HeapFree(void*, unsigned long, void*);
}
// NOLINTEND(readability-redundant-declaration,readability-inconsistent-declaration-parameter-name)

// The DLL deletes records and sessions that the host made, and each compiler's run time has a heap
// of its own. So `new` takes them from the process heap, and gives null when memory is short.
#define VELORIN_ON_PROCESS_HEAP                                 \
    static void* operator new(unsigned long long size) noexcept \
    {                                                           \
        return HeapAlloc(GetProcessHeap(), 0, size);            \
    }                                                           \
    static void operator delete(void* block) noexcept           \
    {                                                           \
        HeapFree(GetProcessHeap(), 0, block);                   \
    }

// SetDebugHandler under a name that only this library has.
VELORIN_API int SetCoreModuleDebugHandler(DebugHandler handler);

// The layout of a source frame of W x H pixels. Rows follow one another without padding.
enum VideoSubType : int {
    UnsetSubType = -1,
    YUY2 = 1,           // Y0 Cb Y1 Cr for each pair of pixels, top row first; W must be even
    I420 = 2,           // planes Y, Cb, Cr at 0, W*H and W*H + W*H/4; cannot be enlarged
    RGB24BottomUp = 3,  // B G R, bottom row first
    RGB24TopDown = 4,   // B G R, top row first
    RGB32BottomUp = 5,  // B G R and an ignored byte, bottom row first
};

// How sample times relate to the media, for a session that starts at segment n. With any value
// but MediaPositionTimes they start anew at every Init or seek: the first segment starts at its
// first sample, audio is timed from 0, and n x 5 s are added to the times in the stream.
enum FrameworkType : int {
    UnsetFramework = -1,
    // Times are positions in the media: the first segment and the audio start at n x 5 s.
    MediaPositionTimes = 2,
};

// What passes through BaseTranscoder. The receiver cannot check that it got the kind it expects.
class TranscoderConfigParams {};
class BaseMediaSample {};

// One step of the transcoder. Results are 0 for success and negative for failure.
class BaseTranscoder {
public:
    virtual int Init(TranscoderConfigParams* params) = 0;
    virtual int ChangeParams(TranscoderConfigParams* params) = 0;
    virtual int ProcessVideo(BaseMediaSample* sample) = 0;
    virtual int ProcessAudio(BaseMediaSample* sample) = 0;
    virtual int Close() = 0;
    virtual int Reset() = 0;
    virtual ~BaseTranscoder() = default;
};

// A session's configuration. Make it with `new`: the session takes it over.
// Texts are in the ANSI code page. The playlist and the segments go into the existing folder
// <OutputPath><SegmentFolder>, with nothing put between the two; a whole path has at most 511
// characters.
class HttpLiveStreamConfigParams : public TranscoderConfigParams {
public:
    VELORIN_API HttpLiveStreamConfigParams();
    // One argument for each field. A text is cut to 4,095 characters; a null text is empty.
    VELORIN_API HttpLiveStreamConfigParams(
        int videoEnabled, int audioEnabled, unsigned int sourceWidth, unsigned int sourceHeight,
        unsigned int targetWidth, unsigned int targetHeight, unsigned int videoBitRate,
        unsigned short bitsPerSample, unsigned long sampleRate, unsigned short channels,
        unsigned long sourceAudioRate, unsigned int audioBitRate, char* outputPath,
        char* playlistName, char* segmentFolder, long long duration, VideoSubType subType,
        FrameworkType framework, void* firstChunkEvent);
    HttpLiveStreamConfigParams(const HttpLiveStreamConfigParams&) = default;
    VELORIN_API HttpLiveStreamConfigParams& operator=(const HttpLiveStreamConfigParams& other);

    VELORIN_ON_PROCESS_HEAP

    int VideoEnabled = 0;  // a track is on exactly when its flag is 1
    int AudioEnabled = 0;
    unsigned int SourceWidth = 0;  // of the frames given to ProcessVideo
    unsigned int SourceHeight = 0;
    unsigned int TargetWidth = 0;  // of the encoded video; even numbers
    unsigned int TargetHeight = 0;
    unsigned int VideoBitRate = 0;     // in 1,024 bit/s at 30 frames a second; 0: constant quality
    unsigned short BitsPerSample = 0;  // must be 16
    unsigned int SampleRate = 0;       // one of AAC's twelve rates, 8,000 to 96,000 Hz
    unsigned short Channels = 0;       // 1 or 2; PCM of more channels is read as if it had two
    unsigned int SourceAudioRate = 0;  // bit rate of the PCM; has no effect on the stream
    unsigned int AudioBitRate = 0;     // in 1,024 bit/s; the nearest usable rate is taken
    char OutputPath[4096] = {};
    char PlaylistName[4096] = {};
    char SegmentFolder[4096] = {};
    long long Duration = 0;  // seconds, for a playlist written whole at Init; 0 or less: live
    VideoSubType SubType = UnsetSubType;
    FrameworkType Framework = UnsetFramework;
    // An event of the host's, or null. When a segment ends and has been written whole, the
    // session sets the event and clears this field. It never closes the handle.
    void* FirstChunkEvent = nullptr;
};

// One frame, or one block of PCM. The bytes stay the host's and are read only during the call.
class HttpLiveStreamingMedia : public BaseMediaSample {
public:
    VELORIN_API HttpLiveStreamingMedia(char* data, int size, double time, double auxTime);
    HttpLiveStreamingMedia(const HttpLiveStreamingMedia&) = default;
    VELORIN_API HttpLiveStreamingMedia& operator=(const HttpLiveStreamingMedia& other);

    char* Data;      // a whole frame as SubType lays it out, or interleaved 16-bit PCM
    int Size;        // bytes of PCM; not read for video
    double Time;     // seconds; audio is timed by counting its samples, not by this
    double AuxTime;  // carried along
};

#undef VELORIN_ON_PROCESS_HEAP
#undef VELORIN_API

#endif
