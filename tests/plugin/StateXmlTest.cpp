#include "processor/StateXml.h"

#include <gtest/gtest.h>

namespace
{
// Pieces that JUCE's XML parser reads in its own way: quotes of either kind
// holding markup, entities, comments, instructions and CDATA holding tags.
const char* const attributeValues[] = {
    R"("<b>")", R"('"</a>')", R"("'/>")", R"('&lt;c&gt;')", R"("&#60;d&#x3e;")", R"("&unknown;<e>")", R"('')",
};

const char* const texts[] = {
    "plain text",      "<!-- <f> </a> -->", "<![CDATA[ <g> </a> ]]>", "<?pi <h> ?>",
    "&amp;&#60;i&gt;", "\r\n\t ",           "x<!--</a>-->y",
};

// A document JUCE reads whole, with depth elements open at the deepest point.
juce::String randomElement (juce::Random& random, int depth)
{
    const juce::String name =
        juce::String ("n") + juce::String (random.nextInt (3)) + (random.nextBool() ? "_x.y" : "");
    juce::String text = "<" + name;

    for (int i = random.nextInt (3); --i >= 0;)
        text << (random.nextBool() ? " " : "\n") << "a" << i << (random.nextBool() ? "=" : " = ")
             << attributeValues[random.nextInt ((int) std::size (attributeValues))];

    if (depth == 0)
        return text + (random.nextBool() ? " />" : "/>");

    text << ">";
    const int count = 1 + random.nextInt (3);
    const int deep = random.nextInt (count);

    for (int i = 0; i < count; ++i)
    {
        if (random.nextBool())
            text << texts[random.nextInt ((int) std::size (texts))];

        const int childDepth = i == deep ? depth - 1 : random.nextInt (depth);

        if (childDepth == 1 && random.nextBool())
            text << "<leaf>" << texts[random.nextInt ((int) std::size (texts))] << "</leaf>";
        else
            text << randomElement (random, childDepth);
    }

    return text + "</" + (random.nextBool() ? name : juce::String ("anything")) + " >";
}

juce::String deep (const char* open, int times)
{
    return juce::String::repeatedString (open, times);
}
} // namespace

TEST (StateXml, ReadsWhatJuceReadsAndMeasuresItsDepthTheSameWay)
{
    juce::Random random (99);

    for (int i = 0; i < 3000; ++i)
    {
        const int depth = 1 + random.nextInt (14);
        const auto element = randomElement (random, depth);
        ASSERT_NE (juce::parseXML (element), nullptr) << element;

        // Sixteen levels are read, one more is refused.
        const auto document = [&random] (const juce::String& root)
        {
            return juce::String (random.nextBool() ? "<?xml version=\"1.0\"?> " : "") + root
                + (random.nextBool() ? " trailing <ignored" : "");
        };
        const auto wrapped = deep ("<w>", 16 - depth) + element + deep ("</w>", 16 - depth);
        ASSERT_NE (parseStateXml (document (wrapped)), nullptr) << wrapped;
        ASSERT_EQ (parseStateXml (document ("<w>" + wrapped + "</w>")), nullptr) << wrapped;
    }
}

TEST (StateXml, RefusesHiddenNestingAndDocumentsCutShort)
{
    // Each would take JUCE's parser 30000 levels down.
    const juce::String hiding[] = {
        "<r><a'>" + deep ("<b>", 30000) + "'",        "<r><a\">" + deep ("<b>", 30000) + "\"",
        "<r><a b=c '>" + deep ("<b>", 30000) + "'",   "<r>&#1" + deep ("<b>", 30000),
        "<r><!-- x --><? y ?>" + deep ("<b>", 30000),
    };

    for (const auto& text : hiding)
        EXPECT_EQ (parseStateXml (text), nullptr) << text.substring (0, 20);

    // JUCE reads an entity it does not know as its own name, and a name
    // starting with '<' as more elements; such text is no song.
    EXPECT_EQ (parseStateXml ("<r>&<b>" + deep ("<c>", 10) + ";</r>"), nullptr);
    EXPECT_EQ (parseStateXml ("<r a='&#x"), nullptr);

    const juce::String song =
        R"(<?xml version="1.0" encoding="UTF-8"?> <S v="1" k="0"><T i="0" n="a&amp;b"><P s="0"/></T></S>)";
    ASSERT_NE (parseStateXml (song), nullptr);

    // JUCE accepts a cut inside the root's tag, after a whole attribute, as a song with no tracks.
    int acceptedByJuce = 0;

    for (int length = 1; length < song.length(); ++length)
    {
        const auto cut = song.substring (0, length);
        acceptedByJuce += juce::parseXML (cut) != nullptr ? 1 : 0;
        EXPECT_EQ (parseStateXml (cut), nullptr) << cut;
    }

    EXPECT_GT (acceptedByJuce, 0);

    for (const char* broken : { "<S v=1><T i='0'/></S>", "<S><T i='0'/></S", "<S><T i='0'/></" })
        EXPECT_EQ (parseStateXml (broken), nullptr) << broken;
}
