#pragma once

#include "library/LibraryEntry.h"

#include <juce_core/juce_core.h>

#include <vector>

/** One item of the library list: a library loop or a file the user imported. */
struct LibraryRow
{
    juce::String id; // library id; empty for an imported file
    juce::String name;
    juce::String detail;   // second line
    juce::String category; // category id; "user" or "midi" for an imported file
    juce::String path;     // full path of an imported file; empty for a library loop
    bool available = true; // a library loop whose file is missing is listed but inert
};

/** What the list shows: a category id (empty = all, "user" = imported files only),
    a style id (empty = all) and the search text as typed.
*/
struct LibraryFilter
{
    juce::String category;
    juce::String style;
    juce::String query;
};

/** The distinct style ids of an index in first-seen order, each with the style
    name of the entry where it first appears.
*/
struct LibraryStyles
{
    juce::StringArray ids;
    juce::StringArray names;
};

/** True when every blank-separated word of the query occurs in the text, ignoring
    case; a query of blanks only matches everything. Any thread.
*/
bool matchesSearch (const juce::String& searchText, const juce::String& query);

/** The row of an imported file, named after the file without its extension. */
LibraryRow rowForImportedFile (const juce::String& fullPath);

/** The row of a library loop: style, whole tempo, key and bars in its detail. */
LibraryRow rowForLibraryEntry (const tvl::LibraryEntry& entry);

/** -1 for imported files and unknown categories, else the position of the
    category among tvl::libraryCategories.
*/
int libraryRowRank (const LibraryRow& row);

/** The listed rows: imported files (never hidden by a style), then the index's
    loops of the category and style, all matching the query, in a stable order:
    available before unavailable, then by rank. Any thread; allocates.
*/
std::vector<LibraryRow> buildLibraryRows (const juce::Array<tvl::LibraryEntry>& index,
                                          const juce::StringArray& importedFiles, const LibraryFilter& filter);

LibraryStyles collectLibraryStyles (const juce::Array<tvl::LibraryEntry>& index);

/** The preview key of a row: its id, or "file:" + its path. */
juce::String previewKeyOf (const LibraryRow& row);

/** "lib:" + id or "file:" + path for an available row, else an empty var (no drag). */
juce::var dragDescriptionOf (const LibraryRow& row);
