/*
 * Walks a text as JUCE's recursive JSON parser would, to learn how deep it nests before that
 * parser is given it. jsonNestsWithin keeps a state, a depth and one flag per open level in place
 * of a call stack, while the skip helpers move its pointer past one token and report whether the
 * parser would go on. Where the parser would stop, the answer is true, since nothing deeper is
 * read; a bracket past the limit gives false.
 */
#include "library/JsonDepth.h"

#include <algorithm>
#include <array>

namespace tvl
{
namespace
{
using Text = juce::String::CharPointerType;

// Sizes the per-level flags in jsonNestsWithin, which clamps its limit to this so that depth
// cannot index past them.
constexpr int maxTrackedDepth = 1024;

// What the walk found where JUCE's parser would be.
enum class Step
{
    next,    // go on
    stopped, // the parser throws or finishes here: nothing after this is read
    refused  // the walk cannot follow the parser exactly
};

// A string after its opening quote, as JSONParser::parseString reads it.
Step skipString (Text& p, juce::juce_wchar quote)
{
    for (;;)
    {
        auto c = p.getAndAdvance();

        if (c == quote)
            return Step::next;

        if (c == '\\')
        {
            // Taking the escaped character here keeps an escaped quote from reaching the
            // comparison above and ending the string early.
            c = p.getAndAdvance();

            if (c == 'u')
            {
                c = 0;

                for (int i = 0; i < 4; ++i)
                {
                    const int digit = juce::CharacterFunctions::getHexDigitValue (p.getAndAdvance());

                    if (digit < 0)
                        return Step::stopped;

                    c = (juce::juce_wchar) ((c << 4) + (juce::juce_wchar) digit);
                }
            }
            else if (c == 'a' || c == 'b' || c == 'f' || c == 'n' || c == 'r' || c == 't')
            {
                c = 1; // an ordinary character from here on
            }
        }

        // Catches the end of the text, also right after a backslash, so the pointer is not moved
        // on beyond the terminator.
        if (c == 0)
            return Step::stopped;
    }
}

// A number from its first digit, as JSONParser::parseNumber reads it: whole
// digits, or the text CharacterFunctions::readDoubleValue takes once a '.' or
// an exponent shows up.
Step skipNumber (Text& p)
{
    // Kept because a '.' or an exponent sends the walk back to read the number again from its
    // first digit.
    const auto start = p;
    p.getAndAdvance();

    for (;;)
    {
        const auto last = p;
        const auto c = p.getAndAdvance();

        if (c >= '0' && c <= '9')
            continue;

        if (c == 'e' || c == 'E' || c == '.')
            break;

        if (juce::CharacterFunctions::isWhitespace (c) || c == ',' || c == '}' || c == ']' || c == 0)
        {
            // Puts the delimiter back, since State::afterValue has to see the ',' or the closing
            // bracket itself.
            p = last;
            return Step::next;
        }

        return Step::stopped;
    }

    p = start;
    bool point = false;

    for (;;)
    {
        if (p.isDigit())
            ++p;
        else if (! point && *p == '.')
        {
            ++p;
            point = true;
        }
        else
            break;
    }

    if (*p == 'e' || *p == 'E')
    {
        const auto exponent = p;
        ++p;

        if (*p == '-' || *p == '+')
            ++p;

        const auto digits = p;

        while (p.isDigit())
            ++p;

        // An exponent without digits is not part of the number: for "1e+" the pointer returns to
        // the 'e', which State::afterValue then takes as an error.
        if (p == digits)
            p = exponent;
    }

    return Step::next;
}

// Advances while comparing, so after a mismatch p stands at the differing character. The text's
// terminator matches no letter of rest, which ends the comparison there.
bool matches (Text& p, const char* rest)
{
    for (; *rest != 0; ++rest)
    {
        if (*p != (juce::juce_wchar) *rest)
            return false;

        ++p;
    }

    return true;
}
} // namespace

bool jsonNestsWithin (const juce::String& text, int limit)
{
    // A negative limit becomes 0, which refuses a text as soon as it opens its first bracket.
    limit = std::clamp (limit, 0, maxTrackedDepth);

    enum class State
    {
        value,
        arrayItem,
        objectKey,
        afterValue
    };

    // Indexed by depth, which is 1 inside the outermost bracket; index 0 stays unused, hence the
    // extra element.
    std::array<bool, maxTrackedDepth + 1> isObject {};
    int depth = 0;
    auto p = text.getCharPointer().findEndOfWhitespace();
    State state;

    // The limit is checked before the flag is written, which keeps the index inside the array.
    // With a limit of 2, "[[[" opens levels 1 and 2 and fails on the third.
    const auto open = [&] (bool object)
    {
        if (++depth > limit)
            return false;

        isObject[(size_t) depth] = object;
        return true;
    };

    // JSON::parse starts with an object or an array; anything else gives nothing.
    if (*p == '{')
        state = State::objectKey;
    else if (*p == '[')
        state = State::arrayItem;
    else
        return true;

    // Has to run before p advances, because the kind of bracket is read from *p.
    if (! open (*p == '{'))
        return false;

    ++p;

    // Each pass takes one step of the state machine. For [1,{"a":2}] depth goes 1, 2, 1, 0, and
    // the pass that finds 0 returns true.
    for (;;)
    {
        auto step = Step::next;
        p = p.findEndOfWhitespace();

        switch (state)
        {
            case State::objectKey:
            {
                const auto c = p.getAndAdvance();

                // Reached after a comma as well as after '{', so both {} and {"a":1,} close here.
                if (c == '}')
                {
                    --depth;
                    state = State::afterValue;
                    break;
                }

                if (c != '"')
                    return true;

                if (skipString (p, '"') != Step::next)
                    return true;

                p = p.findEndOfWhitespace();

                if (p.getAndAdvance() != ':')
                    return true;

                state = State::value;
                break;
            }

            case State::arrayItem:
                if (*p == ']')
                {
                    ++p;
                    --depth;
                    state = State::afterValue;
                }
                else if (*p == 0)
                {
                    return true;
                }
                else
                {
                    // The character stays unread, because State::value takes it on the next pass.
                    state = State::value;
                }

                break;

            case State::value:
            {
                const auto c = p.getAndAdvance();
                // Set ahead of the branches so that plain values need not do it; an opening
                // bracket replaces it with the state for its first item.
                state = State::afterValue;

                if (c == '{' || c == '[')
                {
                    if (! open (c == '{'))
                        return false;

                    state = c == '{' ? State::objectKey : State::arrayItem;
                }
                else if (c == '"' || c == '\'')
                {
                    step = skipString (p, c);
                }
                else if (c == '-')
                {
                    // JUCE takes whatever follows as the first digit, a bracket or a quote included.
                    p = p.findEndOfWhitespace();
                    step = *p >= '0' && *p <= '9' ? skipNumber (p) : Step::refused;
                }
                else if (c >= '0' && c <= '9')
                {
                    // skipNumber expects the pointer on the first digit, which the read above has
                    // already passed.
                    --p;
                    step = skipNumber (p);
                }
                else if (c == 't')
                {
                    step = matches (p, "rue") ? Step::next : Step::stopped;
                }
                else if (c == 'f')
                {
                    step = matches (p, "alse") ? Step::next : Step::stopped;
                }
                else if (c == 'n')
                {
                    step = matches (p, "ull") ? Step::next : Step::stopped;
                }
                else
                {
                    step = Step::stopped;
                }

                break;
            }

            case State::afterValue:
            {
                // The parser reads nothing after the outermost value.
                if (depth == 0)
                    return true;

                const auto c = *p;

                // The flag of the innermost open level decides what is legal: a comma leads to a
                // key in an object and to an item in an array, and "[1}" ends the walk. After a
                // closing bracket the state stays the same, so the next pass judges the enclosing
                // level.
                if (c == ',')
                    state = isObject[(size_t) depth] ? State::objectKey : State::arrayItem;
                else if (c == (isObject[(size_t) depth] ? '}' : ']'))
                    --depth;
                else
                    return true;

                ++p;
                break;
            }
        }

        // The parser reads no further, so the depth reached so far, which is within the limit, is
        // final.
        if (step == Step::stopped)
            return true;

        if (step == Step::refused)
            return false;
    }
}
} // namespace tvl
