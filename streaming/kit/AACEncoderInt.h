#pragma once

#include <memory>

#include "streaming/kit/MediaData.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace kit {

struct AudioCodecParams {
    size_t SuggestedInputSize = 0;  // bytes of one frame of PCM; filled in by QueryParams
};

struct AACEncoderParams : AudioCodecParams {
    int Channels = 0;         // 1 or 2
    uint32_t SampleRate = 0;  // one of the twelve rates from 8,000 to 96,000 Hz
    uint32_t BitRate = 0;     // bit/s; the nearest usable rate is taken
};

// AAC-LC in ADTS framing from 16-bit PCM: one frame out for each 1,024 samples in, from the first
// call on. The decoded sound lags the input by 2,048 samples.
class AACEncoderInt {
public:
    // kOk, kSettingsRefused or kOutOfMemory.
    int Init(const AACEncoderParams* params);

    int QueryParams(AudioCodecParams* params) const;

    // Encodes the first frame of the input to the start of the output's buffer. kNotEnoughData
    // when the input is shorter than a frame.
    int EncodeFrame(const AudioData* input, MediaData* output);

private:
    struct Releaser {
        void operator()(AVCodecContext* codec) const;
        void operator()(AVFrame* frame) const;
        void operator()(AVPacket* packet) const;
    };

    size_t FrameBytes() const;
    bool SendFrame(const uint8_t* pcm);

    std::unique_ptr<AVCodecContext, Releaser> m_pCodec;
    std::unique_ptr<AVFrame, Releaser> m_pFrame;
    std::unique_ptr<AVPacket, Releaser> m_pPacket;
    int m_Channels = 0;  // 0 until Init has succeeded
    int m_FrequencyIndex = 0;
};

}  // namespace kit
