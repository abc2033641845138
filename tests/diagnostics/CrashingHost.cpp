// Takes the steps on its command line, then crashes. A step is "filter" (install a crash filter
// that ends the process with code 42), "unload" (the DLL loaded last), or a DLL to load.
#include <windows.h>

#include <string_view>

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
        } else if (library = LoadLibraryA(argv[i]); !library) {
            return 1;
        }
    }
    volatile int* volatile nowhere = nullptr;
    *nowhere = 0;
}
