#pragma once

#include <cstdint>
#include <vector>

// A screen that shows a long page of black 16-pixel text on white, at 30 frames a second.
class Desktop {
public:
    enum class Lines { Short, Medium, FullWidth };
    // NowAndThen: for half a second in every two.
    enum class Scrolling { Never, NowAndThen, Always };

    // Even sizes.
    Desktop(int width, int height, Lines lines, Scrolling scrolling);

    // In I420.
    std::vector<char> Frame(int number) const;

private:
    int m_Width;
    int m_Height;
    Scrolling m_Scrolling;
    std::vector<char> m_Page;  // luma; its end joins its start
};
