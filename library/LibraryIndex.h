#pragma once

#include "library/LibraryEntry.h"

namespace tvl
{
/** The ids of the four loops built into the program, in order. */
inline constexpr const char* builtInLoopIds[] = { "pop_drums_A", "pop_perc", "pop_bass", "pop_keys_ep" };

/** True when the id is exactly one of the built-in loop ids. */
bool isBuiltInLoop (const juce::String& id);

/** The library folder: TARVONIX_LOOPS_LIBRARY when it is an absolute path of an
    existing folder, else "Tarvonix/Zovad Library" in the common documents
    folder. Looks at the environment and the disk on every call; creates nothing.
    Any thread.
*/
juce::File getLibraryFolder();

/** True when the library folder holds "index.json" as a file. Any thread. */
bool hasLibraryIndexFile();

/** The file an index entry names inside the folder, or juce::File() when the
    path is empty, absolute, or would leave the folder (a ".." component).
    The index is outside input, so its paths are never trusted.
*/
juce::File libraryFileFor (const juce::File& folder, const juce::String& relativePath);

/** Reads the "loops" array of a parsed manifest. An entry is available when it
    is built in or its file exists inside the folder (an empty folder admits no
    file). Entries without an id are dropped. Any thread; allocates.
*/
juce::Array<LibraryEntry> parseLibraryIndex (const juce::var& manifest, const juce::File& folder);

/** Builds the list: the folder's "index.json" when it yields at least one
    entry, else the built-in index with only the built-in loops available, else
    an empty list. Reads the disk; never fails.
*/
juce::Array<LibraryEntry> loadLibraryIndex();

/** The process-wide index, built on the first call from any thread and never
    changed afterwards. The reference lives until the program exits.
*/
const juce::Array<LibraryEntry>& getLibraryIndex();

/** The first entry of the list whose id equals the given one exactly, or nullptr. */
const LibraryEntry* findLibraryEntry (const juce::Array<LibraryEntry>& list, const juce::String& id);

/** The first entry of the process-wide index with that id, or nullptr. The
    pointer stays valid for the rest of the program. Any thread.
*/
const LibraryEntry* findLibraryEntry (const juce::String& id);
} // namespace tvl
