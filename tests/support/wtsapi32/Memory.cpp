#include "tests/support/wtsapi32/Memory.h"

#include <windows.h>

#include <wtsapi32.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

namespace {

std::mutex g_mutex;
std::set<void*> g_blocks;

}  // namespace

void* standin::AllocateBlock(const void* content, size_t size)
{
    const std::scoped_lock lock(g_mutex);
    return std::memcpy(*g_blocks.insert(operator new(size)).first, content, size);
}

size_t standin::OutstandingBlocks()
{
    const std::scoped_lock lock(g_mutex);
    return g_blocks.size();
}

void WINAPI WTSFreeMemory(PVOID pMemory)
{
    const std::scoped_lock lock(g_mutex);
    if (g_blocks.erase(pMemory) == 0) {
        std::abort();
    }
    operator delete(pMemory);
}
