#pragma once

#include <windows.h>

#include <map>
#include <string>

// Sends Castrel.dll's calls of one system function to a replacement for as long as it lives. Only
// that DLL's import table changes, so the replacement can still call the real function.
class ImportPatch {
public:
    // Throws when the DLL does not import the function.
    template <typename Function>
    ImportPatch(const char* name, Function* replacement)
        : ImportPatch(name, reinterpret_cast<ULONG_PTR>(replacement))
    {}
    ~ImportPatch();
    ImportPatch(const ImportPatch&) = delete;
    ImportPatch& operator=(const ImportPatch&) = delete;

private:
    ImportPatch(const char* name, ULONG_PTR replacement);

    ULONG_PTR* m_pSlot;
    ULONG_PTR m_Original;
};

// The same for the functions that Castrel.dll looks up by name. One at a time.
class LookupPatch {
public:
    ~LookupPatch() { g_replacements.clear(); }

    template <typename Function>
    static void Replace(const char* name, Function* replacement)
    {
        g_replacements[name] = reinterpret_cast<void*>(replacement);
    }
    static void Hide(const char* name) { g_replacements[name] = nullptr; }

private:
    static FARPROC LookUp(HMODULE module, const char* name);

    static inline std::map<std::string, void*> g_replacements;
    ImportPatch m_Patch{"GetProcAddress", LookUp};
};
