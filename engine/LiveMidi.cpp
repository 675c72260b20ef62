/*
 * Turns MIDI events into queue entries for track t within one chunk. Each message is routed by its
 * channel and given a chunk-relative offset; a track whose loop is MIDI then takes note-ons and
 * note-offs, while any other takes slice triggers.
 */
#include "engine/ChunkRendering.h"

#include <algorithm>
#include <cmath>

namespace tvl
{
namespace
{
constexpr int liveNoteBase = 36;       // MIDI note of slice 0
constexpr int liveVelocityScale = 110; // keyboard velocity 110 plays a slice at full gain
constexpr int statusNoteOff = 0x80;
constexpr int statusNoteOn = 0x90;
constexpr int statusController = 0xb0;
constexpr int allSoundOff = 120;
constexpr int allNotesOffController = 123;
} // namespace

void addLiveMidi (Engine& e, int t, const MidiEvent* events, int numEvents, int chunkOffset, const ChunkContext& c,
                  EventQueue& queue) noexcept
{
    const LoopData* loop = e.blockLoop[t];
    const bool clipTrack = loop != nullptr && loop->isMidi;
    const int selected = e.selectedTrack.load();

    for (int i = 0; i < numEvents; ++i)
    {
        const MidiEvent& m = events[i];
        const int channel = m.status & 0x0f;
        // Channel nibble 0 follows the selected track; 1 to numTracks address tracks from 0, so 3
        // means track 2. Higher ones give -1.
        const int track = channel == 0 ? selected : (channel <= numTracks ? channel - 1 : -1);

        if (track != t)
            continue;

        // Needs c.n of at least 1; events outside the chunk move to its nearest edge.
        const int offset = std::clamp (m.sampleOffset - chunkOffset, 0, c.n - 1);
        const int type = m.status & 0xf0;
        const int note = m.data1 & 0x7f;
        const int velocity = m.data2 & 0x7f;

        if (type == statusNoteOn && velocity > 0)
        {
            // For slices, velocity 127 becomes 115 in integer division, and 1 becomes 0, which the
            // max lifts to 1.
            if (clipTrack)
                queue.add (offset, ChunkEvent::noteOn, note, velocity);
            else if (note >= liveNoteBase)
                queue.add (offset, ChunkEvent::sliceTrigger, note - liveNoteBase,
                           std::max (1, velocity * 100 / liveVelocityScale));
        }
        else if (type == statusNoteOff || type == statusNoteOn)
        {
            // A note-on with velocity 0 also ends here, as MIDI defines; slices ignore releases.
            if (clipTrack)
                queue.add (offset, ChunkEvent::noteOff, note);
        }
        else if (type == statusController && (m.data1 == allSoundOff || m.data1 == allNotesOffController))
        {
            queue.add (offset, ChunkEvent::allNotesOff);
        }
    }
}
} // namespace tvl
