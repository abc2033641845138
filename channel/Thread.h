#pragma once

#include <windows.h>

#include <memory>
#include <new>
#include <utility>

#include "diagnostics/UniqueHandle.h"

// Runs `body`, which must not throw, on a new thread; empty when there is no thread to be had.
//
// The thread holds a reference to this DLL and gives it up only after `body` has been destroyed, so
// the host may unload the library while it runs.
template <typename Body>
UniqueHandle StartThread(Body body)
{
    struct Start {
        Body Run;
        HMODULE Library;
    };
    const LPTHREAD_START_ROUTINE routine = [](void* argument) -> DWORD {
        std::unique_ptr<Start> start(static_cast<Start*>(argument));
        const auto library = start->Library;
        start->Run();
        start.reset();
        FreeLibraryAndExitThread(library, 0);
    };

    std::unique_ptr<Start> start(new (std::nothrow) Start{std::move(body), nullptr});
    if (!start || !GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                                      reinterpret_cast<const char*>(routine), &start->Library)) {
        return nullptr;
    }
    UniqueHandle thread(CreateThread(nullptr, 0, routine, start.get(), 0, nullptr));
    if (thread) {
        static_cast<void>(start.release());
    } else {
        FreeLibrary(start->Library);
    }
    return thread;
}
