/*
 * Holds the fixed table that describes each built-in kit as a name, one loop id per track, a mute
 * mask and a tempo. Position matters twice: a kit's place in the table is its program number, and
 * a loop id's place is its track number. An empty id means that selecting the kit clears that
 * track.
 */
#include "processor/TarvonixLoopsProcessor.h"

// The built-in kits, which are also the host's programs. Kit 0 uses only the
// four loops built into the program, so a new instance plays without the library.
const std::array<TarvonixLoopsProcessor::Kit, TarvonixLoopsProcessor::numKits>& TarvonixLoopsProcessor::getKits()
{
    // The third value is the mute mask, with bit 0 for track 0. In Pop, 130 is 128 + 2, so tracks
    // 1 and 7, pop_drums_B and pop_arp, start muted; 194 adds bit 6 and mutes track 6 too.
    static const std::array<Kit, numKits> kits { {
        { "Pop Inicial", { "pop_drums_A", "pop_perc", "pop_bass", "pop_keys_ep", "", "", "", "" }, 0, 100.0 },
        { "Pop",
          { "pop_drums_A", "pop_drums_B", "pop_perc", "pop_bass", "pop_keys_piano", "pop_pad", "pop_pluck", "pop_arp" },
          130,
          100.0 },
        { "Hip-Hop",
          { "hiphop_drums_A", "hiphop_drums_B", "hiphop_perc", "hiphop_bass", "hiphop_keys_ep", "hiphop_pad",
            "hiphop_arp", "hiphop_keys_piano" },
          194,
          90.0 },
        { "Trap",
          { "trap_drums_A", "trap_drums_B", "trap_perc", "trap_bass", "trap_keys_piano", "trap_pad", "trap_pluck",
            "trap_sub" },
          130,
          140.0 },
        { "House",
          { "house_drums_A", "house_drums_B", "house_perc", "house_bass", "house_keys_piano", "house_pad", "house_arp",
            "house_keys_organ" },
          130,
          124.0 },
        { "Funk",
          { "funk_drums_A", "funk_drums_B", "funk_perc", "funk_bass", "funk_keys_ep", "funk_pad", "funk_arp",
            "funk_keys_organ" },
          162,
          105.0 },
        { "Rock",
          { "rock_drums_A", "rock_drums_B", "rock_perc", "rock_bass", "rock_keys_organ", "rock_pad", "rock_pluck",
            "rock_keys_piano" },
          194,
          120.0 },
        { "Samba",
          { "samba_drums_A", "samba_drums_B", "samba_perc", "samba_bass", "samba_keys_piano", "samba_pad", "samba_arp",
            "samba_keys_ep" },
          162,
          100.0 },
        { "Funk Carioca",
          { "funkcarioca_drums_A", "funkcarioca_drums_B", "funkcarioca_perc", "funkcarioca_bass", "funkcarioca_keys_ep",
            "funkcarioca_pad", "funkcarioca_pluck", "" },
          34,
          130.0 },
        { "Lo-Fi",
          { "lofi_drums_A", "lofi_drums_B", "lofi_perc", "lofi_bass", "lofi_keys_ep", "lofi_pad", "lofi_pluck",
            "lofi_keys_piano" },
          194,
          80.0 },
    } };

    // The table is built once, on the first call, and lives until the program ends, so callers may
    // keep references into it.
    return kits;
}
