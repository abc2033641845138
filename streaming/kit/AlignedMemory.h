#pragma once

#include <cstdint>
#include <memory>

namespace kit {

// A block at a multiple of 32; null when the size is not positive or memory is short.
void* AlignedMalloc(int32_t size);
void AlignedFree(void* block);

struct AlignedDeleter {
    void operator()(void* block) const { AlignedFree(block); }
};
using AlignedBuffer = std::unique_ptr<uint8_t[], AlignedDeleter>;

// An owned block of zeros; empty where AlignedMalloc gives null.
AlignedBuffer MakeAlignedBuffer(int32_t size);

}  // namespace kit
