#include "streaming/kit/H264VideoEncoder.h"

#include <algorithm>
#include <cstdint>

extern "C" {
#include <x264.h>
}

namespace kit {
namespace {

constexpr int kFrameRate = 30;
constexpr int kIntraInterval = 30;
constexpr uint32_t kMaxDimension = 16'384;  // x264's limit
constexpr int kSmpte170M = 6;               // BT.601 in H.264's numbering

// The lowest level that allows the picture's size and its macroblock rate, else the highest.
const x264_level_t& ChooseLevel(int width, int height)
{
    const int columns = (width + 15) / 16;
    const int rows = (height + 15) / 16;
    const int side = std::max(columns, rows);
    const auto allows = [&](const x264_level_t& level) {
        return columns * rows <= level.frame_size && side * side <= 8 * level.frame_size &&
               columns * rows * kFrameRate <= level.mbps;
    };
    const x264_level_t* level = x264_levels;
    while (!allows(*level) && level[1].level_idc != 0) {
        ++level;
    }
    return *level;
}

// Tuned on desktops, where an intra picture full of text takes most of a second's bits and the
// frames between take hardly any. `scripts/bench desktop` shows what a change here does.
void SetBitRate(x264_param_t& settings, uint32_t bitRate, const x264_level_t& level)
{
    const int kilobits = std::max(1, static_cast<int>((bitRate + 500ULL) / 1000));
    settings.rc.i_rc_method = X264_RC_ABR;
    settings.rc.i_bitrate = kilobits;
    settings.rc.f_rate_tolerance = 0.5F;

    // Nearly one quantiser for still and moving frames, moved gently, and a finer one for the intra
    // pictures that both live on. x264 would otherwise spend on refining a still page what the next
    // intra picture needs.
    settings.rc.f_qcompress = 0.95F;
    settings.rc.i_qp_step = 1;
    settings.rc.f_ip_factor = 1.5F;

    // Letters are no texture in which errors hide, and their edges are not to be smoothed.
    settings.rc.f_aq_strength = 0.7F;
    settings.i_deblocking_filter_alphac0 = settings.i_deblocking_filter_beta = -2;

    // 30 s can cost at most 1.005 + 2.8 / 30 of the rate. Most of that leeway goes to the buffer,
    // as a segment may end with an intra picture just before the next one's IDR picture. A maximum
    // equal to the rate would mean constant-rate mode to x264, which keeps nothing in reserve.
    settings.rc.i_vbv_max_bitrate = kilobits + std::max(1, kilobits / 200);
    settings.rc.i_vbv_buffer_size = std::clamp(level.cpb, kilobits, kilobits * 28 / 10);
}

x264_param_t MakeSettings(const H264EncoderParams& params)
{
    x264_param_t settings;
    x264_param_default_preset(&settings, "veryfast", "zerolatency");
    settings.i_log_level = X264_LOG_NONE;
    settings.i_threads = 1;
    settings.b_sliced_threads = 0;

    settings.i_width = static_cast<int>(params.Width & ~1U);
    settings.i_height = static_cast<int>(params.Height & ~1U);
    settings.i_fps_num = kFrameRate;
    settings.i_fps_den = 1;
    const x264_level_t& level = ChooseLevel(settings.i_width, settings.i_height);
    settings.i_level_idc = level.level_idc;
    settings.vui.i_colmatrix = kSmpte170M;
    settings.vui.b_fullrange = 0;
    settings.b_aud = 1;

    // x264 chooses no intra picture itself, and turns none of ours into an IDR picture.
    settings.i_keyint_max = X264_KEYINT_MAX_INFINITE;
    settings.i_keyint_min = X264_KEYINT_MAX_INFINITE;
    settings.i_scenecut_threshold = 0;

    if (params.BitRate > 0) {
        SetBitRate(settings, params.BitRate, level);
    }
    x264_param_apply_profile(&settings, "baseline");
    return settings;
}

// x264 announces itself in an SEI unit, which the stream does without.
int CopyAccessUnit(std::span<const x264_nal_t> units, MediaData& output)
{
    size_t length = 0;
    for (const x264_nal_t& unit : units) {
        if (unit.i_type == NAL_SEI) {
            continue;
        }
        if (length + unit.i_payload > output.GetBufferSize()) {
            return kFailed;
        }
        std::copy_n(unit.p_payload, unit.i_payload, output.GetBufferStart() + length);
        length += unit.i_payload;
    }
    return output.SetDataLength(length);
}

}  // namespace

// Four bytes for each pixel of its macroblocks, and a tiny picture's parameter sets.
size_t MaxAccessUnitSize(uint32_t width, uint32_t height)
{
    const auto padded = [](size_t side) { return (side + 15) / 16 * 16; };
    return std::max<size_t>(4 * padded(width) * padded(height), 4096);
}

void H264VideoEncoder::Closer::operator()(x264_t* encoder) const
{
    x264_encoder_close(encoder);
}

int H264VideoEncoder::Init(const H264EncoderParams* params)
{
    m_Params = *params;
    return Open();
}

int H264VideoEncoder::Reset()
{
    m_IdrFrame = m_FrameCount;
    return m_pEncoder ? kOk : Open();
}

int H264VideoEncoder::EncodeFrame(const VideoData* frame, MediaData* output)
{
    if (!m_pEncoder) {
        return kFailed;
    }
    if (!frame->GetPlane(0) || frame->GetWidth() != static_cast<int>(m_Params.Width) ||
        frame->GetHeight() != static_cast<int>(m_Params.Height)) {
        return kBadArgument;
    }

    x264_picture_t picture;
    x264_picture_init(&picture);
    picture.img.i_csp = X264_CSP_I420;
    picture.img.i_plane = VideoData::kPlaneCount;
    for (int plane = 0; plane < VideoData::kPlaneCount; ++plane) {
        picture.img.plane[plane] = const_cast<uint8_t*>(frame->GetPlane(plane));  // only read
        picture.img.i_stride[plane] = frame->GetStride(plane);
    }
    if (const int64_t sinceIdr = m_FrameCount - m_IdrFrame; sinceIdr % kIntraInterval == 0) {
        picture.i_type = sinceIdr == 0 ? X264_TYPE_IDR : X264_TYPE_I;
    }
    picture.i_pts = m_FrameCount++;

    x264_nal_t* units = nullptr;
    int unitCount = 0;
    x264_picture_t encoded;
    if (x264_encoder_encode(m_pEncoder.get(), &units, &unitCount, &picture, &encoded) <= 0 ||
        CopyAccessUnit({units, units + unitCount}, *output) != kOk) {
        Open();
        return kFailed;
    }
    return kOk;
}

int H264VideoEncoder::Open()
{
    m_pEncoder.reset();
    m_FrameCount = m_IdrFrame = 0;
    const auto [shorter, longer] = std::minmax(m_Params.Width, m_Params.Height);
    if (shorter < 2 || longer > kMaxDimension) {
        return kSettingsRefused;
    }
    x264_param_t settings = MakeSettings(m_Params);
    m_pEncoder.reset(x264_encoder_open(&settings));
    return m_pEncoder ? kOk : kSettingsRefused;
}

}  // namespace kit
