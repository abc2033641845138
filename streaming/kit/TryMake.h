#pragma once

#include <memory>
#include <new>

namespace kit {

// std::make_unique for the places that report a lack of memory by a result code.
template <typename Object>
std::unique_ptr<Object> TryMake()
{
    return std::unique_ptr<Object>(new (std::nothrow) Object());
}

}  // namespace kit
