/*
 * Checks menus by turning the built juce::PopupMenu into lines of text, and checks answers by
 * passing item ids straight to the functions that handle them, so no menu is opened.
 * loopLengthOverrideFor maps an id and the current length to a new length in beats, and
 * applyLoopLengthChoice stores such a result in a track's record. The processor tests set
 * loopBeats on the record by hand, where a load would do it, and then read beatsOverride back.
 */
#include "editor/MainMenus.h"
#include "library/Utf8Text.h"
#include "editor/TarvonixLoopsEditor.h"

#include "plugin/TestHome.h"
#include "processor/TarvonixLoopsProcessor.h"
#include "tests/support/ProcessorTestAccess.h"

#include <gtest/gtest.h>

namespace
{
// One line per item: "id text [x] [off]", "---" for a separator, "# text" for a header.
juce::StringArray walk (const juce::PopupMenu& menu)
{
    juce::StringArray lines;

    // The iterator starts before the first item, so next() has to run before getItem(). It stays
    // on the top level and does not enter submenus.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();

        if (item.isSeparator)
            lines.add ("---");
        else if (item.isSectionHeader)
            lines.add ("# " + item.text);
        else
            lines.add (juce::String (item.itemID) + " " + item.text + (item.isTicked ? " [x]" : "")
                       + (item.isEnabled ? "" : " [off]"));
    }

    return lines;
}

using tvl::utf8;
} // namespace

TEST (MainMenus, MainMenuItems)
{
    // The whole list is compared, so an item that is moved, renumbered, disabled or ticked fails
    // as well.
    EXPECT_EQ (
        walk (buildMainMenu (TarvonixLoopsEditor::mainMenu())),
        juce::StringArray ({ "1 Salvar preset...", "2 Abrir preset...", "---",
                             "3 Importar arquivos para a faixa selecionada...", "4 Exportar faixa selecionada (WAV)",
                             "5 Exportar mix (WAV)", "---", "6 Termos de Uso", "7 Sobre o Tarvonix Zovad" }));
}

TEST (MainMenus, LoopLengthMenuTicksTheLengthWithinOneHundredthOfABeat)
{
    const auto lines = [] (int ticked)
    {
        juce::StringArray expected { utf8 ("# Duração do loop"),
                                     utf8 ("10 ½ compassos"),
                                     "11 1 compasso",
                                     "12 2 compassos",
                                     "13 4 compassos",
                                     "14 8 compassos",
                                     "15 16 compassos",
                                     "---",
                                     "2 Dobrar o BPM detectado",
                                     "3 Metade do BPM detectado",
                                     "1 Detectar automaticamente" };

        if (ticked >= 0)
            expected.set (ticked + 1, expected[ticked + 1] + " [x]");

        return expected;
    };

    struct Case
    {
        double beats;
        int tickedBar; // position among the six bar items, -1 for none
    };

    // A bar is four beats, so 8 beats tick the two-bar item at position 2. 7.995 is 0.005 away and
    // still counts, while 7.98 is 0.02 away and does not. Twelve beats make three bars, for which
    // there is no item.
    for (const auto& c : std::vector<Case> { { 8.0, 2 },
                                             { 7.995, 2 },
                                             { 8.005, 2 },
                                             { 7.98, -1 },
                                             { 2.0, 0 },
                                             { 4.0, 1 },
                                             { 16.0, 3 },
                                             { 32.0, 4 },
                                             { 64.0, 5 },
                                             { 0.0, -1 },
                                             { 12.0, -1 },
                                             { 1.0, -1 } })
    {
        SCOPED_TRACE (c.beats);
        EXPECT_EQ (walk (buildLoopLengthMenu (c.beats)), lines (c.tickedBar));
    }
}

TEST (MainMenus, LoopLengthAnswers)
{
    struct Case
    {
        int id;
        double loopBeats;
        double expected;
    };

    // Ids 10 to 15 give a fixed length whatever the loop has now: id 12 on 3 beats gives 8.
    // Halving stops at one beat, so 1.5 gives 1 and not 0.75. Detecting gives 0, which stands for
    // no override.
    for (const auto& c : std::vector<Case> { { 10, 8.0, 2.0 },
                                             { 11, 8.0, 4.0 },
                                             { 12, 3.0, 8.0 },
                                             { 13, 8.0, 16.0 },
                                             { 14, 8.0, 32.0 },
                                             { 15, 8.0, 64.0 },
                                             { 2, 8.0, 16.0 },
                                             { 3, 8.0, 4.0 },
                                             { 3, 1.0, 1.0 },
                                             { 3, 1.5, 1.0 },
                                             { 1, 8.0, 0.0 },
                                             { 2, 0.0, 0.0 } })
    {
        SCOPED_TRACE (juce::String (c.id) + " on " + juce::String (c.loopBeats));
        EXPECT_DOUBLE_EQ (loopLengthOverrideFor (c.id, c.loopBeats), c.expected);
    }

    // Unknown ids answer with a negative number, since 0 is already taken by automatic detection.
    for (const int id : { 0, 4, 9, 16, -1 })
        EXPECT_LT (loopLengthOverrideFor (id, 8.0), 0.0) << id;
}

TEST (MainMenus, LoopLengthChoiceSetsTheBeatsOverrideOfItsTrack)
{
    // Declared before the processor, so it is set up first and torn down last.
    const TestHome home;
    TarvonixLoopsProcessor p;
    auto& record = ProcessorTestAccess::trackRecord (p, 1);

    record.loopBeats = 1.0;
    // Given a value beforehand so that the check below can show that choosing a length clears a
    // tempo override.
    record.bpmOverride = 95.0;
    applyLoopLengthChoice (p, 1, loopLengthHalve);
    EXPECT_DOUBLE_EQ (record.beatsOverride, 1.0); // not half a beat
    EXPECT_DOUBLE_EQ (record.bpmOverride, 0.0);

    record.loopBeats = 8.0;
    applyLoopLengthChoice (p, 1, loopLengthDouble);
    EXPECT_DOUBLE_EQ (record.beatsOverride, 16.0);

    // JUCE reports 0 for a menu closed without a choice, and 42 belongs to no item. Both must
    // leave the 16 beats alone.
    applyLoopLengthChoice (p, 1, 0); // dismissed
    applyLoopLengthChoice (p, 1, 42);
    EXPECT_DOUBLE_EQ (record.beatsOverride, 16.0);

    applyLoopLengthChoice (p, 1, loopLengthDetect);
    EXPECT_DOUBLE_EQ (record.beatsOverride, 0.0);

    // An empty track takes the override too, for its next load.
    applyLoopLengthChoice (p, 6, loopLengthHalfBar + 3);
    // Three steps after the half bar is the four-bar item, hence 16 beats.
    EXPECT_DOUBLE_EQ (p.trackRecord (6).beatsOverride, 16.0);

    // These track indices have no result to compare; the calls only have to return normally.
    applyLoopLengthChoice (p, 8, loopLengthHalfBar);
    applyLoopLengthChoice (p, -1, loopLengthHalfBar);
}

// "Dobrar o BPM detectado" pressed again and again: the loop doubles while it fits
// in 120 s at the song's tempo (100 BPM: 200 beats), then stays and the answer says why.
TEST (MainMenus, DoublingStopsAtTheLongestLoopAndSaysSo)
{
    const TestHome home;
    TarvonixLoopsProcessor p;
    // The limit in beats depends on the tempo: 120 s at 100 BPM is 200 beats, so 128 fits and the
    // next doubling to 256 does not. Another tempo would make the numbers below wrong.
    ASSERT_DOUBLE_EQ (p.getTempo(), 100.0);
    auto& record = ProcessorTestAccess::trackRecord (p, 2);
    record.loopBeats = 8.0;

    for (const double expected : { 16.0, 32.0, 64.0, 128.0 })
    {
        // An empty answer means that the choice was applied.
        EXPECT_EQ (applyLoopLengthChoice (p, 2, loopLengthDouble), juce::String());
        EXPECT_DOUBLE_EQ (record.beatsOverride, expected);
        // Doubling starts from loopBeats and not from the override, so without this line each
        // press would give 16 again.
        record.loopBeats = record.beatsOverride; // as the load leaves it
    }

    // Repeated presses show that a refusal leaves the record unchanged and gives the same message
    // each time.
    for (int press = 0; press < 3; ++press)
    {
        EXPECT_EQ (applyLoopLengthChoice (p, 2, loopLengthDouble),
                   juce::String::fromUTF8 ("Um loop dura no máximo 120 s"));
        EXPECT_DOUBLE_EQ (record.beatsOverride, 128.0);
    }

    // Shorter choices still apply.
    EXPECT_EQ (applyLoopLengthChoice (p, 2, loopLengthHalfBar + 5), juce::String());
    // Five steps after the half bar is the sixteen-bar item, 64 beats, which is under the limit
    // and replaces the 128.
    EXPECT_DOUBLE_EQ (record.beatsOverride, 64.0);
}
