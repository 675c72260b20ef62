/*
 * Turns library entries and imported file paths into the uniform rows that the library list shows,
 * filters and sorts them, and derives the strings that identify a row elsewhere. buildLibraryRows
 * drives the rest: it makes each row first and then searches the text of that row, so what the
 * user reads is also what the search finds. Nothing here keeps state between calls except the
 * category order cached in libraryRowRank.
 */
#include "ui/LibraryRows.h"

#include "library/Categories.h"
#include "library/ImportFilters.h"

#include <algorithm>

namespace
{
const juce::String separator = juce::String::fromUTF8 (" · ");

juce::String searchTextOfEntry (const LibraryRow& row, const tvl::LibraryEntry& entry)
{
    // Adds the category name and the style id, which the row does not show in its text, so that
    // typing either finds the loop.
    return row.name + " " + row.detail + " " + tvl::categoryDisplayName (entry.category) + " " + entry.style;
}
} // namespace

bool matchesSearch (const juce::String& searchText, const juce::String& query)
{
    const auto words = juce::StringArray::fromTokens (query.trim(), " \t", "");

    // Words may match anywhere and in any order: "am funk" finds "Funk · 120 BPM · Am". Two blanks
    // in a row produce an empty token, which is skipped.
    for (const auto& word : words)
        if (word.isNotEmpty() && searchText.indexOfIgnoreCase (word) < 0)
            return false;

    return true;
}

LibraryRow rowForImportedFile (const juce::String& fullPath)
{
    // File splits at the platform's separator; a Windows path read on Linux would
    // otherwise keep its folders in the name.
    const juce::File file (fullPath);
    LibraryRow row;
    row.name = file.getFileNameWithoutExtension();
    row.path = fullPath;
    row.available = true;

    if (tvl::isMidiFile (file))
    {
        // This category serves the row's look and rank, not the filter: buildLibraryRows lists
        // imported MIDI files under "user" or no category.
        row.category = "midi";
        row.detail = "MIDI" + separator + "seu arquivo";
    }
    else
    {
        row.category = "user";
        // substring (1) drops the dot, so ".wav" becomes "WAV".
        row.detail = file.getFileExtension().substring (1).toUpperCase() + separator + "seu arquivo";
    }

    return row;
}

LibraryRow rowForLibraryEntry (const tvl::LibraryEntry& entry)
{
    LibraryRow row;
    row.id = entry.id;
    row.name = entry.name;
    row.category = entry.category;
    row.available = entry.available;
    row.detail = entry.styleName + separator + juce::String (juce::roundToInt (entry.bpm)) + " BPM";

    if (entry.key.isNotEmpty())
        row.detail << separator << entry.key;

    row.detail << separator << juce::String (entry.bars) << " comp.";
    return row;
}

int libraryRowRank (const LibraryRow& row)
{
    // Tested before the category so that imported files come ahead of the known categories.
    if (row.path.isNotEmpty())
        return -1;

    // Read once, on the first call that gets here, and kept for the life of the process. An
    // unknown category gives -1 from indexOf and ties with imported files, which stay ahead
    // because they were added first and the sort is stable.
    static const auto categories = tvl::libraryCategories();
    return categories.indexOf (row.category);
}

std::vector<LibraryRow> buildLibraryRows (const juce::Array<tvl::LibraryEntry>& index,
                                          const juce::StringArray& importedFiles, const LibraryFilter& filter)
{
    std::vector<LibraryRow> rows;
    const auto query = filter.query.trim().toLowerCase();

    if (filter.category.isEmpty() || filter.category == "user")
    {
        for (const auto& path : importedFiles)
        {
            auto row = rowForImportedFile (path);

            if (matchesSearch (row.name + " " + row.detail, query))
                rows.push_back (std::move (row));
        }
    }

    if (filter.category != "user")
    {
        for (const auto& entry : index)
        {
            if (filter.category.isNotEmpty() && entry.category != filter.category)
                continue;

            if (filter.style.isNotEmpty() && entry.style != filter.style)
                continue;

            auto row = rowForLibraryEntry (entry);

            if (matchesSearch (searchTextOfEntry (row, entry), query))
                rows.push_back (std::move (row));
        }
    }

    std::stable_sort (rows.begin(), rows.end(),
                      [] (const LibraryRow& a, const LibraryRow& b)
                      {
                          // Availability outweighs rank: an available loop of the last category
                          // comes before an unavailable one of the first. Equal rows keep index or
                          // import order.
                          if (a.available != b.available)
                              return a.available;

                          return libraryRowRank (a) < libraryRowRank (b);
                      });

    return rows;
}

LibraryStyles collectLibraryStyles (const juce::Array<tvl::LibraryEntry>& index)
{
    LibraryStyles styles;

    for (const auto& entry : index)
    {
        // ids and names grow together, so one position serves both arrays. A later entry with the
        // same id but another name is ignored.
        if (! styles.ids.contains (entry.style))
        {
            styles.ids.add (entry.style);
            styles.names.add (entry.styleName);
        }
    }

    return styles;
}

juce::String previewKeyOf (const LibraryRow& row)
{
    // Loop ids stand here without the "lib:" prefix that dragDescriptionOf adds, so the two
    // strings are not interchangeable.
    return row.id.isNotEmpty() ? row.id : "file:" + row.path;
}

juce::var dragDescriptionOf (const LibraryRow& row)
{
    if (! row.available)
        return {};

    return row.id.isNotEmpty() ? juce::var ("lib:" + row.id) : juce::var ("file:" + row.path);
}
