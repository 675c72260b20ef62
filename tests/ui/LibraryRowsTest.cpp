/*
 * Follows library data from a JSON loop index and a list of imported paths to the filtered,
 * ordered rows of the browser, and from a row to its detail text, preview key and drag
 * description. FixtureIndex puts placeholder files in a temporary folder and parses an index
 * against it, so a loop's availability depends on which files were written. The filter and row
 * text tests each build their own fixture, and labels reduces rows to short strings for
 * comparison. The style test needs only ids and names, so it parses its index without a folder.
 */
#include "ui/LibraryRows.h"
#include "library/Utf8Text.h"

#include "library/LibraryIndex.h"

#include <gtest/gtest.h>

namespace
{
using tvl::utf8;

// A small library folder: two loops are listed in the index but not installed.
struct FixtureIndex
{
    FixtureIndex()
    {
        // createTempFile only picks an unused name and creates nothing, so the directory has to be
        // made before files go into it.
        folder = juce::File::createTempFile ("browser-index");
        folder.createDirectory();

        // lofi_keys and house_drums are left out here, which makes them the two unavailable loops.
        // The files are written before the index is parsed, so a check for their presence finds
        // them.
        for (auto* file :
             { "bass/funk_bass.flac", "drums/funk_drums.flac", "arps/funk_arp.flac", "perc/house_perc.flac" })
        {
            // Writing a file does not create its parent, so the category directory comes first.
            // The content is not audio; only the file's presence counts.
            folder.getChildFile (file).getParentDirectory().createDirectory();
            folder.getChildFile (file).replaceWithText ("x");
        }

        // Index order deliberately differs from category order.
        entries = tvl::parseLibraryIndex (juce::JSON::parse (utf8 (R"({ "loops": [
            { "id": "funk_bass", "file": "bass/funk_bass.flac", "name": "Funk · Baixo", "category": "bass",
              "style": "funk", "styleName": "Funk", "bpm": 100, "bars": 2, "key": "Em" },
            { "id": "lofi_keys", "file": "keys/lofi_keys.flac", "name": "Lo-Fi · Teclas", "category": "keys",
              "style": "lofi", "styleName": "Lo-Fi", "bpm": 82, "bars": 4, "key": "Am" },
            { "id": "funk_drums", "file": "drums/funk_drums.flac", "name": "Funk · Bateria", "category": "drums",
              "style": "funk", "styleName": "Funk", "bpm": 100, "bars": 2 },
            { "id": "funk_arp", "file": "arps/funk_arp.flac", "name": "Funk · Arpejo", "category": "arps",
              "style": "funk", "styleName": "Funk", "bpm": 105, "bars": 4, "key": "Em" },
            { "id": "house_perc", "file": "perc/house_perc.flac", "name": "Casa · Percussão", "category": "perc",
              "style": "house", "styleName": "House", "bpm": 104.6, "bars": 1 },
            { "id": "house_drums", "file": "drums/house_drums.flac", "name": "Casa · Bateria", "category": "drums",
              "style": "house", "styleName": "House", "bpm": 124, "bars": 2 } ] })")),
                                          folder);
    }

    // Runs also when an ASSERT leaves the test early, so the folder does not stay behind.
    ~FixtureIndex() { folder.deleteRecursively(); }

    juce::File folder;
    juce::Array<tvl::LibraryEntry> entries;
};

// Each row by its id, or by its name for an imported file.
juce::StringArray labels (const std::vector<LibraryRow>& rows)
{
    // Imported rows carry an empty id, which is why the name stands in for them.
    juce::StringArray out;

    for (const auto& row : rows)
        out.add (row.id.isNotEmpty() ? row.id : row.name);

    return out;
}
} // namespace

TEST (LibraryRows, FiltersSearchAndOrder)
{
    const FixtureIndex fixture;
    ASSERT_EQ (fixture.entries.size(), 6);
    const juce::StringArray imported { "/tmp/in/kick.wav", "/tmp/in/clip.mid" };

    // An empty category, style or query leaves that part of the filter open.
    struct Case
    {
        const char* category;
        const char* style;
        const char* query;
        juce::StringArray expected;
    };

    // The index lists bass first, yet the installed loops come out as drums, perc, bass, arps.
    // house_drums follows them all despite its category, because its file is absent. Query "105"
    // finds house_perc too: its 104.6 BPM is matched as the rounded number shown in the row.
    const std::vector<Case> cases {
        // Imported first in import order, then available loops by category, then the
        // uninstalled ones, each group in index order within a category.
        { "",
          "",
          "",
          { "kick", "clip", "funk_drums", "house_perc", "funk_bass", "funk_arp", "house_drums", "lofi_keys" } },
        { "user", "", "", { "kick", "clip" } },
        { "drums", "", "", { "funk_drums", "house_drums" } },
        { "perc", "", "", { "house_perc" } },
        // A style hides other styles' loops, never the user's files.
        { "", "funk", "", { "kick", "clip", "funk_drums", "funk_bass", "funk_arp" } },
        { "user", "funk", "", { "kick", "clip" } },
        { "drums", "house", "", { "house_drums" } },
        // Every word must match, in any case, with any blanks around.
        { "", "", "funk arpejo", { "funk_arp" } },
        { "", "", "FUNK ARPEJO", { "funk_arp" } },
        { "", "", "  arpejo    FUNK ", { "funk_arp" } },
        { "",
          "",
          "   ",
          { "kick", "clip", "funk_drums", "house_perc", "funk_bass", "funk_arp", "house_drums", "lofi_keys" } },
        // Tempos, keys, category names and style ids are searchable too.
        { "", "", "105", { "house_perc", "funk_arp" } },
        { "", "", "em", { "funk_bass", "funk_arp" } },
        { "", "", "percussão", { "house_perc" } },
        { "", "", "lofi", { "lofi_keys" } },
        { "", "", "seu arquivo", { "kick", "clip" } },
        { "", "", "wav", { "kick" } },
        { "", "", "funk zzz", {} },
        { "user", "", "funk", {} },
    };

    for (const auto& c : cases)
    {
        const LibraryFilter filter { c.category, c.style, utf8 (c.query) };
        SCOPED_TRACE (juce::String ("category '") + c.category + "' style '" + c.style + "' query '" + c.query + "'");
        // Joining the labels makes a wrong order, a surplus row and a lost row all fail, with both
        // full lists in the message.
        EXPECT_EQ (labels (buildLibraryRows (fixture.entries, imported, filter)).joinIntoString (","),
                   c.expected.joinIntoString (","));
    }

    // Without imports the "user" category is empty; library loops do not fill it.
    EXPECT_TRUE (buildLibraryRows (fixture.entries, {}, { "user", "", "" }).empty());
}

TEST (LibraryRows, RowTextsAndDescriptions)
{
    const FixtureIndex fixture;
    // A default filter and no imports let all six entries through, including the two that are not
    // installed.
    const auto rows = buildLibraryRows (fixture.entries, {}, {});
    ASSERT_EQ (rows.size(), 6u);

    struct Expected
    {
        const char* id;
        const char* detail;
        bool available;
    };

    // The detail joins style name, rounded tempo, key and bars. 104.6 becomes "105 BPM", and a
    // loop without a key, such as funk_drums, drops that part together with its dot.
    for (const auto& e : std::vector<Expected> { { "funk_arp", "Funk · 105 BPM · Em · 4 comp.", true },
                                                 { "funk_drums", "Funk · 100 BPM · 2 comp.", true },
                                                 { "house_perc", "House · 105 BPM · 1 comp.", true },
                                                 { "lofi_keys", "Lo-Fi · 82 BPM · Am · 4 comp.", false } })
    {
        const auto it = std::find_if (rows.begin(), rows.end(), [&] (const LibraryRow& r) { return r.id == e.id; });
        // Stops the test before the end iterator would be dereferenced below.
        ASSERT_NE (it, rows.end()) << e.id;
        EXPECT_EQ (it->detail, utf8 (e.detail)) << e.id;
        EXPECT_EQ (it->available, e.available) << e.id;
        EXPECT_TRUE (it->path.isEmpty());
        EXPECT_EQ (previewKeyOf (*it), e.id);
        // A loop that is not installed gives a void var, so there is no drag payload, while its
        // preview key is still the bare id.
        EXPECT_EQ (dragDescriptionOf (*it), e.available ? juce::var ("lib:" + juce::String (e.id)) : juce::var());
    }

    struct File
    {
        const char* path;
        const char* name;
        const char* detail;
        const char* category;
    };

    // Only the last extension is cut, so "my loop.final.aiff" keeps "my loop.final". ".MID" and
    // ".midi" both read as MIDI, and a file without extension leaves the type before the dot
    // empty.
    for (const auto& f :
         std::vector<File> { { "/music/kick.wav", "kick", "WAV · seu arquivo", "user" },
                             { "/music/my loop.final.aiff", "my loop.final", "AIFF · seu arquivo", "user" },
                             { "/music/clip.MID", "clip", "MIDI · seu arquivo", "midi" },
                             { "/music/song.midi", "song", "MIDI · seu arquivo", "midi" },
                             { "/music/noext", "noext", " · seu arquivo", "user" } })
    {
        const auto row = rowForImportedFile (f.path);
        EXPECT_EQ (row.name, f.name);
        EXPECT_EQ (row.detail, utf8 (f.detail)) << f.path;
        // MIDI files get a category of their own, although the "user" filter above lists clip.mid
        // as well.
        EXPECT_EQ (row.category, f.category) << f.path;
        EXPECT_TRUE (row.id.isEmpty());
        EXPECT_TRUE (row.available);
        // Audio and MIDI imports share one rank, in line with the filter cases where they stay in
        // import order ahead of the loops.
        EXPECT_EQ (libraryRowRank (row), -1);
        EXPECT_EQ (previewKeyOf (row), juce::String ("file:") + f.path);
        EXPECT_EQ (dragDescriptionOf (row), juce::var (juce::String ("file:") + f.path));
    }
}

TEST (LibraryRows, StylesInFirstSeenOrderKeepCommas)
{
    const auto entries = tvl::parseLibraryIndex (juce::JSON::parse (R"({ "loops": [
        { "id": "a", "style": "funk", "styleName": "Funk" },
        { "id": "b", "style": "rock,indie", "styleName": "Rock, Indie" },
        { "id": "c", "style": "funk", "styleName": "Other name" },
        { "id": "d", "style": "bare" },
        { "id": "e", "style": "house", "styleName": "House" } ] })"),
                                                 {});

    // The first entry of a style fixes its place and name, so "Other name" is ignored. A style
    // without a name still adds an empty one, which keeps ids and names matched by index.
    const auto styles = collectLibraryStyles (entries);
    // Compared as arrays, not joined text: a join with commas would look the same if "rock,indie"
    // had been split in two.
    EXPECT_EQ (styles.ids, juce::StringArray ({ "funk", "rock,indie", "bare", "house" }));
    EXPECT_EQ (styles.names, juce::StringArray ({ "Funk", "Rock, Indie", "", "House" }));
}
