#pragma once

#include <cstdint>
#include <span>

namespace kit {

// Where the multiplexer puts its packets.
class DataWriter {
public:
    virtual ~DataWriter() = default;
    virtual int Write(std::span<const uint8_t> bytes) = 0;
};

}  // namespace kit
