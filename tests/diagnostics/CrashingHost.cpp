// Takes the steps on its command line, then crashes. A step is one of these, or a DLL to load:
//   filter     install a crash filter that ends the process with code 42
//   unload     the DLL loaded last
//   bystander  start a thread that waits for this one to end, and then exits with 0
//   thread     crash on another thread, and wait for it to end
//   inside     crash in Velorin.dll, loaded last, by making a record at address 0
//   crowd      have other threads crash at the same moment as this one
#include <windows.h>

#include <latch>
#include <string_view>
#include <thread>

#include "tests/support/Process.h"

namespace {

void Crash()
{
    volatile int* volatile nowhere = nullptr;
    *nowhere = 0;
}

void StartBystander()
{
    std::thread([crashing = OpenThread(SYNCHRONIZE, FALSE, GetCurrentThreadId())] {
        WaitForSingleObject(crashing, INFINITE);
        ExitProcess(0);
    }).detach();
}

void GatherCrowd()
{
    constexpr int kOthers = 7;
    static std::latch ready(kOthers + 1);
    for (int i = 0; i < kOthers; ++i) {
        std::thread([] {
            ready.arrive_and_wait();
            Crash();
        }).detach();
    }
    ready.arrive_and_wait();
}

}  // namespace

int main(int argc, char** argv)
{
    SetErrorMode(SEM_NOGPFAULTERRORBOX);
    HMODULE library = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string_view step = argv[i];
        if (step == "filter") {
            SetUnhandledExceptionFilter([](EXCEPTION_POINTERS*) -> LONG { ExitProcess(42); });
        } else if (step == "unload") {
            FreeLibrary(library);
        } else if (step == "bystander") {
            StartBystander();
        } else if (step == "thread") {
            std::thread(Crash).join();
            return 0;
        } else if (step == "inside") {
            GetExport<void(void*)>(library, "_ZN26HttpLiveStreamConfigParamsC1Ev")(nullptr);
        } else if (step == "crowd") {
            GatherCrowd();
        } else if (library = LoadLibraryA(argv[i]); !library) {
            return 1;
        }
    }
    Crash();
}
