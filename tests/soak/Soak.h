#pragma once

#include <cstdlib>
#include <string>

// The settings that scripts/soak hands to every soak program.

inline unsigned SoakSeed()
{
    const char* seed = std::getenv("SOAK_SEED");
    return seed ? std::stoul(seed) : 1;
}

// `full` rounds, or a twentieth of them in a brief run.
inline int SoakRounds(int full)
{
    return std::getenv("SOAK_BRIEF") ? full / 20 : full;
}
