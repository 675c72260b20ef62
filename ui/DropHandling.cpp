/*
 * Decides which drags are loadable and carries out drops on a track. TrackDropTarget passes both
 * JUCE drag kinds to the free functions: interest checks look at the text or the paths, enter and
 * exit switch the highlight flag, and a drop clears the flag, loads through the processor and
 * repaints the owner. Library items travel as prefixed text, while external files arrive as paths
 * and may fill several tracks.
 */
#include "ui/DropHandling.h"

#include "library/ImportFilters.h"
#include "processor/TarvonixLoopsProcessor.h"

namespace
{
const juce::String libraryPrefix ("lib:");
const juce::String filePrefix ("file:");

bool isLoadable (const juce::File& file)
{
    return tvl::isAudioFile (file) || tvl::isMidiFile (file);
}

// A relative text names no file; juce::File would resolve it against nothing.
juce::File fileFromPath (const juce::String& path)
{
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}

// The state JUCE recorded with the drop's last mouse event, not a fresh poll.
bool shiftHeld()
{
    return juce::ModifierKeys::currentModifiers.isShiftDown();
}
} // namespace

// One loadable path is enough to accept a mixed drag; loadDroppedFiles skips the rest.
bool isLoadableFileDrag (const juce::StringArray& files)
{
    for (const auto& path : files)
        if (isLoadable (fileFromPath (path)))
            return true;

    return false;
}

bool isLoadableItemDrag (const juce::var& description)
{
    const auto text = description.toString();
    return text.startsWith (libraryPrefix) || text.startsWith (filePrefix);
}

// Dropping "a.txt", "b.wav" and "c.mid" on track 2 puts "b.wav" on track 2 and "c.mid" on track 3,
// since a skipped file uses up no track.
void loadDroppedFiles (TarvonixLoopsProcessor& processor, int track, const juce::StringArray& files)
{
    int next = track;

    for (const auto& path : files)
    {
        const auto file = fileFromPath (path);

        if (! isLoadable (file))
            continue;

        if (next >= tvl::numTracks)
            break;

        processor.importFile (next, file, shiftHeld());
        ++next;
    }

    // Selects the track that was dropped on, not the last one filled.
    processor.selectTrack (track);
}

void loadDroppedItem (TarvonixLoopsProcessor& processor, int track, const juce::String& description)
{
    // The prefix is cut off by its length, so "file:/tmp/a.wav" gives "/tmp/a.wav".
    if (description.startsWith (libraryPrefix))
        processor.loadLibraryLoop (track, description.substring (libraryPrefix.length()));
    else if (description.startsWith (filePrefix))
        processor.importFile (track, fileFromPath (description.substring (filePrefix.length())), shiftHeld());

    processor.selectTrack (track);
}

void drawDropHighlight (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, float scale)
{
    const float corner = 8.0f * scale;

    // An alpha of 0x1f is about 12 percent, faint enough to leave the content below readable.
    g.setColour (colour.withAlpha ((juce::uint8) 0x1f));
    g.fillRoundedRectangle (area, corner);

    juce::Path outline;
    outline.addRoundedRectangle (area.reduced (1.5f), corner); // fixed pixels: the outline sits just inside

    const float dashes[] = { 6.0f * scale, 4.0f * scale };
    juce::Path dashed;
    juce::PathStrokeType (1.6f * scale, juce::PathStrokeType::mitered, juce::PathStrokeType::butt)
        .createDashedStroke (dashed, outline, dashes, 2);

    g.setColour (colour);
    g.fillPath (dashed);
}

// Keeps references only, so the processor and the owner must outlive this object.
TrackDropTarget::TrackDropTarget (TarvonixLoopsProcessor& processor, juce::Component& ownerComponent)
    : dropProcessor (processor), owner (ownerComponent)
{
}

void TrackDropTarget::setDragOver (bool over)
{
    dragOver = over;
    owner.repaint();
}

bool TrackDropTarget::isInterestedInDragSource (const SourceDetails& details)
{
    return isLoadableItemDrag (details.description);
}

void TrackDropTarget::itemDragEnter (const SourceDetails&)
{
    setDragOver (true);
}

void TrackDropTarget::itemDragExit (const SourceDetails&)
{
    setDragOver (false);
}

void TrackDropTarget::itemDropped (const SourceDetails& details)
{
    // JUCE may send no exit after a drop, so the flag has to be cleared here or the highlight
    // could stay on.
    dragOver = false;
    // The track is asked for at the moment of the drop, so it follows any change made during the
    // drag.
    loadDroppedItem (dropProcessor, dropTrack(), details.description.toString());
    owner.repaint();
}

bool TrackDropTarget::isInterestedInFileDrag (const juce::StringArray& files)
{
    return isLoadableFileDrag (files);
}

void TrackDropTarget::fileDragEnter (const juce::StringArray&, int, int)
{
    setDragOver (true);
}

void TrackDropTarget::fileDragExit (const juce::StringArray&)
{
    setDragOver (false);
}

void TrackDropTarget::filesDropped (const juce::StringArray& files, int, int)
{
    dragOver = false;
    loadDroppedFiles (dropProcessor, dropTrack(), files);
    owner.repaint();
}
