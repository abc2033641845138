/*
 * Turns queued samples into transport packets in order of time. Each sample is pushed to its
 * track's queue, then packets are taken from the track with the earliest position for as long as
 * no queue is empty. Before a data packet is built, the system clock moves on and the tables go
 * out if they are due. A writer's failure is held in m_WriterStatus until the public call in
 * progress returns and clears it.
 */
#include "streaming/kit/MPEG2Muxer.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace kit {
namespace {

constexpr double kTick = 1 / ts::kClockRate;
constexpr double kPcrLead = 0.3;
constexpr double kTableInterval = 4.9;

// Steps to the wanted time, or on by one tick when that is not ahead, so a clock keeps rising even
// when start times repeat or jump back. From 5.0, a wanted 4.8 gives 5.0 plus a tick.
double Advance(double& clock, double wanted)
{
    clock = wanted > clock ? wanted : clock + kTick;
    return clock;
}

}  // namespace

int MPEG2Muxer::Init(const MPEG2MuxerParams* params)
{
    if (!params->Writer || (!params->Video && !params->Audio) || m_TrackCount > 0) {
        return kSettingsRefused;
    }
    m_pWriter = params->Writer;
    m_SystemClockLead = params->SystemClockLead;
    if (params->Video) {
        m_VideoInfo = *params->Video;
        m_pVideo = AddTrack(ts::kH264);
    }
    if (params->Audio) {
        m_AudioInfo = *params->Audio;
        m_pAudio = AddTrack(ts::kAdtsAac);
    }
    for (Track& track : Tracks()) {
        const size_t largestSample = &track == m_pVideo ? m_VideoInfo.MaxSampleSize : 0;
        if (!track.Queue.Init(std::max(kTrackBufferSize, largestSample))) {
            return kOutOfMemory;
        }
    }
    return kOk;
}

int MPEG2Muxer::WriteVideoSample(const MediaData* sample)
{
    return WriteSample(m_pVideo, *sample, 1 / m_VideoInfo.FrameRate);
}

int MPEG2Muxer::WriteAudioSample(const MediaData* sample)
{
    const double bits = 8 * static_cast<double>(sample->GetDataLength());
    // A 400-byte frame at 128,000 bit/s lasts 3,200 / 128,000 = 0.025 s.
    return WriteSample(m_pAudio, *sample, m_AudioInfo.BitRate > 0 ? bits / m_AudioInfo.BitRate : 0);
}

int MPEG2Muxer::FlushPending()
{
    while (Track* track = EarliestTrack()) {
        WriteNextPacket(*track);
    }
    m_TablesWrittenAt.reset();
    return std::exchange(m_WriterStatus, kOk);
}

MPEG2Muxer::Track* MPEG2Muxer::AddTrack(ts::Codec codec)
{
    Track& track = m_Tracks[m_TrackCount];
    track.Codec = codec;
    track.Packets.Pid = ts::kFirstTrackPid + m_TrackCount++;
    return &track;
}

int MPEG2Muxer::WriteSample(Track* track, const MediaData& sample, double duration)
{
    const std::span<const uint8_t> bytes = sample.GetData();
    if (!track || !track->Queue.CanEverHold(bytes.size())) {
        return kBadArgument;
    }
    // Only a track that waits in vain for the other can be full: stop waiting rather than lose.
    while (!track->Queue.HasRoomFor(bytes.size())) {
        WriteNextPacket(*track);
    }

    // A sample without a usable time goes out right behind the one before it.
    const double pts = sample.GetStartTime();
    const bool hasPts = pts > 0 && std::isfinite(pts);
    if (hasPts) {
        track->LastPts = pts;
    }
    track->Queue.Push({track->LastPts, hasPts ? duration : 0, hasPts}, bytes);

    const auto isWaiting = [](const Track& other) { return other.Queue.IsEmpty(); };
    // An empty queue may still receive a sample earlier than those waiting, so writing stops
    // there. A lone track is drained by each call.
    while (std::none_of(Tracks().begin(), Tracks().end(), isWaiting)) {
        WriteNextPacket(*EarliestTrack());
    }
    return std::exchange(m_WriterStatus, kOk);
}

// Null when nothing is queued. Video wins a tie.
MPEG2Muxer::Track* MPEG2Muxer::EarliestTrack()
{
    Track* earliest = nullptr;
    for (Track& track : Tracks()) {
        if (!track.Queue.IsEmpty() &&
            (!earliest || track.Queue.Position() < earliest->Queue.Position())) {
            earliest = &track;
        }
    }
    return earliest;
}

void MPEG2Muxer::WriteNextPacket(Track& track)
{
    SampleQueue& queue = track.Queue;
    WriteTablesIfDue(queue.Position());

    ts::Packet packet;
    std::span<uint8_t> payload;
    // Nothing taken yet means that a sample begins: this packet carries the PES header and, on the
    // first track, a PCR.
    if (queue.BytesTaken() == 0) {
        const SampleQueue::Timing& timing = queue.FrontTiming();
        const ts::PesHeader pes(track.Codec, queue.BytesLeft(),
                                timing.HasPts ? std::optional(timing.Start) : std::nullopt);
        const std::span<const uint8_t> header = pes.Bytes();
        std::optional<double> pcr;
        if (&track == &m_Tracks.front()) {
            // A sample starting at 10.0 s asks for a PCR of 9.7 s, which leaves a receiver time to
            // buffer the data before it is due.
            pcr = Advance(m_Pcr, timing.Start - kPcrLead);
        }
        payload =
            ts::BeginPacket(packet, track.Packets, true, pcr, header.size() + queue.BytesLeft());
        std::copy(header.begin(), header.end(), payload.begin());
        payload = payload.subspan(header.size());
    } else {
        payload = ts::BeginPacket(packet, track.Packets, false, std::nullopt, queue.BytesLeft());
    }
    // Fills whatever the header left of the payload. Taking a sample's last bytes brings the next
    // one to the front, so its timing has to be read before this.
    queue.Take(payload);
    Write(packet);
}

// Moves the system clock on to a data packet at `position`.
void MPEG2Muxer::WriteTablesIfDue(double position)
{
    Advance(m_SystemClock, position - m_SystemClockLead);
    // Tables written at 9.7 s are repeated before the first data packet that moves the clock past
    // 14.6 s.
    if (m_TablesWrittenAt && m_SystemClock - *m_TablesWrittenAt <= kTableInterval) {
        return;
    }
    const std::array codecs{m_Tracks[0].Codec, m_Tracks[1].Codec};
    Write(ts::MakePat(m_Pat));
    Write(ts::MakePmt(m_Pmt, std::span(codecs).first(m_TrackCount)));
    m_TablesWrittenAt = m_SystemClock;
    // One tick for each of the two table packets, so the data packet behind them gets a later
    // time.
    m_SystemClock += 2 * kTick;
}

void MPEG2Muxer::Write(const ts::Packet& packet)
{
    const int status = m_pWriter->Write(packet);
    // Keeps the first failure; later packets still go to the writer.
    if (m_WriterStatus == kOk) {
        m_WriterStatus = status;
    }
}

}  // namespace kit
