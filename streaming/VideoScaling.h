#pragma once

#include <cstdint>

#include "Velorin.h"
#include "streaming/kit/AlignedMemory.h"
#include "streaming/kit/image/Resize.h"

// Stays the caller's, and must stay valid and unchanged for as long as frames are passed under it.
struct ScalingConfigParams : TranscoderConfigParams {
    uint32_t SourceWidth;
    uint32_t SourceHeight;
    uint32_t TargetWidth;
    uint32_t TargetHeight;
    VideoSubType SubType;
};

struct ScalingSample : BaseMediaSample {
    const uint8_t* Data;  // a whole frame as SubType lays it out
    uint8_t** Output;     // receives the image's address
};

// The first stage of a video frame: stretches it to the target size and makes it planar 4:2:0,
// top row first, in one block as kit::PlanesOf420 lays it out.
class VideoScaling final : public BaseTranscoder {
public:
    // Both take ScalingConfigParams, and give -1 when a frame's size in bytes overflows or memory
    // is short; every frame then fails. Empty sizes and an unknown SubType fail only the frames,
    // since a session without video has a scaler too.
    int Init(TranscoderConfigParams* params) override;
    int ChangeParams(TranscoderConfigParams* params) override;

    // Takes a ScalingSample. After 0, the image is valid until the stage's next call. A frame that
    // cannot be produced gives -1, or the kit's refusal of a YUY2 target below 2 x 2.
    int ProcessVideo(BaseMediaSample* sample) override;

    int ProcessAudio(BaseMediaSample*) override { return 0; }
    int Close() override;
    int Reset() override { return 0; }

private:
    bool AllocateBuffers(const ScalingConfigParams& params);

    int Scale(const uint8_t* frame);
    int ScaleFromYUY2(const uint8_t* frame);
    uint8_t* ScaleFromI420(const uint8_t* frame);
    int ScaleFromBGR24(const uint8_t* frame, bool mirror);
    int ScaleFromBGR32(const uint8_t* frame);

    // Each hands the frame to `take` at the target size, band by band, and gives the kit's status.
    using BandTaker = decltype(kit::ResizeTarget::Take);
    int ResizePackedYUY2(const uint8_t* frame, BandTaker take);
    int ResizePacked24(const uint8_t* frame, BandTaker take);
    int ResizePacked32(const uint8_t* frame, BandTaker take);
    using Resizer = int (*)(kit::ConstImage, const kit::ResizeTarget&, uint8_t*);
    int ResizePacked(const uint8_t* frame, int pixelBytes, Resizer resize, BandTaker take);

    kit::Planes OutputOf(kit::Image band, int top, bool mirrored) const;
    int HandOutIfConverted(int kitStatus);

    const ScalingConfigParams* m_pParams = nullptr;  // null unless the stage is set up
    kit::AlignedBuffer m_pWorkBuffer;  // a band of resized pixels, or the reduced I420 image
    kit::AlignedBuffer m_pOutBuffer;   // the image converted from a packed format
    uint8_t* m_pImage = nullptr;       // the image most recently handed out
};
