#pragma once

#include <array>
#include <cstdint>

#include "streaming/kit/Status.h"

namespace kit {

enum class ColorFormat { YCbCr420 = 5 };

// Describes a picture whose planes (Y, Cb, Cr) belong to someone else and have no row padding.
class VideoData {
public:
    static constexpr int kPlaneCount = 3;

    int InitByFormat(uint32_t width, uint32_t height, ColorFormat format, int bitDepth)
    {
        if (width == 0 || width > INT32_MAX || height == 0 || height > INT32_MAX ||
            format != ColorFormat::YCbCr420 || bitDepth != 8) {
            return kUnsupportedPicture;
        }
        m_Width = static_cast<int>(width);
        m_Height = static_cast<int>(height);
        return kOk;
    }

    void SetPlanes(const uint8_t* y, const uint8_t* cb, const uint8_t* cr)
    {
        m_Planes = {y, cb, cr};
    }

    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    const uint8_t* GetPlane(int plane) const { return m_Planes[plane]; }
    int GetStride(int plane) const { return plane == 0 ? m_Width : m_Width / 2; }

private:
    int m_Width = 0;
    int m_Height = 0;
    std::array<const uint8_t*, kPlaneCount> m_Planes{};
};

}  // namespace kit
