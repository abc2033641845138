/*
 * Feeds encoded video and audio to an MPEG-2 multiplexer and cuts the output into numbered
 * segments of about five seconds. After Init, SetTSFileIndex opens the first segment; from then on
 * CheckEndOfChunk is asked about a leading-track sample before ProcessVideo or ProcessAudio takes
 * it. A cut closes one file, opens the next and sets both capture flags, so that each track's next
 * finite time becomes its new chunk start. One writer and one path record serve all segments in
 * turn, which is why closing has to come before opening.
 */
#include "streaming/Mpeg2TransportStream.h"

#include <cmath>

#include "diagnostics/DebugLog.h"
#include "streaming/TextField.h"
#include "streaming/kit/H264VideoEncoder.h"
#include "streaming/kit/TryMake.h"

namespace {

constexpr double kSystemClockLead = 1.0;

// A presentation time of 0 would get no PTS.
constexpr double kZeroTimeNudge = 0.001;

// True when `time` has just become the chunk's start.
bool CaptureStart(bool& capture, double& chunkStart, double time)
{
    // A NaN or infinite time leaves the flag set, so the start waits for the track's next finite
    // time.
    if (!capture || !std::isfinite(time)) {
        return false;
    }
    capture = false;
    chunkStart = time;
    return true;
}

}  // namespace

TransportStreamConfigParams::TransportStreamConfigParams(
    int videoEnabled, int audioEnabled, uint32_t width, uint32_t height, uint32_t videoBitRate,
    uint16_t bitsPerSample, uint32_t sampleRate, uint16_t channels, uint32_t audioBitRate,
    int64_t duration, const char* outputPath, const char* playlistName, const char* segmentFolder)
    : VideoEnabled(videoEnabled),
      AudioEnabled(audioEnabled),
      Width(width),
      Height(height),
      VideoBitRate(videoBitRate),
      BitsPerSample(bitsPerSample),
      SampleRate(sampleRate),
      Channels(channels),
      AudioBitRate(audioBitRate),
      Duration(duration)
{
    // Each text is cut to 4095 characters with zeros behind it; a null pointer gives an empty
    // field.
    SetTextField(OutputPath, outputPath);
    SetTextField(PlaylistName, playlistName);
    SetTextField(SegmentFolder, segmentFolder);
}

int Mpeg2TransportStream::Init(TranscoderConfigParams* params)
{
    m_pParams = static_cast<TransportStreamConfigParams*>(params);
    m_CaptureVideoStart = m_CaptureAudioStart = true;
    m_TimeOffset = m_VideoChunkStart = m_AudioChunkStart = 0;
    // The multiplexer comes first, so a refused setup returns before any playlist is begun.
    if (const int status = InitMuxer(); status != 0) {
        return status;
    }
    if (m_pParams->IsLive()) {
        InitializeM3U8File();
    } else if (m_pParams->Duration <= INT32_MAX) {
        // Written whole at once: a Duration of 12 gives three entries. One above INT32_MAX does
        // not fit the parameter and gets no playlist.
        CreateM3U8File(static_cast<int>(m_pParams->Duration));
    }
    return 0;
}

int Mpeg2TransportStream::InitMuxer()
{
    DebugLog("Mpeg2TransportStream: InitMuxer()");
    m_FileIndex = 0;
    m_pWriter = kit::TryMake<kit::FileWriter>();
    if (!m_pWriter) {
        return kNoWriter;
    }
    m_pWriterParams = kit::TryMake<kit::FileWriterParams>();
    m_pVideoData = kit::TryMake<kit::MediaData>();
    m_pAudioData = kit::TryMake<kit::MediaData>();
    m_pMuxer = kit::TryMake<kit::MPEG2Muxer>();
    if (!m_pWriterParams || !m_pVideoData || !m_pAudioData || !m_pMuxer) {
        return kNoMemory;
    }

    const kit::VideoTrackInfo video{
        .MaxSampleSize = kit::MaxAccessUnitSize(m_pParams->Width, m_pParams->Height)};
    const kit::AudioTrackInfo audio{.BitRate = m_pParams->AudioBitRate * 1024};
    // HasVideo and HasAudio accept exactly 1, so any other value, even a non-zero one, leaves that
    // track null.
    const kit::MPEG2MuxerParams muxerParams{.Video = m_pParams->HasVideo() ? &video : nullptr,
                                            .Audio = m_pParams->HasAudio() ? &audio : nullptr,
                                            .Writer = m_pWriter.get(),
                                            .SystemClockLead = kSystemClockLead};
    return m_pMuxer->Init(&muxerParams) == kit::kOk ? 0 : kMuxerRefused;
}

int Mpeg2TransportStream::SetTSFileIndex(uint32_t index, bool captured)
{
    // The returned status speaks for the new file; a failure to publish the old segment is not
    // reported here.
    CloseCurrentMediaFile();
    m_FileIndex = index;
    m_CaptureVideoStart = m_CaptureAudioStart = captured;

    // Widened before the multiplication, because index x 5 in 32 bits would wrap from index
    // 858993460 on.
    const double position = static_cast<double>(index) * kChunkSeconds;
    if (captured) {
        m_VideoChunkStart = m_AudioChunkStart = 0;
        // With index 3, a first sample at 0.2 s is stamped 15.2 s.
        m_TimeOffset = position;
    } else {
        DebugLog("Mpeg2TransportStream: Setting TS file index to - %d", static_cast<int>(index));
        // With index 3 the chunk starts at 15 s whatever comes first, so a sample at 20.1 s
        // already lies beyond it.
        m_VideoChunkStart = m_AudioChunkStart = position;
    }

    const int status = CreateNextMediaFile();
    m_Started = status == 0;
    return status;
}

int Mpeg2TransportStream::ProcessVideo(BaseMediaSample* sample)
{
    const auto* unit = static_cast<MuxerMediaSample*>(sample);
    if (!unit) {
        return kNullSample;
    }
    // The start is kept in the sample's own time, without m_TimeOffset, because IsBeyondChunk
    // compares such times.
    if (CaptureStart(m_CaptureVideoStart, m_VideoChunkStart, unit->Time)) {
        DebugLog("Mpeg2TransportStream::ProcessVideo()- org:%f   ; mux:%f", unit->Time,
                 unit->Time + m_TimeOffset);
    }
    return NoteSample(m_pMuxer->WriteVideoSample(Wrap(*unit, *m_pVideoData)));
}

int Mpeg2TransportStream::ProcessAudio(BaseMediaSample* sample)
{
    const auto* frame = static_cast<MuxerMediaSample*>(sample);
    if (!frame) {
        return kNullSample;
    }
    if (CaptureStart(m_CaptureAudioStart, m_AudioChunkStart, frame->Time)) {
        DebugLog("Mpeg2TransportStream::ProcessAudio() - dshow:%f; org:%f ; mux:%f",
                 frame->SourceTime, frame->Time, frame->Time + m_TimeOffset);
    }
    return NoteSample(m_pMuxer->WriteAudioSample(Wrap(*frame, *m_pAudioData)));
}

const kit::MediaData* Mpeg2TransportStream::Wrap(const MuxerMediaSample& sample,
                                                 kit::MediaData& container) const
{
    container.AttachBuffer(sample.Data, sample.Size);
    container.SetDataLength(sample.Size);
    // The nudge looks at the sample's own time, before the offset: with an offset of 15, a time of
    // 0 becomes 15.001.
    container.SetTimeStamps(sample.Time + m_TimeOffset + (sample.Time == 0 ? kZeroTimeNudge : 0),
                            0);
    return &container;
}

// A sample that is still queued is lost all the same when its segment already is.
int Mpeg2TransportStream::NoteSample(int muxerStatus)
{
    // A sample refused as a bad argument does not count. RenameToTSFile relies on this flag to
    // keep an existing ".ts" file when the new segment received nothing.
    m_SegmentHasSamples |= muxerStatus != kit::kBadArgument;
    return muxerStatus == kit::kOk && m_pWriter->IsHealthy() ? 0 : kMediaLost;
}

bool Mpeg2TransportStream::IsBeyondChunk(double time, bool video) const
{
    // The limit itself still belongs to the chunk: from a start of 10, a time of 15.0 is inside
    // and 15.04 is beyond.
    return time - (video ? m_VideoChunkStart : m_AudioChunkStart) > kChunkSeconds;
}

int Mpeg2TransportStream::CheckEndOfChunk(const MuxerMediaSample* sample)
{
    // The sample that ends a chunk starts the next one, which takes a finite time.
    const bool video = m_pParams->HasVideo();
    // Just after a cut there is nothing to measure from until the leading track's first finite
    // time has been processed.
    const bool startIsKnown = !(video ? m_CaptureVideoStart : m_CaptureAudioStart);
    if (!startIsKnown || !std::isfinite(sample->Time) || !IsBeyondChunk(sample->Time, video)) {
        return 0;
    }
    // Set for both tracks, though one decides the cut. With a start of 0 and a sample at 5.04, the
    // next chunk is measured from 5.04, not from 5.
    m_CaptureVideoStart = m_CaptureAudioStart = true;
    const int closed = CloseCurrentMediaFile();
    CreateNextMediaFile();  // A failure shows with each sample meant for that file.
    return closed == 0 ? kChunkEnded : kMediaLost;
}

int Mpeg2TransportStream::Close()
{
    DebugLog("Mpeg2TransportStream: Close()");
    // Without a preceding Init the record is null; UpdateM3U8File then returns at once, as no
    // playlist has begun.
    if (m_pParams && m_pParams->IsLive()) {
        FinalizeM3U8File();
    } else {
        UpdateM3U8File();
    }
    // Has to run before the resets below, since the flush needs the multiplexer and the writer.
    const int closed = CloseCurrentMediaFile();
    const int status = m_Started ? closed : 0;  // Without a start there was nothing to lose.

    m_Started = false;
    // The multiplexer was given a raw pointer to the writer, so it is released before the writer.
    m_pMuxer.reset();
    m_pAudioData.reset();
    m_pVideoData.reset();
    m_pWriterParams.reset();
    m_pWriter.reset();
    return status;
}
