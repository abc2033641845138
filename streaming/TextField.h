#pragma once

#include <algorithm>
#include <cstring>

// Fills a record's text field: the text, cut to fit, and zeros behind it. A null text is empty.
// Reads no more than fits, so the text may be another field that lacks its NUL.
template <size_t Capacity>
void SetTextField(char (&field)[Capacity], const char* text)
{
    const size_t length = text ? strnlen(text, Capacity - 1) : 0;
    std::fill(std::copy_n(text, length, field), field + Capacity, '\0');
}
