/*
 * Scans a file name for each "bpm" from left to right, trying the digits before it and then those
 * after it. The characters are copied into a vector first, so the scan can step backwards by
 * index. The first number in range wins; one out of range does not end the search.
 */
#include "library/FileNameTempo.h"

#include <vector>

namespace tvl
{
namespace
{
constexpr int minNamedBpm = 50;
constexpr int maxNamedBpm = 250;

bool isSeparator (juce::juce_wchar c)
{
    return c == ' ' || c == '_' || c == '-';
}
bool isDigit (juce::juce_wchar c)
{
    return c >= '0' && c <= '9';
}

// Saturates, so a long run of digits cannot overflow and still reads as too large.
int readDigits (const std::vector<juce::juce_wchar>& text, size_t from, size_t to)
{
    int value = 0;

    for (size_t i = from; i < to; ++i)
        value = juce::jmin (value * 10 + static_cast<int> (text[i] - '0'), 100000);

    return value;
}

bool inRange (int bpm)
{
    return bpm >= minNamedBpm && bpm <= maxNamedBpm;
}
} // namespace

double bpmFromFileName (const juce::String& name)
{
    const auto lower = name.toLowerCase();
    std::vector<juce::juce_wchar> text;

    for (auto p = lower.getCharPointer(); ! p.isEmpty();)
        text.push_back (p.getAndAdvance());

    const size_t n = text.size();

    // Written as i + 3 <= n because n is unsigned: n - 3 would wrap around for a name of fewer
    // than three characters.
    for (size_t i = 0; i + 3 <= n; ++i)
    {
        if (text[i] != 'b' || text[i + 1] != 'p' || text[i + 2] != 'm')
            continue;

        // In "house_124bpm" i is 9, end stays at 9 and begin moves back to 6, so the digits read
        // are 124.
        size_t end = i;
        while (end > 0 && isSeparator (text[end - 1]))
            --end;

        size_t begin = end;
        while (begin > 0 && isDigit (text[begin - 1]))
            --begin;

        if (begin < end && inRange (readDigits (text, begin, end)))
            return readDigits (text, begin, end);

        begin = i + 3;
        while (begin < n && isSeparator (text[begin]))
            ++begin;

        end = begin;
        while (end < n && isDigit (text[end]))
            ++end;

        if (begin < end && inRange (readDigits (text, begin, end)))
            return readDigits (text, begin, end);
    }

    return 0.0;
}
} // namespace tvl
