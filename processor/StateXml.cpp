#include "processor/StateXml.h"

#include <cstring>

namespace
{
// A song nests three deep (root, track, pattern); anything far deeper is not one.
constexpr int maxElementDepth = 16;

using Text = juce::String::CharPointerType;

bool isNameChar (juce::juce_wchar c)
{
    return juce::CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == '-' || c == ':' || c == '.';
}

Text endOfName (Text p)
{
    while (isNameChar (*p))
        ++p;

    return p;
}

// Walks the text the way juce::XmlDocument reads it, step for step, but keeps
// only a count of open elements instead of recursing. The parser carries on
// after most of its errors, so the walk does too. The few inputs where the
// parser would read past the end of the text, or parse an entity's name as
// more elements, are refused rather than followed.
class XmlWalk
{
public:
    explicit XmlWalk (const juce::String& text) : input (text.getCharPointer()) {}

    // True when the document element is read whole (ended by "/>" or by its
    // closing tag) and nothing nests deeper than limit.
    bool readsCompleteWithin (int limit)
    {
        if (input.isEmpty())
            return false;

        skipNextWhiteSpace();

        if (juce::CharacterFunctions::compareUpTo (input, juce::CharPointer_ASCII ("<?xml"), 5) == 0)
            return false; // an unterminated declaration: the parser reads nothing

        int depth = 0;
        bool inChildren = false;

        for (;;)
        {
            if (refused)
                return false;

            if (! inChildren)
            {
                const auto head = readElementHead();

                if (head == Head::opened)
                {
                    if (++depth > limit)
                        return false;

                    inChildren = true;
                    continue;
                }

                if (depth == 0)
                    return head == Head::empty && ! refused;

                // A child that is no element ends its parent's children.
                if (head != Head::none)
                {
                    inChildren = true;
                    continue;
                }
            }
            else
            {
                const auto step = readChildStep();

                if (step == Child::more)
                    continue;

                if (step == Child::element)
                {
                    inChildren = false;
                    continue;
                }

                if (depth == 1)
                    return step == Child::closed && ! refused;
            }

            // The element whose children were being read is complete.
            --depth;
            inChildren = true;

            if (depth == 0)
                return false;
        }
    }

private:
    enum class Head
    {
        none,
        empty,
        opened,
        ended
    };
    enum class Child
    {
        more,
        element,
        closed,
        ended
    };

    Text input;
    bool outOfData = false;
    bool refused = false;

    juce::juce_wchar readNextChar()
    {
        const auto c = input.getAndAdvance();

        if (c == 0)
        {
            outOfData = true;
            --input;
        }

        return c;
    }

    bool skipPast (const char* marker, int markerLength)
    {
        const int end = input.indexOf (juce::CharPointer_ASCII (marker));

        if (end < 0)
            return false;

        input += end + markerLength;
        return true;
    }

    void skipNextWhiteSpace()
    {
        for (;;)
        {
            input.incrementToEndOfWhitespace();

            if (input.isEmpty())
            {
                outOfData = true;
                return;
            }

            if (*input == '<')
            {
                if (input[1] == '!' && input[2] == '-' && input[3] == '-')
                {
                    input += 4;

                    if (! skipPast ("-->", 3))
                    {
                        outOfData = true;
                        return;
                    }

                    continue;
                }

                if (input[1] == '?')
                {
                    input += 2;

                    if (! skipPast ("?>", 2))
                    {
                        outOfData = true;
                        return;
                    }

                    continue;
                }
            }

            return;
        }
    }

    // Returns true when the entity is one the parser would read as elements.
    bool readEntity()
    {
        ++input;

        for (const auto* known : { "amp;", "quot;", "apos;", "lt;", "gt;" })
        {
            const int length = (int) std::strlen (known);

            if (input.compareIgnoreCaseUpTo (juce::CharPointer_ASCII (known), length) == 0)
            {
                input += length;
                return false;
            }
        }

        if (*input == '#')
        {
            ++input;

            if (*input == 'x' || *input == 'X')
            {
                ++input;

                for (int numChars = 0; input[0] != ';'; ++input)
                {
                    if (juce::CharacterFunctions::getHexDigitValue (input[0]) < 0 || ++numChars > 8)
                        break;
                }

                // The parser steps over the offending character, even the end of the text.
                if (input[0] == 0)
                {
                    refused = true;
                    return false;
                }

                ++input;
            }
            else if (input[0] >= '0' && input[0] <= '9')
            {
                for (int numChars = 0;; ++input)
                {
                    if (input[0] == 0)
                        return false;

                    if (input[0] == ';' || ++numChars > 12)
                        break;
                }

                ++input;
            }

            return false;
        }

        const int semicolon = input.indexOf ((juce::juce_wchar) ';');

        if (semicolon < 0)
        {
            outOfData = true;
            return false;
        }

        // Without a document type, an unknown entity stands for its own name.
        const bool startsElement = *input == '<' && semicolon >= 2;
        input += semicolon + 1;
        return startsElement;
    }

    void readQuotedString()
    {
        const auto quote = readNextChar();

        while (! outOfData)
        {
            const auto c = readNextChar();

            if (c == quote)
                break;

            --input;

            if (c == '&')
            {
                readEntity();
                continue;
            }

            for (;;)
            {
                const auto character = *input;

                if (character == quote)
                {
                    ++input;
                    return;
                }

                if (character == '&')
                    break;

                if (character == 0)
                {
                    outOfData = true;
                    break;
                }

                ++input;
            }
        }
    }

    // XmlDocument::readNextElement up to its children.
    Head readElementHead()
    {
        skipNextWhiteSpace();

        if (outOfData || *input != '<')
            return Head::none;

        ++input;
        auto end = endOfName (input);

        if (end == input)
        {
            skipNextWhiteSpace();
            end = endOfName (input);

            if (end == input)
                return Head::none;
        }

        input = end;

        for (;;)
        {
            skipNextWhiteSpace();
            const auto c = *input;

            if (c == '/' && input[1] == '>')
            {
                input += 2;
                return Head::empty;
            }

            if (c == '>')
            {
                ++input;
                return Head::opened;
            }

            // A quote opens a value only after a name and '='.
            if (! isNameChar (c))
                return Head::ended;

            input = endOfName (input);
            skipNextWhiteSpace();

            if (readNextChar() != '=')
                return Head::ended;

            skipNextWhiteSpace();

            if (*input != '"' && *input != '\'')
                return Head::ended;

            readQuotedString();
        }
    }

    // One turn of XmlDocument::readChildElements.
    Child readChildStep()
    {
        const auto beforeSpace = input;
        skipNextWhiteSpace();

        if (outOfData)
            return Child::ended;

        if (*input == '<')
        {
            if (input[1] == '/')
            {
                const int closeTag = input.indexOf ((juce::juce_wchar) '>');

                if (closeTag < 0)
                    return Child::ended;

                input += closeTag + 1;
                return Child::closed;
            }

            if (input[1] == '!'
                && juce::CharacterFunctions::compareUpTo (input + 2, juce::CharPointer_ASCII ("[CDATA["), 7) == 0)
            {
                input += 9;

                if (! skipPast ("]]>", 3))
                    outOfData = true;

                return Child::more;
            }

            return Child::element;
        }

        input = beforeSpace;

        for (;;)
        {
            const auto c = *input;

            if (c == '<')
            {
                if (input[1] == '!' && input[2] == '-' && input[3] == '-')
                {
                    input += 4;

                    if (! skipPast ("-->", 3))
                    {
                        outOfData = true;
                        return Child::ended;
                    }

                    continue;
                }

                return Child::more;
            }

            if (c == 0)
            {
                outOfData = true;
                return Child::ended;
            }

            if (c == '&')
            {
                if (readEntity())
                    refused = true;

                if (refused)
                    return Child::ended;

                continue;
            }

            while (*input != '<' && *input != '&')
            {
                if (*input == 0)
                {
                    outOfData = true;
                    return Child::ended;
                }

                ++input;
            }
        }
    }
};
} // namespace

std::unique_ptr<juce::XmlElement> parseStateXml (const juce::String& text)
{
    if ((juce::int64) text.getNumBytesAsUTF8() > maxStateTextBytes)
        return {};

    if (text.containsIgnoreCase ("<!DOCTYPE"))
        return {};

    // The parser recurses once per level, and it takes a document cut short
    // inside its first tag for a whole one.
    if (! XmlWalk (text).readsCompleteWithin (maxElementDepth))
        return {};

    return juce::parseXML (text);
}
