/*
 * Exercises how a library index in JSON becomes a list of entries, which folder it is read from
 * and which files its paths may lead to. Parsing tests pass JSON text straight to the parser.
 * Loading tests put real files into a ScopedLibraryFolder, which points an environment variable at
 * a scratch folder for as long as it lives. A folder index without a single usable entry gives way
 * to the built-in one of 74 entries.
 */
#include "library/LibraryIndex.h"
#include "library/AudioFileReading.h"
#include "LibraryTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
// With the default empty folder no entry can become available through a file, so only built-in ids
// can be. Text that is not valid JSON arrives at the index parser as a void value.
juce::Array<tvl::LibraryEntry> parse (const juce::String& json, const juce::File& folder = {})
{
    return tvl::parseLibraryIndex (juce::JSON::parse (json), folder);
}

// The tests compare against this path as a whole, so it has to change together with the default
// the library code builds.
juce::File defaultFolder()
{
    return juce::File::getSpecialLocation (juce::File::commonDocumentsDirectory)
        .getChildFile ("Tarvonix")
        .getChildFile ("Zovad Library");
}

// Tells the built-in index from a folder's own by its size, and checks that exactly four loops are
// both built in and available. The context string is the only hint at which caller failed.
void expectBuiltInIndex (const juce::Array<tvl::LibraryEntry>& list, const std::string& context)
{
    SCOPED_TRACE (context);
    EXPECT_EQ (list.size(), 74);

    juce::StringArray builtIn, available;
    for (const auto& e : list)
    {
        if (e.builtIn)
            builtIn.add (e.id);
        if (e.available)
            available.add (e.id);
    }

    const juce::StringArray expected { "pop_bass", "pop_drums_A", "pop_keys_ep", "pop_perc" }; // manifest order
    EXPECT_EQ (builtIn, expected);
    EXPECT_EQ (available, expected);
}
} // namespace

TEST (LibraryIndex, ReadsKeysWithTheirDefaultsAndJuceConversions)
{
    // Eleven elements go in and five come out. The entry without an id, the one with an empty id,
    // the number, the text, the nested array and the null are skipped, and reading goes on to
    // "last" after them.
    const auto list = parse (utf8 (R"({ "version": 1, "loops": [
        { "id": "funk_arp", "file": "arps/funk_arp_105bpm_Em.flac", "name": "Funk · Arpejo", "category": "arps",
          "style": "funk", "styleName": "Funk", "bpm": 105, "bars": 4, "key": "Em", "slicing": "grid16",
          "mode": "loop", "samples": 438857 },
        { "id": "bare" },
        { "id": "nulls", "bpm": null, "bars": null, "name": null, "slicing": null },
        { "id": "texts", "bpm": "98", "bars": "3" },
        { "name": "no id" },
        { "id": "", "name": "empty id" },
        42, "text", [ { "id": "nested" } ], null,
        { "id": "last" } ] })"));

    ASSERT_EQ (list.size(), 5);

    const auto& full = list.getReference (0);
    EXPECT_EQ (full.id, "funk_arp");
    EXPECT_EQ (full.file, "arps/funk_arp_105bpm_Em.flac");
    EXPECT_EQ (full.name, utf8 ("Funk · Arpejo"));
    EXPECT_EQ (full.category, "arps");
    EXPECT_EQ (full.style, "funk");
    EXPECT_EQ (full.styleName, "Funk");
    EXPECT_EQ (full.key, "Em");
    EXPECT_EQ (full.slicing, "grid16");
    EXPECT_EQ (full.mode, "loop");
    EXPECT_EQ (full.bpm, 105.0);
    EXPECT_EQ (full.bars, 4);
    EXPECT_FALSE (full.builtIn);
    EXPECT_FALSE (full.available) << "no folder given";

    const auto& bare = list.getReference (1);
    EXPECT_EQ (bare.file, "");
    EXPECT_EQ (bare.slicing, "grid16");
    EXPECT_EQ (bare.mode, "slice");
    EXPECT_EQ (bare.bpm, 120.0);
    EXPECT_EQ (bare.bars, 2);

    const auto& nulls = list.getReference (2);
    EXPECT_EQ (nulls.bpm, 0.0) << "a present null is converted, not defaulted";
    EXPECT_EQ (nulls.bars, 0);
    EXPECT_EQ (nulls.name, "");
    EXPECT_EQ (nulls.slicing, "");
    EXPECT_EQ (nulls.mode, "slice");

    // Numbers written as text are converted, so "98" gives 98.0 and "3" gives 3.
    const auto& texts = list.getReference (3);
    EXPECT_EQ (texts.bpm, 98.0);
    EXPECT_EQ (texts.bars, 3);

    EXPECT_EQ (list.getReference (4).id, "last");
}

TEST (LibraryIndex, AvailableMeansBuiltInOrAFileInsideTheFolder)
{
    ScopedLibraryFolder library;
    // One letter of text is enough here: being available depends on the file being there, not on
    // whether it decodes.
    library.file ("drums/here.flac").replaceWithText ("x");
    // A folder that carries a loop's file name must not count as the file.
    library.file ("keys/folder.flac").createDirectory();

    const juce::String json = R"({ "loops": [
        { "id": "here", "file": "drums/here.flac" },
        { "id": "missing", "file": "drums/missing.flac" },
        { "id": "folder", "file": "keys/folder.flac" },
        { "id": "nofile" },
        { "id": "pop_bass", "file": "bass/absent.flac" },
        { "id": "Pop_Bass", "file": "bass/absent.flac" } ] })";

    struct Case
    {
        const char* id;
        bool builtIn, available;
    };
    // "pop_bass" is available although its file is absent, because the built-in copy serves it.
    // "Pop_Bass" differs in case only, so it is neither built in nor available.
    const Case withFolder[] = { { "here", false, true },    { "missing", false, false }, { "folder", false, false },
                                { "nofile", false, false }, { "pop_bass", true, true },  { "Pop_Bass", false, false } };

    const auto list = parse (json, library.folder);
    ASSERT_EQ (list.size(), 6);
    for (int i = 0; i < 6; ++i)
    {
        SCOPED_TRACE (withFolder[i].id);
        EXPECT_EQ (list[i].id, withFolder[i].id);
        EXPECT_EQ (list[i].builtIn, withFolder[i].builtIn);
        EXPECT_EQ (list[i].available, withFolder[i].available);
    }

    // Against no folder only the built-in loop counts, even though the file is there.
    const auto noFolder = parse (json);
    for (const auto& e : noFolder)
        EXPECT_EQ (e.available, e.id == "pop_bass") << e.id;
}

TEST (LibraryIndex, HostileEntriesNeverReachOutsideTheFolder)
{
    ScopedLibraryFolder library;
    // This file really decodes, so a path that leads to it can only be refused for where it lies,
    // not because the file is missing or broken.
    const auto outside = library.root.getChildFile ("outside.wav");
    ASSERT_TRUE (
        writeWav (outside, 48000.0, 1, 16, 4800, [] (int, int i) { return (float) std::sin (i * 0.1) * 0.5f; }));
    library.file ("drums/inside.wav").replaceWithText ("x");

    // The list climbs out with forward and back slashes, directly and by way of a subfolder, and
    // adds absolute, home and network paths. "drums/.." resolves to the library folder itself,
    // which is no loop file either.
    for (const auto& path :
         juce::StringArray { "../outside.wav", "drums/../../outside.wav", "./../outside.wav", "..\\outside.wav",
                             "drums/..", "..", outside.getFullPathName(), "/etc/passwd", "../../../../../../etc/passwd",
                             "~/outside.wav", "C:/Windows/win.ini", "\\\\server\\share\\x.wav", "" })
    {
        SCOPED_TRACE (path);
        EXPECT_EQ (tvl::libraryFileFor (library.folder, path), juce::File());

        // The entry is filled in by hand instead of being parsed, so the read has to refuse the
        // path itself and cannot lean on a check made while parsing.
        tvl::LibraryEntry entry;
        entry.id = "hostile";
        entry.name = "Hostil";
        entry.file = path;

        // JSON::toString quotes the path and escapes its backslashes, so the parser sees the same
        // characters that the direct calls above were given.
        const auto list =
            parse ("{\"loops\":[{\"id\":\"hostile\",\"file\":" + juce::JSON::toString (path) + "}]}", library.folder);
        ASSERT_EQ (list.size(), 1);
        EXPECT_FALSE (list[0].available);

        juce::String error;
        EXPECT_EQ (tvl::readLibraryLoop (entry, error), nullptr) << "decoded a file outside the library";
        EXPECT_EQ (error, utf8 ("Loop da biblioteca não instalado: Hostil"));
    }

    // A "." segment that stays inside is resolved, not refused. An empty library folder gives no
    // file for the very same path.
    EXPECT_EQ (tvl::libraryFileFor (library.folder, "drums/./inside.wav"),
               library.folder.getChildFile ("drums/inside.wav"));
    EXPECT_EQ (tvl::libraryFileFor (library.folder, "drums/inside.wav"),
               library.folder.getChildFile ("drums/inside.wav"));
    EXPECT_EQ (tvl::libraryFileFor (juce::File(), "drums/inside.wav"), juce::File());
}

TEST (LibraryIndex, WrongTypesAndHugeArraysAreReadWithoutHarm)
{
    // Values of the wrong type are converted: 5 becomes "5", true becomes "1" and "abc" counts as
    // 0. Bars beyond the range of an int are clamped to its ends, where a plain cast from 1e300
    // would be undefined.
    const auto list = parse (R"({ "loops": [
        { "id": 5, "file": 12, "name": [1, 2], "bpm": "abc", "bars": 1e300, "key": { "a": 1 } },
        { "id": "neg", "bars": -1e300, "bpm": 1e999 },
        { "id": true, "bars": "77", "bpm": false } ] })");

    ASSERT_EQ (list.size(), 3);
    EXPECT_EQ (list[0].id, "5");
    EXPECT_EQ (list[0].file, "12");
    EXPECT_EQ (list[0].bpm, 0.0);
    EXPECT_EQ (list[0].bars, std::numeric_limits<int>::max());
    EXPECT_EQ (list[1].bars, std::numeric_limits<int>::min());
    EXPECT_EQ (list[1].bpm, 0.0) << "an infinite tempo is no tempo";
    EXPECT_EQ (list[2].id, "1");
    EXPECT_EQ (list[2].bars, 77);

    // The repeated pair makes 200,000 elements without an id, so the one real entry at the end is
    // found only if the whole array is walked.
    const auto many = "{\"loops\":[" + juce::String::repeatedString ("{},[],", 100000) + "{\"id\":\"x\"}]}";
    const auto big = parse (many);
    ASSERT_EQ (big.size(), 1);
    EXPECT_EQ (big[0].id, "x");

    // A void value, an array at the top and a "loops" that is an object each give an empty list,
    // not an error.
    EXPECT_TRUE (tvl::parseLibraryIndex (juce::var(), {}).isEmpty());
    EXPECT_TRUE (parse ("[1, 2]").isEmpty());
    EXPECT_TRUE (parse (R"({ "loops": { "id": "x" } })").isEmpty());
}

TEST (LibraryIndex, UsesTheFolderIndexWhenItHasAnEntry)
{
    ScopedLibraryFolder library;
    library.file ("drums/a.flac").replaceWithText ("x");
    library.writeIndex (
        R"({ "loops": [ { "id": "a", "file": "drums/a.flac" }, { "id": "b", "file": "drums/b.flac" } ] })");

    auto list = tvl::loadLibraryIndex();
    ASSERT_EQ (list.size(), 2);
    EXPECT_TRUE (list[0].available);
    EXPECT_FALSE (list[1].available);

    // A byte-order mark in front of the folder's index is accepted.
    library.folder.getChildFile ("index.json").replaceWithData ("\xef\xbb\xbf{\"loops\":[{\"id\":\"bom\"}]}", 27);
    // The 27 bytes just written are the three of the mark and 24 characters of JSON. Loading again
    // picks them up, so this call reads the disk afresh, unlike getLibraryIndex.
    list = tvl::loadLibraryIndex();
    ASSERT_EQ (list.size(), 1);
    EXPECT_EQ (list[0].id, "bom");
}

TEST (LibraryIndex, FallsBackToTheBuiltInIndexWithOnlyTheBuiltInLoopsAvailable)
{
    const auto deep = juce::String::repeatedString ("[", 200000);

    // The text in front is a valid index with a usable id, so only the four megabytes of spaces
    // after it can be the reason to turn it down.
    juce::String padded = R"({ "loops": [ { "id": "padded" } ] })";
    padded << juce::String::repeatedString (" ", 4 * 1024 * 1024);

    // Each text fails at another point: parsing, the type of the top value or of "loops", the lack
    // of an id, depth or size. In the single-quoted case the string holds one double quote; a
    // depth count that knows only double quotes would take the 60,000 brackets after it for text.
    const std::pair<const char*, juce::String> indexes[] = {
        { "broken text", "{ \"loops\": [" },
        { "not an object", "[ { \"id\": \"x\" } ]" },
        { "empty loops", "{ \"loops\": [] }" },
        { "no ids", "{ \"loops\": [ { \"name\": \"x\" }, { \"id\": \"\" } ] }" },
        { "loops not an array", "{ \"loops\": \"x\" }" },
        { "empty file", "" },
        { "nested too deep for the parser", deep },
        { "nested deep behind a single-quoted string",
          "{\"loops\": ['\"', " + juce::String::repeatedString ("[", 60000) },
        { "larger than any index", padded },
    };

    for (const auto& [what, json] : indexes)
    {
        // Each round gets a new folder, so no index from an earlier case can be read by mistake.
        ScopedLibraryFolder library;
        library.writeIndex (json);
        expectBuiltInIndex (tvl::loadLibraryIndex(), what);
    }

    {
        ScopedLibraryFolder library;
        expectBuiltInIndex (tvl::loadLibraryIndex(), "no index");
        // Loop files alone change nothing. The list still comes from the built-in index, and its
        // other entries stay unavailable even with files in the folder.
        library.file ("drums/pop_drums_A_100bpm.flac").replaceWithText ("x");
        library.file ("bass/funk_bass_105bpm_Em.flac").replaceWithText ("x");
        expectBuiltInIndex (tvl::loadLibraryIndex(), "loop files but no index");
    }

    ScopedLibraryFolder library;
    library.folder.getChildFile ("index.json").createDirectory();
    EXPECT_FALSE (tvl::hasLibraryIndexFile());
    expectBuiltInIndex (tvl::loadLibraryIndex(), "index is a folder");
}

TEST (LibraryIndex, FolderIsAnAbsoluteExistingFolderFromTheEnvironmentElseTheDefault)
{
    ScopedLibraryFolder library;
    EXPECT_EQ (tvl::getLibraryFolder(), library.folder);
    EXPECT_FALSE (tvl::hasLibraryIndexFile());
    // An index without loops still counts as present, since this check asks about the file and not
    // about what it holds.
    library.writeIndex ("{}");
    EXPECT_TRUE (tvl::hasLibraryIndexFile()) << "looks at the disk on every call";

    const auto aFile = library.root.getChildFile ("a-file");
    aFile.replaceWithText ("x");

    // None of these is an absolute path to an existing folder: two are relative, one names a file,
    // one does not exist and one is empty.
    for (const auto& value : juce::StringArray { "relative/folder", "Zovad Library", aFile.getFullPathName(),
                                                 library.root.getChildFile ("absent").getFullPathName(), "" })
    {
        ScopedLibraryFolder::point (value);
        EXPECT_EQ (tvl::getLibraryFolder(), defaultFolder()) << value;
    }

    // The old value was saved when the fixture was built, so its destructor still restores the
    // environment after this.
    unsetenv (ScopedLibraryFolder::variable);
    EXPECT_EQ (tvl::getLibraryFolder(), defaultFolder());
}

TEST (LibraryIndex, FindsTheFirstEntryWithExactlyThatId)
{
    const auto list =
        parse (R"({ "loops": [ { "id": "pop_bass", "name": "first" }, { "id": "pop_bass", "name": "second" },
                                             { "id": "pop_keys_ep" } ] })");

    ASSERT_NE (tvl::findLibraryEntry (list, "pop_bass"), nullptr);
    // The result is a pointer into the caller's own list, not a copy. It holds only while that
    // list exists and its storage does not move.
    EXPECT_EQ (tvl::findLibraryEntry (list, "pop_bass"), &list.getReference (0));
    EXPECT_EQ (tvl::findLibraryEntry (list, "POP_BASS"), nullptr);
    EXPECT_EQ (tvl::findLibraryEntry (list, "pop_bass "), nullptr);
    EXPECT_EQ (tvl::findLibraryEntry (list, ""), nullptr);
    EXPECT_EQ (tvl::findLibraryEntry ({}, "pop_bass"), nullptr);

    // The process-wide list is built once; its entries keep their addresses.
    const auto& index = tvl::getLibraryIndex();
    EXPECT_EQ (&index, &tvl::getLibraryIndex());
    ASSERT_FALSE (index.isEmpty());
    // The overload without a list searches the process-wide index.
    EXPECT_EQ (tvl::findLibraryEntry (index[0].id), &index.getReference (0));
    EXPECT_EQ (tvl::findLibraryEntry ("no such loop"), nullptr);
}
