#include "streaming/VideoScaling.h"

#include <algorithm>

#include "streaming/kit/Status.h"
#include "streaming/kit/image/Convert.h"
#include "streaming/kit/image/Downscale.h"
#include "streaming/kit/image/Mirror.h"
#include "streaming/kit/image/Resize.h"

namespace {

constexpr int kScalingFailed = -1;

// Bits for each pixel of a source frame and of the stage's two buffers.
struct Format {
    VideoSubType SubType;
    int SourceBits;
    int WorkBits;
    int OutBits;
};
constexpr std::array<Format, 5> kFormats{{
    {YUY2, 16, 16, 12},
    {I420, 12, 24, 0},
    {RGB24BottomUp, 24, 24, 12},
    {RGB24TopDown, 24, 24, 12},
    {RGB32BottomUp, 32, 32, 12},
}};

// Whether the bytes of an image, and of a row or a column of an empty one, fit a signed 32-bit
// size.
bool Fits(uint64_t width, uint64_t height, int pixelBits)
{
    return std::max({width * height, width, height}) <= uint64_t{INT32_MAX} * 8 / pixelBits;
}

// An empty image needs no buffer.
bool Allocate(kit::AlignedBuffer& buffer, const ScalingConfigParams& params, int pixelBits)
{
    const uint64_t size = uint64_t{params.TargetWidth} * params.TargetHeight * pixelBits / 8;
    buffer = kit::MakeAlignedBuffer(static_cast<int32_t>(size));
    return buffer || size == 0;
}

template <typename Byte>
kit::ImageView<Byte> PackedImage(Byte* data, uint32_t width, uint32_t height, ptrdiff_t pixelBytes)
{
    return {data, width * pixelBytes, static_cast<int>(width), static_cast<int>(height)};
}

// Null when the size is a refusal, and the primitive then refuses too.
kit::AlignedBuffer MakeScratch(int32_t size)
{
    return kit::AlignedBuffer(static_cast<uint8_t*>(kit::AlignedMalloc(size)));
}

}  // namespace

int VideoScaling::Init(TranscoderConfigParams* params)
{
    Close();
    const auto* config = static_cast<const ScalingConfigParams*>(params);
    if (!config) {
        return kScalingFailed;
    }
    const auto* format = std::ranges::find(kFormats, config->SubType, &Format::SubType);
    if (format != kFormats.end() &&
        !(Fits(config->SourceWidth, config->SourceHeight, format->SourceBits) &&
          Fits(config->TargetWidth, config->TargetHeight, format->WorkBits) &&
          Allocate(m_pWorkBuffer, *config, format->WorkBits) &&
          Allocate(m_pOutBuffer, *config, format->OutBits))) {
        return kScalingFailed;
    }
    m_pParams = config;
    return 0;
}

int VideoScaling::ChangeParams(TranscoderConfigParams* params)
{
    return Init(params);
}

int VideoScaling::ProcessVideo(BaseMediaSample* sample)
{
    const auto* frame = static_cast<const ScalingSample*>(sample);
    if (!frame || !frame->Output) {
        return kScalingFailed;
    }
    const int status = m_pParams && frame->Data ? Scale(frame->Data) : kScalingFailed;
    *frame->Output = m_pImage;
    return status;
}

int VideoScaling::Close()
{
    m_pParams = nullptr;
    m_pWorkBuffer.reset();
    m_pOutBuffer.reset();
    m_pImage = nullptr;
    return 0;
}

int VideoScaling::Scale(const uint8_t* frame)
{
    switch (m_pParams->SubType) {
    case YUY2:
        return ScaleFromYUY2(frame);
    case I420:
        m_pImage = ScaleFromI420(frame);
        return m_pImage ? 0 : kScalingFailed;
    case RGB24BottomUp:
        return ScaleFromBGR24(frame, true);
    case RGB24TopDown:
        return ScaleFromBGR24(frame, false);
    case RGB32BottomUp:
        return ScaleFromBGR32(frame);
    default:
        return kScalingFailed;
    }
}

int VideoScaling::ScaleFromYUY2(const uint8_t* frame)
{
    const bool resized = ResizePackedYUY2(frame).Data;
    const int status = kit::ConvertYuy2ToYCbCr420(WorkImage(2), TargetPlanes(m_pOutBuffer));
    m_pImage = m_pOutBuffer.get();
    return status == kit::kOk && !resized ? kScalingFailed : status;
}

uint8_t* VideoScaling::ScaleFromI420(const uint8_t* frame)
{
    const kit::ConstPlanes source = kit::PlanesOf420(
        frame, static_cast<int>(m_pParams->SourceWidth), static_cast<int>(m_pParams->SourceHeight));
    const kit::Planes target = TargetPlanes(m_pWorkBuffer);
    const auto scratch = MakeScratch(kit::GetDownscalePlanes3BufferSize(source, target));
    const bool reduced = kit::DownscalePlanes3(source, target, scratch.get()) == kit::kOk;
    return reduced ? m_pWorkBuffer.get() : nullptr;
}

int VideoScaling::ScaleFromBGR24(const uint8_t* frame, bool mirror)
{
    const kit::Image resized = ResizePacked24(frame);
    if ((mirror && kit::MirrorPixels24InPlace(resized) != kit::kOk) ||
        kit::ConvertBgr24ToYCbCr420(resized, TargetPlanes(m_pOutBuffer)) != kit::kOk) {
        return kScalingFailed;
    }
    m_pImage = m_pOutBuffer.get();
    return 0;
}

int VideoScaling::ScaleFromBGR32(const uint8_t* frame)
{
    const kit::Image resized = ResizePacked32(frame);
    if (kit::MirrorPixels32InPlace(resized) != kit::kOk ||
        kit::ConvertBgra32ToYCbCr420(resized, TargetPlanes(m_pOutBuffer)) != kit::kOk) {
        return kScalingFailed;
    }
    m_pImage = m_pOutBuffer.get();
    return 0;
}

kit::Image VideoScaling::ResizePackedYUY2(const uint8_t* frame)
{
    return ResizePacked(frame, 2, kit::ResizeYuy2);
}

kit::Image VideoScaling::ResizePacked24(const uint8_t* frame)
{
    return ResizePacked(frame, 3, kit::ResizePixels24);
}

kit::Image VideoScaling::ResizePacked32(const uint8_t* frame)
{
    return ResizePacked(frame, 4, kit::ResizePixels32);
}

kit::Image VideoScaling::ResizePacked(const uint8_t* frame, int pixelBytes, Resizer resize)
{
    const kit::ConstImage source =
        PackedImage(frame, m_pParams->SourceWidth, m_pParams->SourceHeight, pixelBytes);
    const kit::Image target = WorkImage(pixelBytes);
    const auto scratch = MakeScratch(kit::GetResizePixelsBufferSize(source, target, pixelBytes));
    return resize(source, target, scratch.get()) == kit::kOk ? target : kit::Image{};
}

kit::Image VideoScaling::WorkImage(int pixelBytes) const
{
    return PackedImage(m_pWorkBuffer.get(), m_pParams->TargetWidth, m_pParams->TargetHeight,
                       pixelBytes);
}

kit::Planes VideoScaling::TargetPlanes(const kit::AlignedBuffer& buffer) const
{
    return kit::PlanesOf420(buffer.get(), static_cast<int>(m_pParams->TargetWidth),
                            static_cast<int>(m_pParams->TargetHeight));
}
