/*
 * Looks up files embedded in the program by name and compares them with the originals in the
 * source tree. A lookup yields a pointer and a size; an unknown name yields a null pointer and
 * size zero, while the text variant yields an empty string. The remaining tests pin down what
 * callers rely on: the matching of names by hash, UTF-8 decoding over the exact size, and an icon
 * that renders with the expected colours.
 */
#include "library/EmbeddedResources.h"
#include "LibraryTestSupport.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
juce::File resourcesFolder()
{
    // Goes up two levels from the fixtures folder: with fixtures in X/tests/fixtures, the result
    // is X/resources.
    return juce::File (TVL_FIXTURES_DIR).getParentDirectory().getSiblingFile ("resources");
}
} // namespace

TEST (EmbeddedResources, NullEmptyAndUnknownNamesGiveNothing)
{
    // The cast gives the braced list one element type; a bare nullptr beside string literals would
    // not compile.
    for (const char* name : { (const char*) nullptr, "", "nope", "libraryindex_jso", "libraryindex_json ",
                              "library-index.json", "LIBRARYINDEX_JSON" })
    {
        SCOPED_TRACE (name == nullptr ? "null" : name);
        const auto r = tvl::getEmbeddedResource (name);
        EXPECT_EQ (r.data, nullptr);
        EXPECT_EQ (r.size, 0);
        EXPECT_FALSE (r.exists());
    }

    EXPECT_EQ (tvl::getEmbeddedText ("nope"), juce::String());
}

TEST (EmbeddedResources, EachNameGivesTheBytesOfItsFile)
{
    // A resource name is the file name with hyphens dropped and the dot turned into an underscore,
    // so termos-pt-BR.txt becomes termosptBR_txt. Existing underscores stay.
    const std::pair<const char*, const char*> resources[] = {
        { "termosptBR_txt", "termos-pt-BR.txt" },
        { "termosen_txt", "termos-en.txt" },
        { "termoses_txt", "termos-es.txt" },
        { "termosit_txt", "termos-it.txt" },
        { "THIRDPARTYNOTICES_txt", "THIRD-PARTY-NOTICES.txt" },
        { "libraryindex_json", "library-index.json" },
        { "pop_drums_A_flac", "pop_drums_A.flac" },
        { "pop_perc_flac", "pop_perc.flac" },
        { "pop_bass_flac", "pop_bass.flac" },
        { "pop_keys_ep_flac", "pop_keys_ep.flac" },
        { "tarvonixzovad_svg", "tarvonix-zovad.svg" },
    };

    // Proves the folder is right first. With a wrong path the files would all seem absent and take
    // the branch that expects no resource.
    ASSERT_TRUE (resourcesFolder().getChildFile ("library-index.json").existsAsFile())
        << resourcesFolder().getFullPathName();

    for (const auto& [name, fileName] : resources)
    {
        SCOPED_TRACE (name);
        const auto file = resourcesFolder().getChildFile (fileName);
        const auto r = tvl::getEmbeddedResource (name);

        if (! file.existsAsFile())
        {
            // Not authored yet: the lookup must say so rather than hand out anything.
            EXPECT_FALSE (r.exists());
            continue;
        }

        juce::MemoryBlock expected;
        ASSERT_TRUE (file.loadFileAsData (expected));
        ASSERT_TRUE (r.exists());
        EXPECT_EQ (static_cast<size_t> (r.size), expected.getSize());
        EXPECT_EQ (juce::MemoryBlock (r.data, static_cast<size_t> (r.size)), expected);
        // Index size is one past the counted bytes, so the terminator is readable but not part of
        // size.
        EXPECT_EQ (r.data[r.size], 0) << "the data is followed by a terminating zero";
    }
}

TEST (EmbeddedResources, LookupIsByTheNameHashAlone)
{
    // "libraryindex_jspO" has the hash of "libraryindex_json" (31 x 1 + (-31)),
    // and the generated lookup compares only hashes.
    const auto real = tvl::getEmbeddedResource (tvl::libraryIndexResource);
    const auto twin = tvl::getEmbeddedResource ("libraryindex_jspO");
    ASSERT_TRUE (real.exists());
    EXPECT_EQ (twin.data, real.data);
    EXPECT_EQ (twin.size, real.size);
}

TEST (EmbeddedResources, TextIsUtf8OverExactlyItsSize)
{
    const auto r = tvl::getEmbeddedResource (tvl::libraryIndexResource);
    ASSERT_TRUE (r.exists());

    const auto text = tvl::getEmbeddedText (tvl::libraryIndexResource);
    EXPECT_EQ (text, juce::String::fromUTF8 (r.data, r.size));
    EXPECT_TRUE (text.contains (utf8 ("Percussão"))) << "accents survive";
    // A missing "loops" property gives the default void value, which is not an array, so this also
    // fails on unparsable text.
    EXPECT_TRUE (juce::JSON::parse (text).getProperty ("loops", {}).isArray());
}

// The program's window icon is drawn from this picture: gold marks on a dark body.
TEST (EmbeddedResources, TheProgramIconDrawsGoldOnDark)
{
    const auto r = tvl::getEmbeddedResource ("tarvonixzovad_svg");
    ASSERT_TRUE (r.exists());
    const auto drawable = juce::Drawable::createFromImageData (r.data, (size_t) r.size);
    ASSERT_NE (drawable, nullptr);

    juce::Image icon (juce::Image::ARGB, 64, 64, true);
    {
        // The inner scope destroys the Graphics object before the pixels are read.
        juce::Graphics g (icon);
        drawable->drawWithin (g, { 0.0f, 0.0f, 64.0f, 64.0f }, juce::RectanglePlacement::centred, 1.0f);
    }

    int gold = 0, dark = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
        {
            const auto c = icon.getPixelAt (x, y);
            gold += c.getRed() > 180 && c.getGreen() > 140 && c.getBlue() < 140 ? 1 : 0;
            // The image starts fully transparent, and such pixels have zero brightness. Requiring
            // full alpha keeps the background out of the dark count.
            dark += c.getAlpha() == 255 && c.getBrightness() < 0.15f ? 1 : 0;
        }

    EXPECT_GT (gold, 100);
    EXPECT_GT (dark, 1000);
    EXPECT_EQ (icon.getPixelAt (32, 32).getAlpha(), 255);
}
