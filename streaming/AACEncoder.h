#pragma once

#include <cstdint>
#include <memory>

#include "Velorin.h"
#include "streaming/kit/AACEncoderInt.h"
#include "streaming/kit/AlignedMemory.h"

struct AACEncoderConfigParams : TranscoderConfigParams {
    uint16_t BitsPerSample;
    uint32_t SampleRate;
    uint16_t Channels;         // more than two are read as two
    uint32_t SourceAudioRate;  // carried along: the PCM's format already says it
    uint32_t BitRate;          // in 1,024 bit/s
    int64_t Duration;          // carried along
    double StartTime;          // seconds; the time of the first frame
};

// A node of the list of one call's frames.
struct EncodedAudioFrame {
    double Time = 0;
    uint8_t* Data = nullptr;  // an ADTS frame, valid until the stage's next ProcessAudio or Close
    int32_t Size = 0;
    std::unique_ptr<EncodedAudioFrame> Next;
};

struct EncoderAudioSample : BaseMediaSample {
    const uint8_t* Data;  // interleaved 16-bit PCM
    int32_t Size;
    std::unique_ptr<EncodedAudioFrame>* Output;  // gets the list, also when the call fails
};

// The stage that gathers PCM, given in pieces of any length, into AAC frames. It times the frames
// by counting them.
class AACEncoder final : public BaseTranscoder {
public:
    static constexpr int kSetUpFailed = -2;
    static constexpr int kNoInputContainer = -3;
    static constexpr int kNoOutputContainer = -4;
    static constexpr int kEncodingFailed = -4;

    // Bounds one call's PCM together with what is held over from the call before.
    static constexpr int32_t kBufferSize = 1 << 20;

    // 0, kSetUpFailed, kNoInputContainer or kNoOutputContainer. The record must outlive the stage.
    int Init(TranscoderConfigParams* params) override;
    int ChangeParams(TranscoderConfigParams*) override { return 0; }
    int ProcessVideo(BaseMediaSample*) override { return 0; }
    // 0 or kEncodingFailed. A sample with a bad size or no data changes nothing; any other
    // failure drops the PCM that was not yet encoded.
    int ProcessAudio(BaseMediaSample* sample) override;
    int Close() override;
    // Makes the encoder anew; the held PCM and the clock stay. 0 or kSetUpFailed.
    int Reset() override;

private:
    int EncodeHeldFrames(std::unique_ptr<EncodedAudioFrame>* list);

    const AACEncoderConfigParams* m_pParams = nullptr;
    std::unique_ptr<kit::AACEncoderInt> m_pEncoder;
    std::unique_ptr<kit::AACEncoderParams> m_pEncoderParams;
    kit::AlignedBuffer m_pInBuffer;
    int32_t m_InBufferLength = 0;
    kit::AlignedBuffer m_pOutBuffer;
    std::unique_ptr<kit::MediaData> m_pOutputData;
    std::unique_ptr<kit::AudioData> m_pInputData;
    double m_NextFrameTime = 0;
};
