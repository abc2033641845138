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
// of its own. So `new` takes them from the process heap, and gives null when memory is short: there
// is no need for std::nothrow. To construct in place, write `::new`.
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

#pragma pack(push, 8)  // The DLL's layout, whatever packing the host has chosen.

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
// characters, or 259 unless the host has enabled long paths.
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
    // In 1,024 bit/s. The nearest usable rate is taken: at most 3.9 bits for a sample of a channel,
    // which is 336 for stereo at 44,100 Hz.
    unsigned int AudioBitRate = 0;
    char OutputPath[4096] = {};
    char PlaylistName[4096] = {};
    char SegmentFolder[4096] = {};
    long long Duration = 0;  // seconds, for a playlist written whole at Init; 0 or less: live
    VideoSubType SubType = UnsetSubType;
    FrameworkType Framework = UnsetFramework;
    // An event of the host's, or null. When a sample ends a segment that is not empty and was
    // written whole, the session sets the event and clears this field; Close and HandleSeek do not.
    // The session never closes the handle.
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

class AACEncoder;
class H264Encoder;
class Mpeg2TransportStream;
class VideoScaling;
struct AACEncoderConfigParams;
struct H264EncoderConfigParams;
struct ScalingConfigParams;
struct TransportStreamConfigParams;

// One stream: Init, then ProcessVideo and ProcessAudio for each sample, then Close.
//
// A segment ends with the first video frame (without video: AAC frame) more than 5 s after its
// start. Segment n is written as "file<n>" and becomes "file<n>.ts" once it is complete.
// After a time that runs backwards or leaps far ahead, no segment is cut until the times pass that
// segment's start again, by those 5 s.
//
// An earlier run's segments are served until they are rewritten: start with an empty folder or
// DeleteTSFiles. When a rewrite is lost, the old file stays in a fixed-length stream and goes in a
// live one.
//
// A server should open the files with FILE_SHARE_READ, FILE_SHARE_WRITE and FILE_SHARE_DELETE.
// Otherwise it can cost a segment (-5) or hold up the playlist, which catches up with the next
// segment or at Close. What it keeps Close from writing stays unwritten. Even with all three, a
// file that it still holds after DeleteTSFiles or a rewrite can cost the next segment of that name.
//
// Every call does its work on the caller's thread, and a session must not be entered from two
// threads at once. Different sessions are independent. When memory for the session's own small
// objects runs out, GCC's std::bad_alloc is thrown, which code from Microsoft's compiler cannot
// catch by type. Nor does the virtual table have type information for its dynamic_cast or typeid.
class HttpLiveStreaming : public BaseTranscoder {
public:
    VELORIN_API HttpLiveStreaming();
    // Copying and assigning carry the segment number of the last HandleSeek and nothing else.
    VELORIN_API HttpLiveStreaming(const HttpLiveStreaming& other);
    VELORIN_API HttpLiveStreaming& operator=(const HttpLiveStreaming& other);
    // Deletes the configuration. Without a Close before it, the last segment stays unfinished.
    VELORIN_API ~HttpLiveStreaming() override;

    VELORIN_ON_PROCESS_HEAP
    static void* operator new[](unsigned long long) = delete;

    // Takes over an HttpLiveStreamConfigParams, whatever the result, begins the playlist and opens
    // the first segment. A record that it replaces goes back to the caller. A session that is
    // still open is closed first, and Close's result dropped. A playlist that cannot be written
    // fails nothing.
    //   -1  null record (nothing changes), or picture sizes that are too large
    //   -2  the H.264 encoder refuses the target size
    //   -3  the AAC encoder refuses BitsPerSample, SampleRate or Channels
    //   -4  neither track is on, or the first segment file cannot be created
    VELORIN_API int Init(TranscoderConfigParams* params) override;

    // Takes over a new record; the one that it replaces goes back to the caller. The source size,
    // SubType and FirstChunkEvent apply at once, the stream's other settings at the next Init or
    // HandleSeek.
    //   -1  null record (nothing changes), or the scaler cannot be set up (frames fail from now)
    VELORIN_API int ChangeParams(TranscoderConfigParams* params) override;

    // Takes an HttpLiveStreamingMedia with one frame.
    //   -1  null sample or Data, or a frame that cannot be converted: an unknown SubType, an I420
    //       enlargement, an odd YUY2 source width, an odd target size for RGB
    //   -2  the session is new or closed
    //   -3  video is off, Init gave -1, or the encoder failed on this frame
    //   -5  media was lost, for one of these reasons:
    //       - a segment could not be created, written or renamed. It never gets its ".ts" name.
    //         Keep calling: the stream goes on with the next one.
    //       - Init gave -2, -3 or -4.
    VELORIN_API int ProcessVideo(BaseMediaSample* sample) override;

    // Takes an HttpLiveStreamingMedia with PCM. What falls short of an AAC frame (1,024 samples)
    // is held for the next call; with it, a call may bring 1 MiB.
    //   -1  null sample
    //   -4  the session is new or closed, audio is off, Init gave -1 or -2, Size or Data is
    //       unusable, or the encoder failed
    //   -5  media was lost: a segment, as for ProcessVideo, or Init gave -3 or -4
    VELORIN_API int ProcessAudio(BaseMediaSample* sample) override;

    // Ends a live playlist and the last segment, drops the held PCM, and releases everything but
    // the configuration, in any state.
    //   -5  the last segment was lost
    VELORIN_API int Close() override;

    // Makes the next frame a key frame. Returns 0.
    VELORIN_API int Reset() override;

    // Whether `time` is more than 5 s after the latest segment start on that track. Until the
    // track's first sample, that is 0, or n x 5 s with MediaPositionTimes. False when the session
    // is new or closed.
    VELORIN_API bool IsEndOfChunk(double time, bool video);

    // Close, then Init with the same record, starting at this segment. The partial segment that it
    // ends is published, also over a finished one of that name. Gives Init's result, but 0 when
    // there is no record yet (the number is kept for the first Init).
    //   -1  also: a negative number (nothing changes)
    //   -5  Init gave 0, but the segment that the seek ended was lost. The stream goes on.
    VELORIN_API int HandleSeek(int segment);

    // Deletes every file directly in OutputPath whose name contains ".ts". SegmentFolder is not
    // entered. Files that cannot be deleted are passed over.
    //   -1  no record, or OutputPath is empty, too long, no folder, or lacks its closing
    //       separator although a SegmentFolder follows it
    VELORIN_API int DeleteTSFiles();

private:
    int InitEncoders();
    int StopEncoders();

    // All owned. The layout is part of the binary interface.
    int m_SegmentIndex = 0;
    HttpLiveStreamConfigParams* m_pConfig = nullptr;
    VideoScaling* m_pVideoScaling = nullptr;
    H264Encoder* m_pH264Encoder = nullptr;
    Mpeg2TransportStream* m_pTransportStream = nullptr;
    AACEncoder* m_pAACEncoder = nullptr;
    ScalingConfigParams* m_pScalingParams = nullptr;
    TransportStreamConfigParams* m_pTransportStreamParams = nullptr;
    H264EncoderConfigParams* m_pH264Params = nullptr;
    AACEncoderConfigParams* m_pAACParams = nullptr;
};

#pragma pack(pop)

// GCC's -fpack-struct overrides the pragma unless it is given a number.
static_assert(sizeof(HttpLiveStreamConfigParams) == 12360, "not the DLL's layout");
static_assert(sizeof(HttpLiveStreamingMedia) == 32, "not the DLL's layout");
static_assert(sizeof(HttpLiveStreaming) == 88, "not the DLL's layout");

#undef VELORIN_ON_PROCESS_HEAP
#undef VELORIN_API

#endif
