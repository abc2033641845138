#pragma once

#include <windows.h>

#include <map>
#include <string>

#include "tests/support/ImportPatch.h"

// An ImportPatch for the functions that Castrel.dll looks up by name. One at a time.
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
    static FARPROC LookUp(HMODULE module, const char* name)
    {
        const auto found = g_replacements.find(name);
        return found != g_replacements.end() ? reinterpret_cast<FARPROC>(found->second)
                                             : GetProcAddress(module, name);
    }

    static inline std::map<std::string, void*> g_replacements;
    ImportPatch m_Patch{"GetProcAddress", LookUp};
};
