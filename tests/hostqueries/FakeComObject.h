#pragma once

// Needs CINTERFACE defined before the first Windows header.
#include <windows.h>

#include <objbase.h>

#include <type_traits>

// The references to all fake objects that have been handed out and not yet released.
inline int g_comReferences;

// A COM object whose methods a test fills in one by one. The others stay null, so code that calls
// anything unforeseen, a setter above all, crashes the test.
template <typename Interface>
struct FakeComObject : Interface {
    FakeComObject()
    {
        this->lpVtbl = &Methods;
        Methods.AddRef = [](Interface*) -> ULONG { return ++g_comReferences; };
        Methods.Release = [](Interface*) -> ULONG { return --g_comReferences; };
    }
    FakeComObject(const FakeComObject&) = delete;
    FakeComObject& operator=(const FakeComObject&) = delete;

    template <typename Pointer>
    HRESULT HandOut(Pointer* out)
    {
        ++g_comReferences;
        *out = static_cast<Interface*>(this);
        return S_OK;
    }

    std::remove_cvref_t<decltype(*Interface::lpVtbl)> Methods{};
};
