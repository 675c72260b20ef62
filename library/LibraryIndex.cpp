/*
 * Builds the list of loops from a JSON manifest, read from the library folder or else from the
 * text embedded in the program. The text passes a nesting check, and a file also a size bound,
 * before JUCE parses it; parseLibraryIndex then turns the elements into entries and works out
 * which can play. getLibraryIndex does this once and shares the result. The lookups return
 * pointers into a list, so a caller's own list must stay alive and unchanged while such a pointer
 * is in use.
 */
#include "library/LibraryIndex.h"

#include "library/EmbeddedResources.h"
#include "library/JsonDepth.h"
#include "library/LibraryLimits.h"
#include "library/RegularFile.h"

#include <cmath>
#include <limits>

namespace tvl
{
namespace
{
// A missing key leaves the field alone, which preserves the defaults of LibraryEntry, such as
// "grid16" for slicing.
void readText (const juce::DynamicObject& loop, const char* key, juce::String& field)
{
    if (loop.hasProperty (key))
        field = loop.getProperty (key).toString();
}

double finiteOrZero (double value)
{
    return std::isfinite (value) ? value : 0.0;
}

void readNumber (const juce::DynamicObject& loop, const char* key, double& field)
{
    if (loop.hasProperty (key))
        field = finiteOrZero (static_cast<double> (loop.getProperty (key)));
}

// juce::var's own double-to-int cast is undefined beyond the int range, and
// the index is outside input.
void readInt (const juce::DynamicObject& loop, const char* key, int& field)
{
    if (! loop.hasProperty (key))
        return;

    const auto& value = loop.getProperty (key);

    if (value.isInt() || value.isBool())
    {
        field = static_cast<int> (value);
        return;
    }

    // Clamping comes before the cast: 1e12 becomes 2147483647, and 2.9 is cut to 2. A NaN has to
    // become 0 first, as clamping would not give it an int value.
    const double d = finiteOrZero (static_cast<double> (value));
    field = static_cast<int> (juce::jlimit (static_cast<double> (std::numeric_limits<int>::min()),
                                            static_cast<double> (std::numeric_limits<int>::max()), d));
}

// Failure is an empty var, in which parseLibraryIndex finds no "loops" array, so it ends as an
// empty list.
juce::var parseManifest (const juce::String& text)
{
    // JUCE's JSON parser recurses once per nesting level, so a hostile file of a
    // few megabytes of brackets would overflow the stack.
    if (text.isEmpty() || ! jsonNestsWithin (text, maxJsonNesting))
        return {};

    return juce::JSON::parse (text);
}

juce::String readIndexText (const juce::File& file)
{
    // A FIFO under the index's name would block the constructor, and with it a host's scan.
    if (! isRegularFile (file))
        return {};

    juce::FileInputStream in (file);

    if (! in.openedOk() || in.getTotalLength() > maxIndexFileBytes)
        return {};

    // Read one byte past the bound, in case the file grew after the size check.
    juce::MemoryBlock bytes;
    in.readIntoMemoryBlock (bytes, static_cast<juce::pointer_sized_int> (maxIndexFileBytes + 1));

    // A file of exactly maxIndexFileBytes passes; a longer one is dropped whole, since a truncated
    // manifest would not parse.
    if (static_cast<juce::int64> (bytes.getSize()) > maxIndexFileBytes)
        return {};

    return juce::String::createStringFromData (bytes.getData(), static_cast<int> (bytes.getSize()));
}
} // namespace

bool isBuiltInLoop (const juce::String& id)
{
    for (const auto* builtInId : builtInLoopIds)
        if (id == builtInId)
            return true;

    return false;
}

juce::File getLibraryFolder()
{
    const auto fromEnvironment = juce::SystemStats::getEnvironmentVariable ("TARVONIX_LOOPS_LIBRARY", {});

    // The path is tested before a juce::File is made from it, because that constructor expects an
    // absolute path.
    if (fromEnvironment.isNotEmpty() && juce::File::isAbsolutePath (fromEnvironment))
    {
        const juce::File folder (fromEnvironment);

        if (folder.isDirectory())
            return folder;
    }

    return juce::File::getSpecialLocation (juce::File::commonDocumentsDirectory)
        .getChildFile ("Tarvonix")
        .getChildFile ("Zovad Library");
}

bool hasLibraryIndexFile()
{
    return isRegularFile (getLibraryFolder().getChildFile ("index.json"));
}

juce::File libraryFileFor (const juce::File& folder, const juce::String& relativePath)
{
    // loadLibraryIndex passes an empty folder for the embedded index, so no entry there can name a
    // file on disk.
    if (folder == juce::File() || relativePath.isEmpty())
        return {};

    // ':' would name a drive or a stream on Windows; the manifests never use it.
    if (juce::File::isAbsolutePath (relativePath) || relativePath.startsWithChar ('/')
        || relativePath.startsWithChar ('\\') || relativePath.containsChar (':'))
        return {};

    // Splitting on both slashes catches "a\..\b" on every platform. Only a whole ".." component is
    // refused, so "a..b.wav" is allowed.
    juce::StringArray parts;
    parts.addTokens (relativePath, "/\\", {});

    if (parts.contains (".."))
        return {};

    const auto file = folder.getChildFile (relativePath);
    // Tests the resolved path too, and refuses one that comes out as the folder itself.
    return file.isAChildOf (folder) ? file : juce::File();
}

juce::Array<LibraryEntry> parseLibraryIndex (const juce::var& manifest, const juce::File& folder)
{
    juce::Array<LibraryEntry> entries;
    const auto loops = manifest.getProperty ("loops", {});
    const auto* elements = loops.getArray();

    if (elements == nullptr)
        return entries;

    for (const auto& element : *elements)
    {
        LibraryEntry entry;

        // An element that is not an object leaves the id empty and is dropped below, without
        // ending the loop over the others.
        if (const auto* loop = element.getDynamicObject())
        {
            readText (*loop, "id", entry.id);
            readText (*loop, "file", entry.file);
            readText (*loop, "name", entry.name);
            readText (*loop, "category", entry.category);
            readText (*loop, "style", entry.style);
            readText (*loop, "styleName", entry.styleName);
            readText (*loop, "key", entry.key);
            readText (*loop, "slicing", entry.slicing);
            readText (*loop, "mode", entry.mode);
            readNumber (*loop, "bpm", entry.bpm);
            readInt (*loop, "bars", entry.bars);
        }

        if (entry.id.isEmpty())
            continue;

        // Decided by the id alone, whatever the manifest says: a folder index listing "pop_bass"
        // marks it available even if its file is absent. For other ids, a path refused by
        // libraryFileFor comes back as an empty File, which isRegularFile rejects.
        entry.builtIn = isBuiltInLoop (entry.id);
        entry.available = entry.builtIn || isRegularFile (libraryFileFor (folder, entry.file));
        // Duplicate ids are all kept; findLibraryEntry returns the first.
        entries.add (entry);
    }

    return entries;
}

juce::Array<LibraryEntry> loadLibraryIndex()
{
    const auto folder = getLibraryFolder();
    const auto indexFile = folder.getChildFile ("index.json");

    if (isRegularFile (indexFile))
    {
        auto entries = parseLibraryIndex (parseManifest (readIndexText (indexFile)), folder);

        // An index that is too large, malformed or without usable entries gives an empty list as
        // well, and so falls through to the embedded one.
        if (! entries.isEmpty())
            return entries;
    }

    // Without the folder's index, only what ships inside the program can play.
    const auto builtInText = getEmbeddedText (libraryIndexResource);

    if (builtInText.isEmpty())
        return {};

    return parseLibraryIndex (parseManifest (builtInText), juce::File());
}

const juce::Array<LibraryEntry>& getLibraryIndex()
{
    // A local static is initialised once even when several threads arrive together; the others
    // wait for it. Later changes to the folder show only in the next run.
    static const juce::Array<LibraryEntry> libraryIndex = loadLibraryIndex();
    return libraryIndex;
}

const LibraryEntry* findLibraryEntry (const juce::Array<LibraryEntry>& list, const juce::String& id)
{
    // Iterates by reference, as the returned pointer must refer to the list's element and not to a
    // copy.
    for (const auto& entry : list)
        if (entry.id == id)
            return &entry;

    return nullptr;
}

const LibraryEntry* findLibraryEntry (const juce::String& id)
{
    return findLibraryEntry (getLibraryIndex(), id);
}
} // namespace tvl
