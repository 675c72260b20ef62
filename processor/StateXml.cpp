#include "processor/StateXml.h"

namespace
{
// A song nests three deep (root, track, pattern); anything far deeper is not one.
constexpr int maxElementDepth = 16;

// Counts element nesting without parsing. Comments and CDATA are not looked
// into, so a '<' inside them can only make the count too high, never too low.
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

        if (p[1] == '/')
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
