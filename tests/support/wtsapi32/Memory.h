#pragma once

#include <cstddef>

// The blocks that the stand-in's queries hand out and WTSFreeMemory takes back.
namespace standin {

// A new block that holds a copy of the bytes.
void* AllocateBlock(const void* content, size_t size);

// How many blocks have not been given back. Giving back anything else aborts the process.
size_t OutstandingBlocks();

}  // namespace standin
