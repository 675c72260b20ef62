#include "processor/TarvonixLoopsProcessor.h"

#include "processor/StateXml.h"
#include "library/RegularFile.h"

namespace
{
// Reads at most one byte past the cap, so a device or a huge file is refused
// without being read to its end.
bool readPresetText (const juce::File& file, juce::String& text)
{
    if (! tvl::isRegularFile (file) || file.getSize() > maxStateTextBytes)
        return false;

    juce::FileInputStream in (file);

    if (! in.openedOk())
        return false;

    juce::MemoryBlock bytes;
    const auto read = in.readIntoMemoryBlock (bytes, (ssize_t) maxStateTextBytes + 1);

    if ((juce::int64) read > maxStateTextBytes)
        return false;

    text = juce::String::createStringFromData (bytes.getData(), (int) bytes.getSize());
    return true;
}
} // namespace

bool TarvonixLoopsProcessor::savePreset (const juce::File& file)
{
    const auto xml = buildStateTree().createXml();

    if (xml == nullptr)
        return false;

    // JUCE writes a temporary file and replaces the target only once it is complete.
    return xml->writeTo (file);
}

bool TarvonixLoopsProcessor::loadPreset (const juce::File& file)
{
    juce::String text;

    if (! readPresetText (file, text))
        return false;

    const auto xml = parseStateXml (text);

    // Well-formed XML of another kind is not a preset either.
    if (xml == nullptr || ! xml->hasTagName ("TarvonixLoops"))
        return false;

    return applyStateTree (juce::ValueTree::fromXml (*xml));
}

juce::File TarvonixLoopsProcessor::getPresetsFolder()
{
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);

    if (documents == juce::File())
        return {};

    return documents.getChildFile ("Tarvonix").getChildFile ("Zovad Presets");
}
