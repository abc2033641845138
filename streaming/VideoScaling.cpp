/*
 * Resizes raw video frames to a target size and delivers them as planar 4:2:0. Init sizes the
 * buffers from the parameter record; ProcessVideo then picks a path by SubType and hands out a
 * pointer to the stage's own image. Packed formats pass through ResizePacked in bands: each lands
 * in the work buffer, and a callback mirrors it where needed and converts it into its place in the
 * output buffer. I420 needs no conversion and is reduced whole into the work buffer, which then is
 * the result.
 */
#include "streaming/VideoScaling.h"

#include <algorithm>
#include <utility>

#include "streaming/kit/Status.h"
#include "streaming/kit/image/Convert.h"
#include "streaming/kit/image/Downscale.h"
#include "streaming/kit/image/Mirror.h"

namespace {

constexpr int kScalingFailed = -1;

// The rows of a packed frame that are resized, mirrored and converted in one go. Two are the least
// that 4:2:0 allows, and stay in the cache through all three steps.
constexpr uint32_t kBandRows = 2;

// Per pixel, 8 bits of luma and 2 for each of the two chroma planes, which have a quarter of the
// samples.
constexpr int kPlanarBits = 12;

// Of a source frame; 0 for an unknown format.
int BitsPerPixel(VideoSubType subType)
{
    switch (subType) {
    case YUY2:
        return 16;
    case I420:
        return kPlanarBits;
    case RGB24BottomUp:
    case RGB24TopDown:
        return 24;
    case RGB32BottomUp:
        return 32;
    default:
        return 0;
    }
}

// Whether the bytes of an image, and of a row or a column of an empty one, fit a signed 32-bit
// size.
bool Fits(uint64_t width, uint64_t height, int pixelBits)
{
    // At 24 bits the limit is 715827882 pixels. Width and height are tested alone as well, since a
    // zero in one would hide a huge value in the other.
    return std::max({width * height, width, height}) <= uint64_t{INT32_MAX} * 8 / pixelBits;
}

// An empty image needs no buffer.
bool Allocate(kit::AlignedBuffer& buffer, uint64_t width, uint64_t height, int pixelBits)
{
    // The cast relies on Fits having passed for at least this many bits per pixel. 1920 x 1080 at
    // 12 bits gives 3110400 bytes.
    const auto size = static_cast<int32_t>(width * height * pixelBits / 8);
    buffer = kit::MakeAlignedBuffer(size);
    return buffer || size == 0;
}

// Rows are taken to follow one another without padding: 5 pixels of 3 bytes make a stride of 15.
template <typename Byte>
kit::ImageView<Byte> PackedImage(Byte* data, uint32_t width, uint32_t height, ptrdiff_t pixelBytes)
{
    return {data, width * pixelBytes, static_cast<int>(width), static_cast<int>(height)};
}

template <typename Byte>
auto PlanarImage(Byte* data, uint32_t width, uint32_t height)
{
    return kit::PlanesOf420(data, static_cast<int>(width), static_cast<int>(height));
}

// Null when the size is a refusal, and the primitive then refuses too.
kit::AlignedBuffer MakeScratch(int32_t size)
{
    return kit::AlignedBuffer(static_cast<uint8_t*>(kit::AlignedMalloc(size)));
}

}  // namespace

int VideoScaling::Init(TranscoderConfigParams* params)
{
    const auto* config = static_cast<const ScalingConfigParams*>(params);
    if (!config) {
        return kScalingFailed;
    }
    // The old setup goes before the new one is tried, so after a failed allocation ProcessVideo
    // refuses frames until an Init succeeds. A null record returns earlier and leaves the old
    // setup in place.
    Close();
    if (!AllocateBuffers(*config)) {
        return kScalingFailed;
    }
    // Set last, so a non-null m_pParams means that allocation went through. The record is not
    // copied and has to live until Close.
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
    // Output is filled in on failure too, with whatever m_pImage holds then, so the caller has to
    // go by the status.
    const int status = m_pParams && frame->Data ? Scale(frame->Data) : kScalingFailed;
    *frame->Output = m_pImage;
    return status;
}

int VideoScaling::Close()
{
    // Images handed out earlier point into these buffers and end with them.
    m_pParams = nullptr;
    m_pWorkBuffer.reset();
    m_pOutBuffer.reset();
    m_pImage = nullptr;
    return 0;
}

bool VideoScaling::AllocateBuffers(const ScalingConfigParams& params)
{
    const int bits = BitsPerPixel(params.SubType);
    if (bits == 0) {
        // An unknown format passes Init without buffers; Scale then refuses each frame.
        return true;
    }
    const uint32_t width = params.TargetWidth;
    const uint32_t height = params.TargetHeight;
    if (!Fits(params.SourceWidth, params.SourceHeight, bits) || !Fits(width, height, bits)) {
        return false;
    }
    if (params.SubType == I420) {
        // Its target has the same limit as a 24-bit one.
        return Fits(width, height, 24) && Allocate(m_pWorkBuffer, width, height, kPlanarBits);
    }
    // The work buffer holds a single band: for a 1280-pixel target at 24 bits, 1280 x 2 x 3 = 7680
    // bytes. The output buffer holds the whole planar picture.
    return Allocate(m_pWorkBuffer, width, std::min(height, kBandRows), bits) &&
           Allocate(m_pOutBuffer, width, height, kPlanarBits);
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
    const int status = ResizePackedYUY2(frame, [this](kit::Image band, int top) {
        // With a target of 5 rows the bands start at 0, 2 and 4. The last has one row and so no
        // chroma row of its own; it is passed over as a success to let the resize finish.
        const bool isOddLastRow = top > 0 && band.Height == 1;
        return isOddLastRow ? kit::kOk
                            : kit::ConvertYuy2ToYCbCr420(band, OutputOf(band, top, false));
    });
    // Unlike HandOutIfConverted, this hands the buffer out whatever the status.
    m_pImage = m_pOutBuffer.get();
    const bool isTooSmall = m_pParams->TargetWidth < 2 || m_pParams->TargetHeight < 2;
    // For a target under two pixels either way the kit's own status goes back unchanged; otherwise
    // each failure becomes kScalingFailed.
    return status == kit::kOk || isTooSmall ? status : kScalingFailed;
}

uint8_t* VideoScaling::ScaleFromI420(const uint8_t* frame)
{
    const auto source = PlanarImage(frame, m_pParams->SourceWidth, m_pParams->SourceHeight);
    const auto target =
        PlanarImage(m_pWorkBuffer.get(), m_pParams->TargetWidth, m_pParams->TargetHeight);
    const auto scratch = MakeScratch(kit::GetDownscalePlanes3BufferSize(source, target));
    // A failure returns null, which Scale stores in m_pImage, so no earlier picture is handed out
    // in its place.
    const bool reduced = kit::DownscalePlanes3(source, target, scratch.get()) == kit::kOk;
    return reduced ? m_pWorkBuffer.get() : nullptr;
}

int VideoScaling::ScaleFromBGR24(const uint8_t* frame, bool mirror)
{
    return HandOutIfConverted(ResizePacked24(frame, [this, mirror](kit::Image band, int top) {
        // Mirroring has two halves: this one works within the band, and OutputOf reverses the
        // order of the bands. Both must follow the same flag, and this half must precede the
        // conversion, which reads the band.
        if (mirror && kit::MirrorPixels24InPlace(band) != kit::kOk) {
            return kit::kFailed;
        }
        return kit::ConvertBgr24ToYCbCr420(band, OutputOf(band, top, mirror));
    }));
}

int VideoScaling::ScaleFromBGR32(const uint8_t* frame)
{
    // The one 32-bit format is bottom-up, so both halves of the mirroring are fixed here.
    return HandOutIfConverted(ResizePacked32(frame, [this](kit::Image band, int top) {
        if (kit::MirrorPixels32InPlace(band) != kit::kOk) {
            return kit::kFailed;
        }
        return kit::ConvertBgra32ToYCbCr420(band, OutputOf(band, top, true));
    }));
}

int VideoScaling::ResizePackedYUY2(const uint8_t* frame, BandTaker take)
{
    // The pixel size must match the resizer, as it sets the strides and the scratch size.
    return ResizePacked(frame, 2, kit::ResizeYuy2, std::move(take));
}

int VideoScaling::ResizePacked24(const uint8_t* frame, BandTaker take)
{
    return ResizePacked(frame, 3, kit::ResizePixels24, std::move(take));
}

int VideoScaling::ResizePacked32(const uint8_t* frame, BandTaker take)
{
    return ResizePacked(frame, 4, kit::ResizePixels32, std::move(take));
}

int VideoScaling::ResizePacked(const uint8_t* frame, int pixelBytes, Resizer resize, BandTaker take)
{
    const kit::ConstImage source =
        PackedImage(frame, m_pParams->SourceWidth, m_pParams->SourceHeight, pixelBytes);
    // The image covers one band while the height is that of the full target. Bands share the same
    // memory, so the callback must be done with one before it returns.
    const kit::ResizeTarget target{
        PackedImage(m_pWorkBuffer.get(), m_pParams->TargetWidth, kBandRows, pixelBytes),
        static_cast<int>(m_pParams->TargetHeight), std::move(take)};
    const auto scratch = MakeScratch(kit::GetResizePixelsBufferSize(source, target, pixelBytes));
    return resize(source, target, scratch.get());
}

// Where a band goes in the output buffer. The bands of a mirrored frame fill it from the bottom.
kit::Planes VideoScaling::OutputOf(kit::Image band, int top, bool mirrored) const
{
    const auto [luma, cb, cr] =
        PlanarImage(m_pOutBuffer.get(), m_pParams->TargetWidth, m_pParams->TargetHeight);
    // For 720 mirrored rows, the band at top 0 goes to row 718 and the one at 718 to row 0. Chroma
    // rows are half of that, 359 and 0.
    const int first = mirrored ? luma.Height - top - band.Height : top;
    return {luma.Rows(first, band.Height), cb.Rows(first / 2, band.Height / 2),
            cr.Rows(first / 2, band.Height / 2)};
}

int VideoScaling::HandOutIfConverted(int kitStatus)
{
    // m_pImage keeps its earlier value here, which is null until a frame has been converted.
    if (kitStatus != kit::kOk) {
        return kScalingFailed;
    }
    m_pImage = m_pOutBuffer.get();
    return 0;
}
