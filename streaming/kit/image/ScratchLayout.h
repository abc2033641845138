#pragma once

#include <cstdint>

#include "streaming/kit/image/Image.h"

namespace kit {

// Lays arrays out in a block of scratch, one after the other, each at a multiple of 32 bytes.
// Without a block it only measures, so a size query and its primitive share one description.
class ScratchLayout {
public:
    explicit ScratchLayout(uint8_t* block = nullptr) : m_pBlock(block) {}

    template <typename T>
    T* Take(int64_t count)
    {
        T* array = m_pBlock ? reinterpret_cast<T*>(m_pBlock + m_Size) : nullptr;
        m_Size += (count * int64_t{sizeof(T)} + 31) / 32 * 32;
        return array;
    }

    // The bytes taken so far, or kBadImageSize when no block can be so large.
    int32_t GetSize() const
    {
        return m_Size <= INT32_MAX ? static_cast<int32_t>(m_Size) : kBadImageSize;
    }

private:
    uint8_t* m_pBlock;
    int64_t m_Size = 0;
};

}  // namespace kit
