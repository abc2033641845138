// Compiled by clang, since GCC has no __try.
#include "diagnostics/ExceptionGuard.h"

namespace {

// Set in the codes that language run times raise (Microsoft C++: 0xE06D7363), clear in the
// system's own, such as an access violation.
constexpr unsigned long kCustomerBit = 0x20000000;

// GCC throws and unwinds with three codes that end in the letters "GCC".
constexpr unsigned long kGccMask = 0x00FFFFFF;
constexpr unsigned long kGccLetters = 0x00474343;

bool IsForeignThrow(unsigned long code)
{
    return (code & kCustomerBit) != 0 && (code & kGccMask) != kGccLetters;
}

}  // namespace

void CallDroppingForeignExceptions(DebugHandler handler, char* line)
{
    __try {
        handler(line);
    } __except (IsForeignThrow(__exception_code())) {
    }
}
