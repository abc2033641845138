#pragma once

#include <cstdint>
#include <memory>

#include "Velorin.h"
#include "streaming/kit/AlignedMemory.h"
#include "streaming/kit/H264VideoEncoder.h"

struct H264EncoderConfigParams : TranscoderConfigParams {
    uint32_t Width;
    uint32_t Height;
    uint32_t BitRate;  // in 1,024 bit/s
    int64_t Duration;  // carried along
};

struct EncoderVideoSample : BaseMediaSample {
    const uint8_t* Data;  // planar 4:2:0, as VideoScaling hands it out
    uint8_t** Output;     // gets the access unit, valid until the next ProcessVideo or Close
    int32_t OutputSize;
};

// The stage that turns each frame into one H.264 access unit.
class H264Encoder final : public BaseTranscoder {
public:
    static constexpr int kNoMemory = -2;
    static constexpr int kEncodingFailed = -3;

    // 0, kNoMemory, or the kit's status for a size or settings that it refuses.
    // The record must outlive the stage.
    int Init(TranscoderConfigParams* params) override;
    int ChangeParams(TranscoderConfigParams*) override { return 0; }
    // 0 or kEncodingFailed.
    int ProcessVideo(BaseMediaSample* sample) override;
    int ProcessAudio(BaseMediaSample*) override { return 0; }
    int Close() override;
    // Makes the next frame an IDR picture. The latest access unit stays intact, and so does the
    // rate control. Results as for Init; after a failure every frame fails until a Reset succeeds.
    int Reset() override;

private:
    size_t Area() const { return size_t{m_pParams->Width} * m_pParams->Height; }
    size_t OutBufferSize() const
    {
        return kit::MaxAccessUnitSize(m_pParams->Width, m_pParams->Height);
    }

    const H264EncoderConfigParams* m_pParams = nullptr;
    std::unique_ptr<kit::H264EncoderParams> m_pEncoderParams;
    std::unique_ptr<kit::H264VideoEncoder> m_pEncoder;
    std::unique_ptr<kit::VideoData> m_pInputFrame;
    std::unique_ptr<kit::MediaData> m_pOutputData;
    kit::AlignedBuffer m_pOutBuffer;
};
