#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

class TarvonixLoopsEditor;
class TarvonixLoopsProcessor;

/** Item ids of the main menu. */
enum MainMenuId
{
    mainMenuSavePreset = 1,
    mainMenuOpenPreset,
    mainMenuImport,
    mainMenuExportTrack,
    mainMenuExportMix,
    mainMenuTerms,
    mainMenuAbout
};

/** Item ids of the loop length menu: the bar counts, then the tempo corrections. */
enum LoopLengthMenuId
{
    loopLengthDetect = 1,
    loopLengthDouble = 2,
    loopLengthHalve = 3,
    loopLengthHalfBar = 10 // 10..15: ½, 1, 2, 4, 8 and 16 bars
};

/** One item of the main menu: its id, its text and what the editor does when it is chosen. */
struct MainMenuRow
{
    int id = 0;
    juce::String text;
    std::function<void (TarvonixLoopsEditor&)> action;
};

/** Items shown together between separators, and what they add to the menu button's hint. */
struct MainMenuSection
{
    juce::String hint;
    std::vector<MainMenuRow> rows;
};

using MainMenuTable = std::vector<MainMenuSection>;

/** The menu of the table's items, a separator between sections. Message thread. */
juce::PopupMenu buildMainMenu (const MainMenuTable& table);

/** The menu button's hint: the sections' hints in order. Any thread. */
juce::String mainMenuHint (const MainMenuTable& table);

/** Runs the action of the item with this id; false for an id no item has (a
    dismissed menu gives 0). Message thread.
*/
bool runMainMenuItem (const MainMenuTable& table, int id, TarvonixLoopsEditor& editor);

/** The loop length menu of a loop this many beats long (0 for no loop): the bar
    count within 0.01 beat of the length is ticked. Message thread.
*/
juce::PopupMenu buildLoopLengthMenu (double loopBeats);

/** The beats override an item of the loop length menu asks for, given the loop's
    length now (0 means detect again), or a negative value for an id the menu does
    not hold (a dismissed menu gives 0 as id). Any thread.
*/
double loopLengthOverrideFor (int itemId, double loopBeats);

/** Applies a loop length menu answer to the track: the beats override it asks for,
    computed from the track's loop length now, with no tempo override. Ids the
    menu does not hold change nothing, and neither does a length longer than a loop
    may last at the tempo now: the answer is then the text that says so, else empty.
    Message thread.
*/
juce::String applyLoopLengthChoice (TarvonixLoopsProcessor& loopsProcessor, int track, int itemId);
