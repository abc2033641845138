/*
 * Runs one streaming session: it scales and encodes the caller's media and has the segmenter write
 * it out in chunks. Init builds the scaler, the encoders of the enabled tracks and then the
 * segmenter. Video passes through all three steps, while audio goes from the AAC stage straight to
 * the segmenter. Video frames decide where a chunk ends, or audio frames if there is no video. A
 * seek closes everything and starts again from the same config at another segment index.
 */
#include <windows.h>

#include <utility>

#include "Velorin.h"
#include "diagnostics/DebugLog.h"
#include "streaming/AACEncoder.h"
#include "streaming/H264Encoder.h"
#include "streaming/Mpeg2TransportStream.h"
#include "streaming/SegmentCleanup.h"
#include "streaming/VideoScaling.h"

namespace {

// The session's results. Velorin.h says which operation gives which.
constexpr int kBadArgument = -1;
// The numbers repeat, so a result means something only together with its operation: -2 from Init
// is a failed H.264 set-up, but from ProcessVideo a missing scaler.
constexpr int kScalerFailed = -1;
constexpr int kH264SetUpFailed = -2;
constexpr int kAacSetUpFailed = -3;
constexpr int kSegmenterSetUpFailed = -4;
constexpr int kNoScaler = -2;
constexpr int kNoVideoTrack = -3;
constexpr int kNoAudioTrack = -4;
constexpr int kMediaLost = -5;

// The public header can name no smart pointer, so the session lets go of its members here.
template <typename Object>
void Delete(Object*& object)
{
    // The member is null before the object goes, so a later Close or the destructor finds nothing
    // to free twice.
    delete std::exchange(object, nullptr);
}

template <typename Stage>
int CloseAndDelete(Stage*& stage)
{
    // The status has to be taken before the stage is deleted. A stage that does not exist counts
    // as closed well.
    const int status = stage ? stage->Close() : 0;
    Delete(stage);
    return status;
}

ScalingConfigParams MakeScalingParams(const HttpLiveStreamConfigParams& config)
{
    return {{},
            config.SourceWidth,
            config.SourceHeight,
            config.TargetWidth,
            config.TargetHeight,
            config.SubType};
}

// Init got as far as the segmenter and failed there.
bool HasFailedToStart(const Mpeg2TransportStream* segmenter)
{
    return segmenter && !segmenter->IsStarted();
}

// Ends the chunk if `sample` lies beyond it. False when the segment that it ended was lost.
bool EndChunkIfDue(HttpLiveStreaming& session, Mpeg2TransportStream& segmenter,
                   HttpLiveStreamConfigParams& config, const MuxerMediaSample& sample)
{
    // Asked first, because the check below may end this very segment.
    const bool playable = segmenter.SegmentHasSamples();
    const int status = segmenter.CheckEndOfChunk(&sample);
    if (status == Mpeg2TransportStream::kChunkEnded && playable && config.FirstChunkEvent) {
        SetEvent(config.FirstChunkEvent);
        // The event fires once per config. As a seek reuses the config, it does not fire again
        // after one.
        config.FirstChunkEvent = nullptr;
    }
    // A lost segment needs a fresh key frame as much as a finished one does, so both lead to a
    // Reset. It leaves the access unit in `sample` intact, which is still to be written.
    if (status != 0) {
        session.Reset();
    }
    return status >= 0;
}

}  // namespace

HttpLiveStreaming::HttpLiveStreaming() = default;

// A copy takes over no stages or config, since two destructors would then free the same objects.
// It needs an Init of its own.
HttpLiveStreaming::HttpLiveStreaming(const HttpLiveStreaming& other)
    : m_SegmentIndex(other.m_SegmentIndex)
{}

// NOLINTNEXTLINE(bugprone-unhandled-self-assignment): only a number is copied
HttpLiveStreaming& HttpLiveStreaming::operator=(const HttpLiveStreaming& other)
{
    // The running stages and the config stay, and the new index counts from the next Init.
    m_SegmentIndex = other.m_SegmentIndex;
    return *this;
}

// Stages that were never closed are freed, but finish no file and log nothing.
HttpLiveStreaming::~HttpLiveStreaming()
{
    // The encoders hold pointers to their records, so stages go before records. The config is
    // freed only here; Close keeps it for a later seek.
    delete m_pAACEncoder;
    delete m_pH264Encoder;
    delete m_pVideoScaling;
    delete m_pTransportStream;
    delete m_pAACParams;
    delete m_pH264Params;
    delete m_pScalingParams;
    delete m_pTransportStreamParams;
    delete m_pConfig;
}

int HttpLiveStreaming::Init(TranscoderConfigParams* params)
{
    DebugLog("HttpLiveStreaming: Init()");
    if (!params) {
        return kBadArgument;
    }
    // The scaler is the first stage to be made, so it also marks a run whose Init failed further
    // on.
    if (m_pVideoScaling) {
        HttpLiveStreaming::Close();  // An earlier run would leak, and keep its last segment open.
    }
    m_pConfig = static_cast<HttpLiveStreamConfigParams*>(params);
    const HttpLiveStreamConfigParams& config = *m_pConfig;

    // If making the scaler threw in an earlier Init, its record is still here although there was
    // nothing to close.
    Delete(m_pScalingParams);
    m_pScalingParams = new ScalingConfigParams(MakeScalingParams(config));
    m_pVideoScaling = new VideoScaling;
    if (m_pVideoScaling->Init(m_pScalingParams) != 0) {
        return kScalerFailed;
    }

    // What was built before a failure stays until Close, the next Init or the destructor. Until
    // then the Process calls must cope with a partial set of stages.
    if (const int status = InitEncoders(); status != 0) {
        return status;
    }

    m_pTransportStreamParams = new TransportStreamConfigParams(
        config.VideoEnabled, config.AudioEnabled, config.TargetWidth, config.TargetHeight,
        config.VideoBitRate, config.BitsPerSample, config.SampleRate, config.Channels,
        config.AudioBitRate, config.Duration, config.OutputPath, config.PlaylistName,
        config.SegmentFolder);
    m_pTransportStream = new Mpeg2TransportStream;
    const bool captured = config.Framework != MediaPositionTimes;
    if (m_pTransportStream->Init(m_pTransportStreamParams) != 0 ||
        m_pTransportStream->SetTSFileIndex(m_SegmentIndex, captured) != 0) {
        return kSegmenterSetUpFailed;
    }
    return 0;
}

int HttpLiveStreaming::InitEncoders()
{
    const HttpLiveStreamConfigParams& config = *m_pConfig;
    if (config.VideoEnabled == 1) {
        // The stage reads this record again for each frame, so it is a member and StopEncoders
        // deletes it after the stage.
        m_pH264Params = new H264EncoderConfigParams{
            {}, config.TargetWidth, config.TargetHeight, config.VideoBitRate, config.Duration};
        m_pH264Encoder = new H264Encoder;
        if (m_pH264Encoder->Init(m_pH264Params) != 0) {
            return kH264SetUpFailed;
        }
    }
    if (config.AudioEnabled == 1) {
        const double position =
            static_cast<double>(m_SegmentIndex) * Mpeg2TransportStream::kChunkSeconds;
        // With chunks of 10 seconds, say, a start at segment 6 would put the first audio frame at
        // 60 seconds. In the other frameworks the count starts at 0 even after a seek.
        const double startTime = config.Framework == MediaPositionTimes ? position : 0;
        m_pAACParams = new AACEncoderConfigParams{{},
                                                  config.BitsPerSample,
                                                  config.SampleRate,
                                                  config.Channels,
                                                  config.SourceAudioRate,
                                                  config.AudioBitRate,
                                                  config.Duration,
                                                  startTime};
        m_pAACEncoder = new AACEncoder;
        if (m_pAACEncoder->Init(m_pAACParams) != 0) {
            return kAacSetUpFailed;
        }
    }
    return 0;
}

int HttpLiveStreaming::ChangeParams(TranscoderConfigParams* params)
{
    if (!params) {
        return kBadArgument;
    }
    m_pConfig = static_cast<HttpLiveStreamConfigParams*>(params);
    // Before Init the config is just stored, and a HandleSeek would then start the session with
    // it.
    if (!m_pVideoScaling) {
        return 0;
    }
    // The H.264 stage goes on reading frames of the size that it started with.
    ScalingConfigParams scaling = MakeScalingParams(*m_pConfig);
    // If the session started at 1280x720 and the new config asks for 640x360, the scaler still
    // delivers 1280x720. A smaller image would make the encoder read past its end. The new size,
    // like new bit rates, waits for the next Init.
    scaling.TargetWidth = m_pScalingParams->TargetWidth;
    scaling.TargetHeight = m_pScalingParams->TargetHeight;
    *m_pScalingParams = scaling;
    return m_pVideoScaling->ChangeParams(m_pScalingParams) == 0 ? 0 : kScalerFailed;
}

int HttpLiveStreaming::ProcessVideo(BaseMediaSample* sample)
{
    const auto* media = static_cast<HttpLiveStreamingMedia*>(sample);
    if (!media) {
        return kBadArgument;
    }
    if (!m_pVideoScaling) {
        return kNoScaler;
    }
    // A segmenter that failed to start is reported as kMediaLost, even if the track is missing
    // too. Past the next check both the encoder and the segmenter exist.
    if (!m_pH264Encoder && !HasFailedToStart(m_pTransportStream)) {
        return kNoVideoTrack;
    }
    if (!m_pTransportStream || HasFailedToStart(m_pTransportStream)) {
        return kMediaLost;
    }

    uint8_t* image = nullptr;
    ScalingSample scaling{{}, reinterpret_cast<uint8_t*>(media->Data), &image};
    if (m_pVideoScaling->ProcessVideo(&scaling) != 0) {
        return kScalerFailed;
    }

    uint8_t* accessUnit = nullptr;
    EncoderVideoSample encoding{{}, image, &accessUnit, 0};
    if (const int status = m_pH264Encoder->ProcessVideo(&encoding); status != 0) {
        return status;
    }

    // A frame that ends a chunk opens the next segment, and the key frame comes right after it.
    MuxerMediaSample muxing{{}, accessUnit, encoding.OutputSize, media->Time, media->AuxTime};
    // The chunk is ended before the frame is written, which puts the frame into the new segment.
    // Both results are taken before they are combined, so a lost segment does not cost this frame
    // as well.
    const bool published = EndChunkIfDue(*this, *m_pTransportStream, *m_pConfig, muxing);
    const bool written = m_pTransportStream->ProcessVideo(&muxing) == 0;
    return published && written ? 0 : kMediaLost;
}

int HttpLiveStreaming::ProcessAudio(BaseMediaSample* sample)
{
    const auto* media = static_cast<HttpLiveStreamingMedia*>(sample);
    if (!media) {
        return kBadArgument;
    }
    if (!m_pAACEncoder && !HasFailedToStart(m_pTransportStream)) {
        return kNoAudioTrack;
    }
    if (!m_pTransportStream || HasFailedToStart(m_pTransportStream)) {
        return kMediaLost;
    }

    std::unique_ptr<EncodedAudioFrame> frame;
    EncoderAudioSample encoding{{}, reinterpret_cast<uint8_t*>(media->Data), media->Size, &frame};
    // Frames that were encoded before the failure are freed here unwritten.
    if (const int status = m_pAACEncoder->ProcessAudio(&encoding); status != 0) {
        return status;
    }

    bool intact = true;
    // No frame at all is a success: the PCM is then held until a later call completes one. Moving
    // Next up frees the nodes one by one.
    for (; frame; frame = std::move(frame->Next)) {
        MuxerMediaSample muxing{{}, frame->Data, frame->Size, frame->Time, media->Time};
        // With a video track, audio goes into whichever segment is open and never ends one.
        if (!m_pTransportStreamParams->HasVideo()) {
            intact &= EndChunkIfDue(*this, *m_pTransportStream, *m_pConfig, muxing);
        }
        // &= does not short-circuit, so the remaining frames are written even after a failure.
        intact &= m_pTransportStream->ProcessAudio(&muxing) == 0;
    }
    return intact ? 0 : kMediaLost;
}

int HttpLiveStreaming::Close()
{
    DebugLog("HttpLiveStreaming: Close()");
    StopEncoders();
    CloseAndDelete(m_pVideoScaling);
    if (m_pTransportStream) {
        DebugLog("HttpLiveStreaming: muxer closing");
    }
    // Only the segmenter's status counts, because a failure here can mean a lost last segment.
    const int status = CloseAndDelete(m_pTransportStream);
    Delete(m_pTransportStreamParams);
    Delete(m_pScalingParams);
    return status == 0 ? 0 : kMediaLost;
}

int HttpLiveStreaming::StopEncoders()
{
    // The segmenter stays open, so Close can still finish the last segment after this. Further
    // samples are refused for want of a track.
    CloseAndDelete(m_pAACEncoder);
    CloseAndDelete(m_pH264Encoder);
    Delete(m_pH264Params);
    Delete(m_pAACParams);
    return 0;
}

int HttpLiveStreaming::Reset()
{
    // The AAC stage is left alone: ProcessAudio may still be walking a list of its frames when a
    // chunk ends.
    if (m_pH264Encoder) {
        m_pH264Encoder->Reset();  // A failure shows with the next frame.
    }
    return 0;
}

bool HttpLiveStreaming::IsEndOfChunk(double time, bool video)
{
    return m_pTransportStream && m_pTransportStream->IsBeyondChunk(time, video);
}

int HttpLiveStreaming::HandleSeek(int segment)
{
    DebugLog("HandleSeek : Seeking with index - %d", segment);
    if (segment < 0) {
        return kBadArgument;
    }
    // Init reads the index for the audio clock and the segmenter, so it is set first.
    m_SegmentIndex = segment;
    // Init would close an earlier run by itself, but its result would be lost.
    const int closed = Close();
    const int started = Init(m_pConfig);
    // Without a config, Init only refuses the null and the call still succeeds: HandleSeek(6)
    // before the first Init makes that one start at segment 6. Otherwise a failed start outranks a
    // failed close.
    return m_pConfig && started != 0 ? started : closed;
}

int HttpLiveStreaming::DeleteTSFiles()
{
    // The config outlives Close, so the files can still be deleted after it.
    return m_pConfig && DeleteSegmentFiles(*m_pConfig) ? 0 : kBadArgument;
}
