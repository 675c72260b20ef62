/*
 * Decides whether a drag carries something a track can take, and turns a drop into calls on the
 * TrackLoads callbacks. TrackDropTarget receives both JUCE drag kinds, library items and external
 * files, and forwards them to the free functions, which hold the rules and know nothing of the
 * component. Hovering only changes the dragOver flag and repaints the owner; loading happens in
 * the two drop handlers.
 */
#include "ui/DropHandling.h"

#include "engine/Sizes.h"
#include "library/ImportFilters.h"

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

void loadDroppedFiles (const TrackLoads& loads, int track, const juce::StringArray& files)
{
    int next = track;

    for (const auto& path : files)
    {
        const auto file = fileFromPath (path);

        // A file that is skipped takes no track: dropping a.wav, notes.txt, b.mid on track 2 loads
        // a.wav on 2 and b.mid on 3.
        if (! isLoadable (file))
            continue;

        // Tracks count from 0, so a drop of two files on track numTracks - 1 loads the first and
        // stops here at the second.
        if (next >= tvl::numTracks)
            break;

        if (loads.onLoadFile)
            loads.onLoadFile (next, file, shiftHeld());

        ++next;
    }

    // Selects the track dropped on, not the last one filled, and does so even when no file was
    // loaded.
    if (loads.onSelectTrack)
        loads.onSelectTrack (track);
}

void loadDroppedItem (const TrackLoads& loads, int track, const juce::String& description)
{
    if (description.startsWith (libraryPrefix))
    {
        if (loads.onLoadLoop)
            loads.onLoadLoop (track, description.substring (libraryPrefix.length()));
    }
    else if (description.startsWith (filePrefix))
    {
        // A relative path after the prefix reaches the callback as an empty File; unlike
        // loadDroppedFiles, this branch does not test the extension.
        if (loads.onLoadFile)
            loads.onLoadFile (track, fileFromPath (description.substring (filePrefix.length())), shiftHeld());
    }

    if (loads.onSelectTrack)
        loads.onSelectTrack (track);
}

void drawDropHighlight (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour colour, float scale)
{
    const float corner = 8.0f * scale;

    g.setColour (colour.withAlpha ((juce::uint8) 0x1f));
    g.fillRoundedRectangle (area, corner);

    juce::Path outline;
    outline.addRoundedRectangle (area.reduced (1.5f), corner); // fixed pixels: the outline sits just inside

    // Alternating dash and gap lengths, so the 2 passed below counts array entries and must stay
    // even.
    const float dashes[] = { 6.0f * scale, 4.0f * scale };
    juce::Path dashed;
    juce::PathStrokeType (1.6f * scale, juce::PathStrokeType::mitered, juce::PathStrokeType::butt)
        .createDashedStroke (dashed, outline, dashes, 2);

    g.setColour (colour);
    g.fillPath (dashed);
}

TrackDropTarget::TrackDropTarget (juce::Component& ownerComponent) : owner (ownerComponent) {}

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
    // Cleared before loading, so that any repaint the callbacks cause already draws the owner
    // without its highlight. The flag is written directly because the repaint follows at the end.
    dragOver = false;
    loadDroppedItem (loads, dropTrack(), details.description.toString());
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
    loadDroppedFiles (loads, dropTrack(), files);
    owner.repaint();
}
