#pragma once

#include <memory>

#include "streaming/kit/MediaData.h"
#include "streaming/kit/VideoData.h"

struct x264_t;

namespace kit {

struct H264EncoderParams {
    uint32_t Width = 0;  // of an odd size, the even part is encoded
    uint32_t Height = 0;
    uint32_t BitRate = 0;  // bit/s at 30 frames a second; 0: constant quality
};

// Bytes that hold any access unit of a picture of this size, noise included.
size_t MaxAccessUnitSize(uint32_t width, uint32_t height);

// Baseline H.264 as an Annex B byte stream, on the caller's thread and with no frame held back.
// Every access unit is a delimiter and one slice. The first picture is an IDR picture and brings
// the parameter sets; every 30th after it is an intra picture.
class H264VideoEncoder {
public:
    // kOk or kSettingsRefused.
    int Init(const H264EncoderParams* params);

    // Starts the stream anew, as after Init, but keeps what the rate control has learnt of the
    // pictures and what it has spent.
    int Reset();

    // Writes the frame's access unit at the start of the output's buffer. When it does not fit,
    // the result is kFailed and the stream starts anew, as later pictures would refer to this one.
    int EncodeFrame(const VideoData* frame, MediaData* output);

private:
    struct Closer {
        void operator()(x264_t* encoder) const;
    };

    int Open();

    H264EncoderParams m_Params;
    std::unique_ptr<x264_t, Closer> m_pEncoder;
    int64_t m_FrameCount = 0;
    int64_t m_IdrFrame = 0;  // the latest, or the next frame when one is due
};

}  // namespace kit
