#include "streaming/kit/AACEncoderInt.h"

#include <algorithm>
#include <array>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace kit {
namespace {

constexpr int kFrameSamples = 1024;
constexpr int kMaxChannels = 2;
constexpr size_t kAdtsHeaderSize = 7;

// In the order of sampling_frequency_index.
constexpr std::array<uint32_t, 12> kSampleRates{96'000, 88'200, 64'000, 48'000, 44'100, 32'000,
                                                24'000, 22'050, 16'000, 12'000, 11'025, 8'000};

// On average, for one channel of one frame. Below the lower limit hardly anything is left for the
// sound. The format allows no frame more than 6,144 bits, and libavcodec lets one pass that is over
// the average by up to 1 / 0.9^4, so the upper limit leaves that much room.
constexpr int64_t kMinFrameBits = 128;
constexpr int64_t kMaxFrameBits = 4000;

int64_t UsableBitRate(const AACEncoderParams& params)
{
    const int64_t samplesPerSecond = int64_t{params.SampleRate} * params.Channels;
    return std::clamp<int64_t>(params.BitRate, kMinFrameBits * samplesPerSecond / kFrameSamples,
                               kMaxFrameBits * samplesPerSecond / kFrameSamples);
}

void WriteAdtsHeader(uint8_t* out, uint64_t frequencyIndex, uint64_t channels, uint64_t frameLength)
{
    const uint64_t header = 0xFFFULL << 44          // syncword
                            | 1ULL << 43            // ID: MPEG-2
                            | 1ULL << 40            // protection_absent
                            | 1ULL << 38            // profile: LC
                            | frequencyIndex << 34  // sampling_frequency_index
                            | channels << 30        // channel_configuration
                            | frameLength << 13     // aac_frame_length
                            | 0x7FFULL << 2;        // adts_buffer_fullness: variable rate
    for (size_t i = 0; i < kAdtsHeaderSize; ++i) {
        out[i] = static_cast<uint8_t>(header >> 8 * (kAdtsHeaderSize - 1 - i));
    }
}

}  // namespace

void AACEncoderInt::Releaser::operator()(AVCodecContext* codec) const
{
    avcodec_free_context(&codec);
}

void AACEncoderInt::Releaser::operator()(AVFrame* frame) const
{
    av_frame_free(&frame);
}

void AACEncoderInt::Releaser::operator()(AVPacket* packet) const
{
    av_packet_free(&packet);
}

int AACEncoderInt::Init(const AACEncoderParams* params)
{
    m_Channels = 0;
    const auto* rate = std::find(kSampleRates.begin(), kSampleRates.end(), params->SampleRate);
    if (rate == kSampleRates.end() || params->Channels < 1 || params->Channels > kMaxChannels) {
        return kSettingsRefused;
    }
    m_FrequencyIndex = static_cast<int>(rate - kSampleRates.begin());

    av_log_set_level(AV_LOG_QUIET);
    m_pCodec.reset(avcodec_alloc_context3(avcodec_find_encoder(AV_CODEC_ID_AAC)));
    m_pFrame.reset(av_frame_alloc());
    m_pPacket.reset(av_packet_alloc());
    if (!m_pCodec || !m_pFrame || !m_pPacket) {
        return kOutOfMemory;
    }

    m_pCodec->sample_fmt = AV_SAMPLE_FMT_FLTP;
    m_pCodec->sample_rate = static_cast<int>(params->SampleRate);
    av_channel_layout_default(&m_pCodec->ch_layout, params->Channels);
    m_pCodec->bit_rate = UsableBitRate(*params);
    m_pCodec->profile = FF_PROFILE_MPEG2_AAC_LOW;  // as the header says: no MPEG-4 tools
    m_pCodec->flags |= AV_CODEC_FLAG_BITEXACT;     // no version text in the frames
    if (const int error = avcodec_open2(m_pCodec.get(), nullptr, nullptr); error < 0) {
        return error == AVERROR(ENOMEM) ? kOutOfMemory : kSettingsRefused;
    }

    m_pFrame->format = m_pCodec->sample_fmt;
    m_pFrame->ch_layout = m_pCodec->ch_layout;
    m_pFrame->nb_samples = kFrameSamples;
    // libavcodec looks one frame ahead. A frame of silence makes it answer the first real one.
    static constexpr std::array<uint8_t, sizeof(int16_t) * kFrameSamples * kMaxChannels> kSilence{};
    if (av_frame_get_buffer(m_pFrame.get(), 0) < 0 || !SendFrame(kSilence.data())) {
        return kOutOfMemory;
    }
    m_Channels = params->Channels;
    return kOk;
}

int AACEncoderInt::QueryParams(AudioCodecParams* params) const
{
    params->SuggestedInputSize = FrameBytes();
    return kOk;
}

int AACEncoderInt::EncodeFrame(const AudioData* input, MediaData* output)
{
    if (m_Channels == 0) {
        return kFailed;
    }
    if (input->GetDataLength() < FrameBytes()) {
        return kNotEnoughData;
    }
    if (!SendFrame(input->GetBufferStart()) ||
        avcodec_receive_packet(m_pCodec.get(), m_pPacket.get()) < 0) {
        return kFailed;
    }

    const size_t frameLength = kAdtsHeaderSize + m_pPacket->size;
    if (output->SetDataLength(frameLength) != kOk) {
        return kFailed;
    }
    WriteAdtsHeader(output->GetBufferStart(), m_FrequencyIndex, m_Channels, frameLength);
    std::copy_n(m_pPacket->data, m_pPacket->size, output->GetBufferStart() + kAdtsHeaderSize);
    return kOk;
}

size_t AACEncoderInt::FrameBytes() const
{
    return sizeof(int16_t) * kFrameSamples * m_Channels;
}

// The codec takes one plane of floats for each channel.
bool AACEncoderInt::SendFrame(const uint8_t* pcm)
{
    if (av_frame_make_writable(m_pFrame.get()) < 0) {
        return false;
    }
    const int channels = m_pFrame->ch_layout.nb_channels;
    for (int i = 0; i < kFrameSamples; ++i) {
        for (int channel = 0; channel < channels; ++channel, pcm += sizeof(int16_t)) {
            int16_t sample = 0;
            std::memcpy(&sample, pcm, sizeof sample);
            reinterpret_cast<float*>(m_pFrame->data[channel])[i] =
                static_cast<float>(sample) / 32768;
        }
    }
    return avcodec_send_frame(m_pCodec.get(), m_pFrame.get()) >= 0;
}

}  // namespace kit
