/*
 * Builds the main menu and the loop length menu and turns a chosen item id back into its effect.
 * The main menu is driven by a table the caller passes in, so its items, hint and actions come
 * from the same rows. For loop lengths, the ids map to positions in barBeats, and the answer
 * becomes a beats override that is checked against the longest loop before it reaches the
 * processor.
 */
#include "editor/MainMenus.h"

#include "processor/SongLimits.h"
#include "processor/TarvonixLoopsProcessor.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace
{
// Order matters: entry i belongs to menu id loopLengthHalfBar + i, so a new length also takes up
// the next id.
constexpr double barBeats[] = { 2.0, 4.0, 8.0, 16.0, 32.0, 64.0 }; // ½ to 16 bars of 4/4
constexpr double tickTolerance = 0.01;

juce::String barsText (double beats)
{
    const auto bars = beats / 4.0;

    // Only the 2-beat entry gets here; the others are whole bars, such as 8 beats for "2
    // compassos".
    if (bars < 1.0)
        return juce::String::fromUTF8 ("½ compassos");

    return juce::String (juce::roundToInt (bars)) + (bars == 1.0 ? " compasso" : " compassos");
}
} // namespace

juce::PopupMenu buildMainMenu (const MainMenuTable& table)
{
    juce::PopupMenu menu;

    for (const auto& section : table)
    {
        // Compares addresses to spot the first section, which works only because section is a
        // reference into the table.
        if (&section != &table.front())
            menu.addSeparator();

        for (const auto& row : section.rows)
            menu.addItem (row.id, row.text);
    }

    return menu;
}

juce::String mainMenuHint (const MainMenuTable& table)
{
    juce::StringArray hints;

    for (const auto& section : table)
        hints.add (section.hint);

    return hints.joinIntoString (", ");
}

bool runMainMenuItem (const MainMenuTable& table, int id, TarvonixLoopsEditor& editor)
{
    for (const auto& section : table)
        for (const auto& row : section.rows)
            if (row.id == id)
            {
                // Each row needs an action, as calling an empty std::function throws.
                row.action (editor);
                return true;
            }

    return false;
}

juce::PopupMenu buildLoopLengthMenu (double loopBeats)
{
    juce::PopupMenu menu;
    menu.addSectionHeader (juce::String::fromUTF8 ("Duração do loop"));

    // A loop of 16.005 beats ticks "4 compassos"; one of 12 beats, or no loop at 0, ticks nothing.
    for (int i = 0; i < (int) std::size (barBeats); ++i)
        menu.addItem (loopLengthHalfBar + i, barsText (barBeats[i]), true,
                      std::abs (loopBeats - barBeats[i]) <= tickTolerance);

    menu.addSeparator();
    menu.addItem (loopLengthDouble, "Dobrar o BPM detectado");
    menu.addItem (loopLengthHalve, "Metade do BPM detectado");
    menu.addItem (loopLengthDetect, "Detectar automaticamente");
    return menu;
}

double loopLengthOverrideFor (int itemId, double loopBeats)
{
    // Id 13 gives barBeats[3], which is 16 beats or four bars.
    if (itemId >= loopLengthHalfBar && itemId < loopLengthHalfBar + (int) std::size (barBeats))
        return barBeats[itemId - loopLengthHalfBar];

    switch (itemId)
    {
        case loopLengthDetect:
            return 0.0;
        case loopLengthDouble:
            return loopBeats * 2.0;
        case loopLengthHalve:
            // A loop of 1.5 beats would halve to 0.75 and is raised to 1.
            return std::max (loopBeats * 0.5, 1.0); // never below one beat
        default:
            return -1.0;
    }
}

juce::String applyLoopLengthChoice (TarvonixLoopsProcessor& loopsProcessor, int track, int itemId)
{
    if (! juce::isPositiveAndBelow (track, tvl::numTracks))
        return {};

    const auto beats = loopLengthOverrideFor (itemId, loopsProcessor.trackRecord (track).loopBeats);

    // Only negative values mean no choice; 0 must pass, since it asks for detection.
    if (beats < 0.0)
        return {};

    // Pressing "Dobrar" again at the bound keeps the loop as it is.
    if (beats > songlimits::longestLoopBeats (loopsProcessor.getTempo()))
        return juce::String::fromUTF8 ("Um loop dura no máximo ") + juce::String ((int) songlimits::maxLoopSeconds)
            + " s";

    loopsProcessor.setTempoOverride (track, 0.0, beats);
    return {};
}
