#include <cxxabi.h>
#include <gtest/gtest.h>

#include <exception>
#include <future>

namespace {

// Naming __cxa_get_globals here links the DLLs' version of it into this program.
TEST(RunTime, EachThreadHasExceptionsOfItsOwn)
{
    try {
        throw 0;
    } catch (int) {
        EXPECT_NE(std::async(std::launch::async, abi::__cxa_get_globals).get(),
                  abi::__cxa_get_globals());
        EXPECT_FALSE(std::async(std::launch::async, std::current_exception).get());
        EXPECT_TRUE(std::current_exception());
    }
    EXPECT_FALSE(std::current_exception());
}

}  // namespace
