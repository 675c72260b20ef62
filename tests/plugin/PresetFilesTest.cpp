/*
 * Saves and loads preset files through real processors and compares the songs as XML text built
 * from their state trees. A TestHome stands in for the user's home folder, so it is created before
 * the code that asks for the presets folder. The tests cover the exact bytes written, the round
 * trip into a second processor, a pattern shortened by hand, and files that must be refused
 * without altering the song.
 */
#include "processor/TarvonixLoopsProcessor.h"
#include "TestHome.h"
#include "tests/support/ProcessorTestAccess.h"

#include <gtest/gtest.h>

namespace
{
using Processor = TarvonixLoopsProcessor;

// Layout is left out, so two trees compare equal when their elements and attributes match, however
// the file was wrapped.
juce::String singleLine (const juce::ValueTree& tree)
{
    return tree.createXml()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

juce::String songOf (Processor& p)
{
    return singleLine (p.buildStateTree());
}

// Creates the folder first, because getPresetsFolder only names it and savePreset fails when it is
// missing.
juce::File presetIn (const char* name)
{
    auto folder = Processor::getPresetsFolder();
    folder.createDirectory();
    return folder.getChildFile (name);
}

// Turns on steps 0, 5, 10 and so on up to 30, with slice and velocity derived from the index: step
// 15 gets slice 15 and velocity 75. Differing values reveal steps that are swapped or shifted.
tvl::Pattern edited()
{
    tvl::Pattern pattern;
    pattern.length = 32;

    for (int i = 0; i < 32; i += 5)
    {
        pattern.steps[(size_t) i].on = true;
        pattern.steps[(size_t) i].slice = i;
        pattern.steps[(size_t) i].velocity = 60 + i;
    }

    return pattern;
}
} // namespace

TEST (PresetFile, FolderUnderTheUsersDocuments)
{
    TestHome home;
    const auto folder = Processor::getPresetsFolder();
    EXPECT_EQ (folder, home.folder.getChildFile ("Documents/Tarvonix/Zovad Presets"));
    // Asking for the folder must not create it.
    EXPECT_FALSE (folder.exists());
}

TEST (PresetFile, XmlDocumentWithDeclarationCrlfAndWrapping)
{
    TestHome home;
    Processor p;
    // The name holds characters that XML has to escape and one outside ASCII, for the check on the
    // written text below.
    ProcessorTestAccess::trackRecord (p, 2).name = juce::String::fromUTF8 ("Baixo & Percussão <2>");
    const auto file = presetIn ("Meu preset.tvloops");
    ASSERT_TRUE (p.savePreset (file));

    const auto text = file.loadFileAsString();
    EXPECT_TRUE (
        text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<TarvonixLoops version=\"1\" kit=\"0\""));
    EXPECT_TRUE (text.endsWith ("</TarvonixLoops>\r\n"));
    // With the CRLF pairs removed, a remaining line feed or carriage return would be one that
    // stood alone.
    EXPECT_EQ (text.replace ("\r\n", "").indexOfChar ('\n'), -1);
    EXPECT_EQ (text.replace ("\r\n", "").indexOfChar ('\r'), -1);

    // A Track's attributes do not fit in 60 characters, so its start tag spans lines.
    const auto trackLine =
        text.fromFirstOccurrenceOf ("<Track ", true, false).upToFirstOccurrenceOf ("\r\n", false, false);
    EXPECT_FALSE (trackLine.contains (">"));
    // The letter ã is U+00E3, decimal 227, and is written as a character reference.
    EXPECT_TRUE (text.contains ("Baixo &amp; Percuss&#227;o &lt;2&gt;"));

    auto parsed = juce::parseXML (file);
    ASSERT_NE (parsed, nullptr);
    EXPECT_EQ (singleLine (juce::ValueTree::fromXml (*parsed)), songOf (p));
}

TEST (PresetFile, OpensTheSameSongInAnotherProcessor)
{
    TestHome home;
    Processor a;
    // Changes a pattern, a chain, a track mode, the selection and a beats override, so that the
    // comparison covers more than a default song.
    a.getEngine().setPattern (1, 5, edited());
    a.setChain (1, { 5, 0, 5 });
    a.setTrackMode (1, 1);
    a.selectTrack (1);
    ProcessorTestAccess::trackRecord (a, 1).beatsOverride = 6.0;
    const auto file = presetIn ("song.tvloops");
    ASSERT_TRUE (a.savePreset (file));

    Processor b;
    ASSERT_TRUE (b.loadPreset (file));
    EXPECT_EQ (songOf (b), songOf (a));
    EXPECT_TRUE (b.getEngine().getPattern (1, 5) == edited());
    EXPECT_EQ (b.trackRecord (1).beatsOverride, 6.0);

    // Saving over a preset replaces it.
    b.selectTrack (6);
    // Processor a still has track 1 selected from above, so the 6 it shows after loading can only
    // have come from the file.
    ASSERT_TRUE (b.savePreset (file));
    ASSERT_TRUE (a.loadPreset (file));
    EXPECT_EQ (a.getEngine().selectedTrack.load(), 6);
}

TEST (PresetFile, HandEditedShortPatternKeepsTheRestOff)
{
    TestHome home;
    Processor p;
    auto xml = p.buildStateTree().createXml();
    // The root's second child is the first track, and its first child is that track's pattern 0,
    // read back below as getPattern (0, 0).
    auto* pat = xml->getChildElement (1)->getChildElement (0);
    pat->setAttribute ("len", 32);
    // A step takes 8 characters, so 128 of them cover steps 0 to 15. Of the edited steps 0, 5, 10
    // and 15 survive, while 20, 25 and 30 must come back off although the length stays 32.
    pat->setAttribute ("d", TarvonixLoopsProcessor::encodePattern (edited()).substring (0, 128));
    const auto file = presetIn ("edited.tvloops");
    ASSERT_TRUE (xml->writeTo (file));

    ASSERT_TRUE (p.loadPreset (file));
    const auto restored = p.getEngine().getPattern (0, 0);
    EXPECT_EQ (restored.length, 32);

    for (int i = 0; i < 32; ++i)
        EXPECT_EQ (restored.steps[(size_t) i].on, i < 16 && edited().steps[(size_t) i].on) << i;
}

TEST (PresetFile, RefusedFilesChangeNothing)
{
    TestHome home;
    Processor p;
    // Several of the broken files ask for track 6, so a load that applied part of one would change
    // the selection from 3 and show in the comparison.
    p.selectTrack (3);
    const auto before = songOf (p);
    const auto folder = Processor::getPresetsFolder();
    folder.createDirectory();

    // The document type case below names this file. Its Track element would bring in the name
    // "leaked" if the reference were followed.
    const auto secret = home.folder.getChildFile ("secret.txt");
    secret.replaceWithText ("<Track i=\"0\" name=\"leaked\"/>");

    const auto huge = folder.getChildFile ("huge.tvloops");
    {
        // Sparse: 100 MB long without writing 100 MB.
        juce::FileOutputStream out (huge);
        out.write ("<TarvonixLoops>", 15);
        // Moving past the end before writing the closing tag makes the length 104857600 + 16
        // bytes.
        out.setPosition (100 * 1024 * 1024);
        out.write ("</TarvonixLoops>", 16);
    }

    struct Case
    {
        const char* what;
        juce::String content;
    };
    const Case cases[] = {
        { "not xml", "just some words" },
        { "empty", "" },
        { "another kind of xml",
          "<?xml version=\"1.0\"?><PROPERTIES><VALUE name=\"selected\" val=\"1\"/></PROPERTIES>" },
        { "truncated", "<TarvonixLoops version=\"1\" selected=\"6\"><Track i=\"0\"" },
        { "cut inside the root's tag", "<TarvonixLoops version=\"1\" selected=\"6\"" },
        { "tracks missing", "<TarvonixLoops version=\"1\" selected=\"6\"><Track i=\"0\"/></TarvonixLoops>" },
        { "document type with an external entity",
          "<?xml version=\"1.0\"?><!DOCTYPE TarvonixLoops SYSTEM \"" + secret.getFullPathName()
              + "\"><TarvonixLoops selected=\"6\"/>" },
    };

    for (const auto& c : cases)
    {
        // The cases share one processor and one file name, so the song must still equal the first
        // snapshot after the whole series of refusals.
        const auto file = folder.getChildFile ("case.tvloops");
        file.replaceWithText (c.content);
        EXPECT_FALSE (p.loadPreset (file)) << c.what;
        EXPECT_EQ (songOf (p), before) << c.what;
    }

    EXPECT_FALSE (p.loadPreset (huge));

    EXPECT_FALSE (p.loadPreset (folder.getChildFile ("missing.tvloops")));
    // A path that names a folder is refused like a missing file.
    EXPECT_FALSE (p.loadPreset (folder));
    EXPECT_EQ (songOf (p), before);
}

TEST (PresetFile, SaveIntoAMissingFolderFails)
{
    TestHome home;
    Processor p;
    const auto file = home.folder.getChildFile ("no/such/folder/x.tvloops");
    // Saving does not create parent folders, and a failed save leaves no file behind.
    EXPECT_FALSE (p.savePreset (file));
    EXPECT_FALSE (file.exists());
}
