#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** The largest saved song the processor reads back. A real one is a few tens of
    kilobytes, a few megabytes with long MIDI clips on every track.
*/
constexpr juce::int64 maxStateTextBytes = 64 * 1024 * 1024;

/** Parses the XML text of a saved song, from a host chunk or a preset file.
    Refuses text larger than maxStateTextBytes, any document type declaration
    (so no entity can pull in another file) and nesting far deeper than a song
    has (the parser recurses, so deep nesting would exhaust the stack). Returns
    null for refused text and for text that is not XML. Any thread; allocates.
*/
std::unique_ptr<juce::XmlElement> parseStateXml (const juce::String& text);
