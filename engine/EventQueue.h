#pragma once

#include "engine/Sizes.h"

#include <cstdint>

namespace tvl
{
/** One event of a track inside one chunk. */
struct ChunkEvent
{
    enum Type : int32_t
    {
        sliceTrigger = 0, // index: slice, velocity 0..127, flag 1 = reverse
        noteOn = 1,       // index: MIDI note, velocity: MIDI velocity
        noteOff = 2,      // index: MIDI note
        allNotesOff = 3
    };

    int32_t offset; // sample within the chunk
    int32_t type;
    int32_t index;
    int32_t velocity;
    int32_t flag;
};

/** A fixed-size queue of one track's events for one chunk, kept sorted by
    offset; events with the same offset stay in the order they were added.
    Lives on the audio thread's stack: no allocation, and the entries are left
    uninitialised until used.
*/
class EventQueue final
{
public:
    void clear() noexcept { count = 0; }
    /** Events refused since construction because the queue was full. */
    int dropped() const noexcept { return misses; }
    int size() const noexcept { return count; }
    bool full() const noexcept { return count >= chunkEventCapacity; }
    const ChunkEvent& operator[] (int i) const noexcept { return items[i]; }

    /** Inserts after every queued event whose offset is not above the new one.
        Returns false, dropping the event, when the queue is full.
    */
    bool add (int32_t offset, int32_t type, int32_t index = 0, int32_t velocity = 0, int32_t flag = 0) noexcept
    {
        if (full())
        {
            ++misses;
            return false;
        }

        // Events mostly arrive in time order, so the search starts at the back.
        int pos = count;

        while (pos > 0 && items[pos - 1].offset > offset)
        {
            items[pos] = items[pos - 1];
            --pos;
        }

        items[pos] = ChunkEvent { offset, type, index, velocity, flag };
        ++count;
        return true;
    }

private:
    ChunkEvent items[chunkEventCapacity];
    int count = 0;
    int misses = 0;
};
} // namespace tvl
