#pragma once

#include <windows.h>

// Sends a DLL's calls of one system function elsewhere, for as long as it lives. That is how
// a test makes the system fail; its own calls still reach the real function.
class ImportPatch {
public:
    // Throws when the DLL does not import the name.
    template <typename Function>
    ImportPatch(const char* name, Function* replacement, const char* dll = "Castrel.dll")
        : m_pSlot(FindSlot(dll, name)), m_pOriginal(Exchange(reinterpret_cast<void*>(replacement)))
    {}
    ~ImportPatch() { Exchange(m_pOriginal); }
    ImportPatch(const ImportPatch&) = delete;
    ImportPatch& operator=(const ImportPatch&) = delete;

private:
    static void** FindSlot(const char* dll, const char* name);
    void* Exchange(void* function) const;

    void** m_pSlot;
    void* m_pOriginal;
};

// Takes the place of any function that fails with null or FALSE.
inline void* Fail()
{
    return nullptr;
}
