/*
 * Gives out raw or zeroed blocks through the non-throwing aligned operator new, so short memory
 * shows as null instead of an exception.
 */
#include "streaming/kit/AlignedMemory.h"

#include <cstring>
#include <new>

namespace kit {
namespace {

constexpr std::align_val_t kAlignment{32};

}  // namespace

void* AlignedMalloc(int32_t size)
{
    return size > 0 ? operator new(size, kAlignment, std::nothrow) : nullptr;
}

void AlignedFree(void* block)
{
    // Has to name the alignment used for the allocation.
    operator delete(block, kAlignment);
}

AlignedBuffer MakeAlignedBuffer(int32_t size)
{
    AlignedBuffer buffer(static_cast<uint8_t*>(AlignedMalloc(size)));
    if (buffer) {
        std::memset(buffer.get(), 0, size);
    }
    return buffer;
}

}  // namespace kit
