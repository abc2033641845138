#include "tests/support/ImportPatch.h"

#include <stdexcept>
#include <string>

void** ImportPatch::FindSlot(const char* dll, const char* name)
{
    auto* image = reinterpret_cast<char*>(GetModuleHandleA(dll));
    const auto* headers = reinterpret_cast<IMAGE_NT_HEADERS*>(
        image + reinterpret_cast<IMAGE_DOS_HEADER*>(image)->e_lfanew);
    const auto* library = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(
        image + headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT].VirtualAddress);
    for (; library->Name; ++library) {
        const auto* entry = reinterpret_cast<ULONGLONG*>(image + library->OriginalFirstThunk);
        auto** slot = reinterpret_cast<void**>(image + library->FirstThunk);
        for (; *entry; ++entry, ++slot) {
            if (!IMAGE_SNAP_BY_ORDINAL(*entry) &&
                std::string_view(image + *entry + offsetof(IMAGE_IMPORT_BY_NAME, Name)) == name) {
                return slot;
            }
        }
    }
    throw std::runtime_error(std::string("no import named ") + name);
}

void* ImportPatch::Exchange(void* function) const
{
    DWORD protection = 0;
    VirtualProtect(m_pSlot, sizeof *m_pSlot, PAGE_READWRITE, &protection);
    return InterlockedExchangePointer(m_pSlot, function);
}
