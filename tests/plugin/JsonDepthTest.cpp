#include "library/JsonDepth.h"

#include <gtest/gtest.h>

namespace
{
int depthOf (const juce::var& v)
{
    int inner = 0;

    if (const auto* array = v.getArray())
        for (const auto& item : *array)
            inner = std::max (inner, depthOf (item));
    else if (auto* object = v.getDynamicObject())
        for (const auto& property : object->getProperties())
            inner = std::max (inner, depthOf (property.value));
    else
        return 0;

    return inner + 1;
}

// Strings and numbers that JUCE's parser reads but a walk knowing only plain
// double-quoted JSON would misread.
const char* const tricky[] = {
    R"('"')",
    R"("'")",
    R"('"[{')",
    R"("'[{")",
    R"("\"[")",
    R"('\'{')",
    R"("\\")",
    R"('\\')",
    R"("\u005b\u0022")",
    R"('\/\b\f\n\r\t\a')",
    R"("]}")",
    "-  7",
    "1.5e+3",
    "3.",
    "0.25e-2",
    "-12",
    "true",
    "false",
    "null",
    "12345678901234",
};

// A value JUCE reads, nested depth deep, with random spacing and trailing commas.
juce::String randomValue (juce::Random& random, int depth)
{
    const auto space = [&random] { return juce::String (" \t\r\n").substring (0, random.nextInt (5)); };

    if (depth == 0)
        return space() + tricky[random.nextInt ((int) std::size (tricky))] + space();

    const bool object = random.nextBool();
    const int count = 1 + random.nextInt (3);
    const int deep = random.nextInt (count);
    juce::String text = object ? "{" : "[";

    for (int i = 0; i < count; ++i)
    {
        if (i > 0)
            text << ",";

        if (object)
            text << space() << "\"k" << i << (random.nextBool() ? "'[\"" : "\"") << space() << ":";

        text << randomValue (random, i == deep ? depth - 1 : random.nextInt (depth));
    }

    if (random.nextInt (4) == 0)
        text << ",";

    return text + space() + (object ? "}" : "]");
}
} // namespace

TEST (JsonDepth, AgreesWithJuceOnEveryTextItReads)
{
    juce::Random random (77);

    for (int i = 0; i < 3000; ++i)
    {
        const int depth = 1 + random.nextInt (9);
        auto text = randomValue (random, depth);

        // The parser reads nothing after the outermost value.
        if (random.nextBool())
            text << juce::String::repeatedString ("[", 100) << "'";

        const auto parsed = juce::JSON::parse (text);
        ASSERT_EQ (depthOf (parsed), depth) << text;
        ASSERT_TRUE (tvl::jsonNestsWithin (text, depth)) << text;
        ASSERT_FALSE (tvl::jsonNestsWithin (text, depth - 1)) << text;
    }
}

TEST (JsonDepth, NestingHiddenFromAPlainJsonReadingIsSeen)
{
    const auto deep = juce::String::repeatedString ("[", 60000);

    const char* const hiding[] = {
        R"({"loops": ['"', )",       // a double quote inside a single-quoted string
        R"({"loops": ['\'"', )",     // an escaped single quote, then a double quote
        R"({"loops": ["\"'", )",     // the other way round
        R"({"loops": [-1.5e3, ")",   // an open string after a number never closes: nothing deeper is read
        R"({"loops": [1, "\u00", )", // a broken escape stops the parser
        "{\"a\":1,\"b\":'x',\"c\":",
    };

    for (const char* start : hiding)
    {
        const auto text = juce::String (start) + deep;
        const bool parserStops = juce::String (start).contains ("\\u00") || juce::String (start).endsWith ("\"");
        EXPECT_EQ (tvl::jsonNestsWithin (text, 64), parserStops) << start;
    }

    // JUCE reads whatever follows a minus as a digit, so "-[" or "-'" is no
    // number the walk can follow: refused rather than guessed at.
    for (const char* odd : { "[-[]]", "[-'x', 1]", "[- \"\", 2]" })
        EXPECT_FALSE (tvl::jsonNestsWithin (odd, 64)) << odd;

    for (const char* harmless : { "", "   ", "42", "'text'", "{}", "[]", "} [[[[", "{\"a\": [1, 2], } ]]]]" })
        EXPECT_TRUE (tvl::jsonNestsWithin (harmless, 2)) << harmless;
}
