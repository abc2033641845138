#include "tests/support/Desktop.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <random>

namespace {

constexpr int kLineHeight = 19;
constexpr int kPageLines = 211;
constexpr int kPageHeight = kPageLines * kLineHeight;
constexpr int kLetterWidth = 9;
constexpr int kMargin = 10;
constexpr int kScrollStep = 6;  // pixels a frame

constexpr int kBlack = 16;
constexpr int kWhite = 235;
constexpr char kNoColour = '\x80';

struct Point {
    double X, Y;
};

using Letter = std::array<std::array<char, kLetterWidth>, kLineHeight>;

double DistanceToStroke(Point p, Point from, Point to)
{
    const Point along{to.X - from.X, to.Y - from.Y};
    const double share = ((p.X - from.X) * along.X + (p.Y - from.Y) * along.Y) /
                         std::max(along.X * along.X + along.Y * along.Y, 1.0);
    const double nearest = std::clamp(share, 0.0, 1.0);
    return std::hypot(from.X + nearest * along.X - p.X, from.Y + nearest * along.Y - p.Y);
}

// No real letter, but as hard to encode as one: four strokes of a pen, with smoothed edges.
Letter MakeLetter(std::minstd_rand& random)
{
    constexpr std::array kColumns{1.3, 4.0, 6.7};
    constexpr std::array kRows{2.3, 5.8, 5.8, 9.6, 13.2, 13.2};
    std::array<Point, 5> path{};
    for (Point& point : path) {
        point = {kColumns[random() % kColumns.size()], kRows[random() % kRows.size()]};
    }

    Letter letter{};
    for (int y = 0; y < kLineHeight; ++y) {
        for (int x = 0; x < kLetterWidth; ++x) {
            const Point pixel{static_cast<double>(x), static_cast<double>(y)};
            double ink = 0;
            for (size_t i = 1; i < path.size(); ++i) {
                ink = std::max(ink, 1.2 - DistanceToStroke(pixel, path[i - 1], path[i]));
            }
            letter[y][x] =
                static_cast<char>(std::lround(std::lerp(kWhite, kBlack, std::min(ink, 1.0))));
        }
    }
    return letter;
}

int LineLength(Desktop::Lines lines, int columns, std::minstd_rand& random)
{
    if (lines == Desktop::Lines::FullWidth) {
        return columns;
    }
    const int longest = lines == Desktop::Lines::Short ? columns / 4 : 2 * columns / 3;
    return longest - static_cast<int>(random() % (longest / 2));
}

int StepsScrolled(Desktop::Scrolling scrolling, int frame)
{
    switch (scrolling) {
    case Desktop::Scrolling::NowAndThen:
        return frame / 60 * 15 + std::max(frame % 60 - 44, 0);
    case Desktop::Scrolling::Always:
        return frame;
    default:
        return 0;
    }
}

}  // namespace

Desktop::Desktop(int width, int height, Lines lines, Scrolling scrolling)
    : m_Width(width),
      m_Height(height),
      m_Scrolling(scrolling),
      m_Page(width * kPageHeight, static_cast<char>(kWhite))
{
    std::minstd_rand random;
    std::array<Letter, 40> alphabet{};
    std::ranges::generate(alphabet, [&] { return MakeLetter(random); });

    for (int line = 0; line < kPageLines; ++line) {
        const int length = LineLength(lines, (width - 2 * kMargin) / kLetterWidth, random);
        for (int column = 0; column < length; ++column) {
            if (random() % 6 == 0) {
                continue;  // a blank
            }
            const Letter& letter = alphabet[random() % alphabet.size()];
            for (int y = 0; y < kLineHeight; ++y) {
                const int start =
                    (line * kLineHeight + y) * width + kMargin + column * kLetterWidth;
                std::ranges::copy(letter[y], &m_Page[start]);
            }
        }
    }
}

std::vector<char> Desktop::Frame(int number) const
{
    const int top = StepsScrolled(m_Scrolling, number) * kScrollStep;
    std::vector<char> frame(m_Width * m_Height * 3 / 2, kNoColour);
    for (int y = 0; y < m_Height; ++y) {
        std::copy_n(&m_Page[(top + y) % kPageHeight * m_Width], m_Width, &frame[y * m_Width]);
    }
    return frame;
}
