#include "tests/hostqueries/ImportPatch.h"

#include <stdexcept>
#include <string_view>

namespace {

template <typename Record>
Record* InCastrel(ULONG_PTR offset)
{
    auto* base = reinterpret_cast<char*>(GetModuleHandleA("Castrel.dll"));
    return reinterpret_cast<Record*>(base + offset);
}

ULONG_PTR* FindSlot(std::string_view name)
{
    const auto* headers = InCastrel<IMAGE_NT_HEADERS>(InCastrel<IMAGE_DOS_HEADER>(0)->e_lfanew);
    const auto& imports = headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto* dll = InCastrel<IMAGE_IMPORT_DESCRIPTOR>(imports.VirtualAddress); dll->Name; ++dll) {
        const auto* entries = InCastrel<ULONG_PTR>(dll->OriginalFirstThunk);
        for (size_t i = 0; entries[i]; ++i) {
            if (!IMAGE_SNAP_BY_ORDINAL(entries[i]) &&
                name == InCastrel<char>(entries[i] + offsetof(IMAGE_IMPORT_BY_NAME, Name))) {
                return InCastrel<ULONG_PTR>(dll->FirstThunk) + i;
            }
        }
    }
    throw std::runtime_error("no import named " + std::string(name));
}

void Store(ULONG_PTR* slot, ULONG_PTR address)
{
    DWORD protection = 0;
    VirtualProtect(slot, sizeof(*slot), PAGE_READWRITE, &protection);
    *slot = address;
    VirtualProtect(slot, sizeof(*slot), protection, &protection);
}

}  // namespace

ImportPatch::ImportPatch(const char* name, ULONG_PTR replacement)
    : m_pSlot(FindSlot(name)), m_Original(*m_pSlot)
{
    Store(m_pSlot, replacement);
}

ImportPatch::~ImportPatch()
{
    Store(m_pSlot, m_Original);
}

FARPROC LookupPatch::LookUp(HMODULE module, const char* name)
{
    const auto found = g_replacements.find(name);
    return found != g_replacements.end() ? reinterpret_cast<FARPROC>(found->second)
                                         : GetProcAddress(module, name);
}
