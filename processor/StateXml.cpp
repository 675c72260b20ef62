#include "processor/StateXml.h"

#include <cstring>

namespace
{
// A song nests three deep (root, track, pattern); anything far deeper is not one.
constexpr int maxElementDepth = 16;

// A comment, CDATA section or processing instruction starting at p: the
// length of its opening and its end marker, which the parser looks for after
// the opening. Null marker for anything else.
struct Skipped
{
    int openingLength = 0;
    const char* endMarker = nullptr;
};

Skipped skippedAt (const char* p)
{
    if (p[1] == '?')
        return { 2, "?>" };

    if (std::strncmp (p, "<!--", 4) == 0)
        return { 4, "-->" };

    if (std::strncmp (p, "<![CDATA[", 9) == 0)
        return { 9, "]]>" };

    return {};
}

// Counts element nesting without parsing. Comments, CDATA and processing
// instructions are skipped whole: a "</" inside one closes nothing, and
// counting it would let deeper nesting through.
bool nestsWithin (const char* text, int limit)
{
    int depth = 0;
    bool inTag = false;
    char quote = 0;

    for (const char* p = text; *p != 0; ++p)
    {
        const char c = *p;

        if (inTag)
        {
            if (quote != 0)
            {
                if (c == quote)
                    quote = 0;
            }
            else if (c == '"' || c == '\'')
            {
                quote = c;
            }
            else if (c == '/' && p[1] == '>')
            {
                --depth;
                inTag = false;
                ++p;
            }
            else if (c == '>')
            {
                inTag = false;
            }

            continue;
        }

        if (c != '<')
            continue;

        if (const auto skipped = skippedAt (p); skipped.endMarker != nullptr)
        {
            const char* end = std::strstr (p + skipped.openingLength, skipped.endMarker);

            if (end == nullptr)
                return true; // unterminated: the parser reads nothing after it

            p = end + std::strlen (skipped.endMarker) - 1;
        }
        else if (p[1] == '/')
        {
            --depth;
        }
        else if (p[1] != '!' && p[1] != '?')
        {
            if (++depth > limit)
                return false;

            inTag = true;
        }
    }

    return true;
}
} // namespace

std::unique_ptr<juce::XmlElement> parseStateXml (const juce::String& text)
{
    if ((juce::int64) text.getNumBytesAsUTF8() > maxStateTextBytes)
        return {};

    if (text.containsIgnoreCase ("<!DOCTYPE"))
        return {};

    if (! nestsWithin (text.toRawUTF8(), maxElementDepth))
        return {};

    return juce::parseXML (text);
}
