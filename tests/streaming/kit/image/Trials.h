#pragma once

#include <array>
#include <string>

// Holds the image primitives against plain models of what they should compute.

struct Size {
    int Width;
    int Height;
    bool operator==(const Size&) const = default;
};

struct Trial {
    Size Source;
    Size Target;    // for the primitives that change the size
    int Gap;        // bytes between the rows of every image
    int BandRows;   // for the resizes; at least 1
    unsigned Seed;  // of the picture; an odd one gives only 0 and 255, to provoke overflows
};

struct Outcome;
using Primitive = Outcome (*)(const Trial&);

struct NamedPrimitive {
    const char* Name;
    Primitive Try;
};
extern const std::array<NamedPrimitive, 9> kPrimitives;

// Runs the primitive with every variant of the kernels that this processor supports. Gives an empty
// text when each one answers as it should, agrees with the model, gives the very bytes of the
// scalar variant and leaves all other bytes alone.
std::string FindFault(Primitive primitive, const Trial& trial);
