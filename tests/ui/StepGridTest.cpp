/*
 * Drives the step grid from outside with synthesized mouse gestures, step menu results, frame
 * ticks and painted pixels. The gesture tests use GridRig, where an edit travels from a mouse
 * event through the wired grid into the processor's engine and undo history, and the checks read
 * the engine back. Most tick and paint tests use ShownGrid, which hands the grid a track directly
 * beside a bare engine. In both rigs a set-up reaches the grid's view through refresh(), and the
 * playhead, written into currentSlot and currentStep by hand, reaches it through tick(). Expected
 * pixel positions assume the 800 x 120 layout times the scale.
 */
#include "editor/ComponentViews.h"
#include "plugin/TestHome.h"
#include "library/Utf8Text.h"
#include "ui/LoopsLookAndFeel.h"
#include "processor/PatternAction.h"
#include "processor/TarvonixLoopsProcessor.h"
#include "ui/StepDefaults.h"
#include "ui/StepGrid.h"
#include "ui/StepGridFixtures.h"
#include "ui/StepMenu.h"
#include "ui/SyntheticMouse.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace
{
// The first kit leaves the last four tracks empty, so nothing loads over the test's loop.
constexpr int gridTrack = 5;
using stepgridfixtures::midiClip;
using stepgridfixtures::slicedLoop;

// Starts from newStepWithSlice, so fields not set here have the defaults of a step that has just
// been switched on. The velocity default of 100 must equal what a click gives: the click and paint
// tests compare their results with lit (slice) alone.
tvl::Step lit (int slice, int velocity = 100)
{
    auto s = newStepWithSlice (slice);
    s.velocity = velocity;
    return s;
}

using tvl::utf8;

using StepList = std::initializer_list<std::pair<int, tvl::Step>>;

// Steps not listed keep the defaults of a fresh Pattern, which are off. The indices are not
// checked against the length, so a test that lights step 20 has to ask for 32 steps itself.
tvl::Pattern patternOf (StepList steps, int length)
{
    tvl::Pattern p;
    p.length = length;
    for (const auto& [index, step] : steps)
        p.steps[(size_t) index] = step;
    return p;
}

// A grid on an empty track given a sliced loop, wired to the processor as the
// editor wires it and driven by synthesized mouse events.
struct GridRig
{
    explicit GridRig (float scale = 1.0f)
    {
        wireStepGrid (grid, processor);
        grid.scale = scale;
        grid.setBounds (0, 0, juce::roundToInt (800 * scale), juce::roundToInt (120 * scale));
        // The loop goes straight into the engine, and refresh() then brings it into the grid's
        // view. Its eight slices lie 2000 samples apart under sixteenths of 1000 samples, so the
        // default slice of step i is i / 2, the figure many expectations below rest on.
        processor.getEngine().setTrackLoop (gridTrack, slicedLoop());
        refresh();
    }

    // What the editor does on a change message, for set-ups written around the processor's setters.
    void refresh() { grid.show (stepGridTrackOf (processor, gridTrack)); }

    // Reads the engine rather than the grid's view, so a check sees what an edit really stored.
    // With -1 the slot is the one active at the time of the call; a test that switches slots has
    // to name the one it means.
    tvl::Pattern pattern (int slot = -1) const
    {
        return processor.getEngine().getPattern (gridTrack,
                                                 slot < 0 ? processor.getEngine().activeSlot[gridTrack].load() : slot);
    }

    // Written straight into the engine, so the test's set-up is no undo step.
    void setSteps (StepList steps, int length = 16)
    {
        processor.getEngine().setPattern (gridTrack, processor.getEngine().activeSlot[gridTrack].load(),
                                          patternOf (steps, length));
        refresh();
    }

    // The length decides the layout, so it has to be the current one: at scale 1 step 0 is centred
    // at y = 67 with 16 steps, but at y = 39.5 with 32, where two rows of 47 share the height.
    juce::Point<float> centreOf (int step) const { return grid.cellBounds (step, pattern().length).getCentre(); }

    // Keeps the modifiers so that the drags that follow carry the same button and keys as the
    // press. A drag sent before any press would go out with no button held.
    void press (juce::Point<float> at, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        held = mods;
        mouse.press (at, mods);
    }

    void drag (juce::Point<float> to) { mouse.dragTo (to, held); }
    void release (juce::Point<float> at) { mouse.release (at); }

    void click (juce::Point<float> at, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        press (at, mods);
        release (at);
    }

    // Calls the grid's handler directly. The empty braces zero the remaining wheel fields, so the
    // event is neither reversed, smooth nor inertial, and only the two deltas differ between
    // tests.
    void wheel (juce::Point<float> at, float deltaY, float deltaX = 0.0f)
    {
        juce::MouseWheelDetails details {};
        details.deltaX = deltaX;
        details.deltaY = deltaY;
        grid.mouseWheelMove (mouse.at (at), details);
    }

    // Counts by undoing, so it changes what it measures: afterwards the pattern is back where the
    // set-up left it. Read the undo description before calling this, and compare with the starting
    // pattern after it. The limit of 100 ends the loop even if undoing stopped shrinking the
    // history.
    int undoSteps()
    {
        int n = 0;
        while (processor.getUndoManager().canUndo() && n < 100)
        {
            processor.getUndoManager().undo();
            ++n;
        }
        return n;
    }

    // Declaration order is lifetime order here: the home exists before the processor and outlasts
    // it, the grid is built on the processor's engine, and the mouse on the grid. Reordering these
    // members would hand a constructor something not yet built.
    TestHome home;
    TarvonixLoopsProcessor processor;
    StepGrid grid { processor.getEngine() };
    SyntheticMouse mouse { grid };
    juce::ModifierKeys held;
};

// The grid alone, showing the track it is handed; the engine only plays.
struct ShownGrid
{
    // No processor is wired to this grid, so the rig suits ticks and painting, not edits. The
    // pattern lives in shown, and the engine merely holds the playhead. Fields of shown that are
    // not set here keep their defaults, under which slot 0 is the slot on show.
    explicit ShownGrid (float scale = 1.0f)
    {
        shown.track = gridTrack;
        shown.loop = slicedLoop();
        shown.slices = stepgridfixtures::sliceCount;
        grid.scale = scale;
        grid.setBounds (0, 0, juce::roundToInt (800 * scale), juce::roundToInt (120 * scale));
        refresh();
    }

    // Needed after every change to shown; writing its fields does not by itself reach the grid.
    void refresh() { grid.show (shown); }

    void setSteps (StepList steps, int length = 16)
    {
        shown.pattern = patternOf (steps, length);
        refresh();
    }

    juce::Point<float> centreOf (int step) const { return grid.cellBounds (step, shown.pattern.length).getCentre(); }

    tvl::Engine engine;
    StepGridTrack shown;
    StepGrid grid { engine };
    SyntheticMouse mouse { grid };
};

// Compares the packed values, so one check covers the fields together and a stray change to
// ratchet or nudge fails a test about velocity. The message spells out the actual fields, as a
// packed number would say little.
void expectSameStep (const tvl::Step& actual, const tvl::Step& expected, const char* what)
{
    EXPECT_EQ (actual.pack(), expected.pack())
        << what << ": on " << actual.on << " slice " << actual.slice << " velocity " << actual.velocity << " reverse "
        << actual.reverse << " ratchet " << actual.ratchet << " probability " << actual.probability << " nudge "
        << actual.nudge;
}
} // namespace

// The old slice 6 must give way to the default one. Step 5 covers samples 5000 to 6000 with its
// middle at 5500; the last slice start at or before that is 4000, which is slice 2.
TEST (StepGridGestures, ClickSwitchesAnOffStepOnWithDefaultsAsOneUndoStep)
{
    GridRig rig;
    // An off step keeps old fields; switching it on must not bring them back.
    auto stale = lit (6, 30);
    stale.on = false;
    stale.reverse = true;
    stale.ratchet = 4;
    stale.probability = 25;
    stale.nudge = -20;
    rig.setSteps ({ { 5, stale } });
    const auto before = rig.pattern();

    rig.press (rig.centreOf (5));
    // Checked between press and release because the edit belongs to the mouse-down. The second
    // check catches a release that would toggle the step again.
    expectSameStep (rig.pattern().steps[5], lit (2), "on at mouse-down, slice of its sixteenth");
    rig.release (rig.centreOf (5));
    expectSameStep (rig.pattern().steps[5], lit (2), "release keeps it");

    EXPECT_EQ (rig.processor.getUndoManager().getUndoDescription(), "Passo");
    rig.processor.getUndoManager().undo();
    EXPECT_TRUE (rig.pattern() == before);
    // A single undo has emptied the history, so press and release together recorded one step.
    EXPECT_FALSE (rig.processor.getUndoManager().canUndo());
}

// Leaves out refresh() after the change on purpose, so the grid still shows step 9 lit when the
// click comes. An edit built on that stale view would give steps 0 and 9; built on the engine's
// pattern it gives 0 and 3, or step 0 alone in the newly active slot 2.
TEST (StepGridGestures, AGestureBuildsOnTheSongAsItStandsNotOnTheLastViewShown)
{
    // The song changed (a key, an undo) and its change message has not run yet.
    struct Case
    {
        const char* what;
        std::function<void (GridRig&)> change;
        int editedSlot;
        std::vector<int> litAfterClickOnStep0;
    };

    const Case cases[] = {
        { "pattern changed",
          [] (GridRig& r) {
              r.processor.getEngine().setPattern (gridTrack, 0, patternOf ({ { 3, lit (1) } }, 16));
          },
          0,
          { 0, 3 } },
        { "another slot made active", [] (GridRig& r) { r.processor.setActivePattern (gridTrack, 2); }, 2, { 0 } },
    };

    for (const auto& c : cases)
    {
        GridRig rig;
        rig.setSteps ({ { 9, lit (4) } });
        c.change (rig);

        rig.click (rig.centreOf (0));

        std::vector<int> litSteps;
        const auto edited = rig.pattern (c.editedSlot);
        for (int i = 0; i < edited.length; ++i)
            if (edited.steps[(size_t) i].on)
                litSteps.push_back (i);

        EXPECT_EQ (litSteps, c.litAfterClickOnStep0) << c.what;
    }
}

// The first press decides what the stroke does: it lands on an off step, so the stroke paints. It
// passes over lit step 5 and later returns to step 0, and neither may be switched off or reset to
// defaults.
TEST (StepGridGestures, APaintStrokeSwitchesStepsOnAsOneUndoStep)
{
    GridRig rig;
    const auto kept = lit (7, 50);
    rig.setSteps ({ { 5, kept } });

    rig.press (rig.centreOf (0));
    for (int step = 1; step <= 7; ++step)
        rig.drag (rig.centreOf (step));
    rig.drag ({ 199.0f, 60.0f }); // a group gap
    rig.drag (rig.centreOf (0));  // back over a lit step: painting never switches off
    rig.release (rig.centreOf (0));

    const auto after = rig.pattern();
    // Each painted step gets the default slice of its own position, not that of the step where the
    // stroke began. Step 7 has its middle at 7500, past the start at 6000, so it takes slice 3.
    for (int step = 0; step < 16; ++step)
    {
        SCOPED_TRACE (step);
        if (step == 5)
            expectSameStep (after.steps[5], kept, "a lit step under the stroke is left alone");
        else if (step < 8)
            expectSameStep (after.steps[(size_t) step], lit (step / 2), "painted");
        else
            EXPECT_FALSE (after.steps[(size_t) step].on);
    }

    EXPECT_EQ (rig.processor.getUndoManager().getUndoDescription(), "Passo");
    EXPECT_EQ (rig.undoSteps(), 1);
    // undoSteps() has already rolled the stroke back, so this is the pattern from before the
    // press: seven steps were switched on and one undo removed them all, leaving step 5.
    const auto undone = rig.pattern();
    for (int step = 0; step < 16; ++step)
        EXPECT_EQ (undone.steps[(size_t) step].on, step == 5) << step;
}

// The expected velocities follow 1.1 per unscaled pixel, clamped to 1..127. From 100, 20 px up
// gives 122, while at scale 2 the same 20 px count as 10 and give 111; 3 px down gives 96.7,
// rounded to 97. Up to 2 px of vertical travel the press remains a click, and sideways travel on a
// lit step neither paints nor changes velocity.
TEST (StepGridGestures, PressOnALitStepClicksOffOrDragsItsVelocity)
{
    struct Case
    {
        const char* what;
        float scale;
        std::vector<juce::Point<float>> moves; // component pixels from the press
        bool on;
        int velocity;
        const char* undoName;
    };

    // The literal is split before the last letter because a hex escape takes in every hex digit
    // that follows; joined up, the "a" would become part of the escape.
    const auto forca = utf8 ("For\xc3\xa7"
                             "a");
    const Case cases[] = {
        { "click", 1.0f, {}, false, 100, "Passo" },
        { "2 px down is still a click", 1.0f, { { 0, 2 } }, false, 100, "Passo" },
        { "2 px up is still a click", 1.0f, { { 0, -2 } }, false, 100, "Passo" },
        { "sideways only", 1.0f, { { 30, 0 }, { 300, 1 } }, false, 100, "Passo" },
        { "20 px up", 1.0f, { { 0, -1 }, { 0, -10 }, { 0, -20 } }, true, 122, nullptr },
        { "20 px up at scale 2", 2.0f, { { 0, -20 } }, true, 111, nullptr },
        { "far down stops at 1", 1.0f, { { 0, 500 } }, true, 1, nullptr },
        { "far up stops at 127", 1.0f, { { 0, -500 } }, true, 127, nullptr },
        { "up and back", 1.0f, { { 0, -20 }, { 0, 60 }, { 0, 5 } }, true, 94, nullptr },
        { "3 px is a drag", 1.0f, { { 0, 3 } }, true, 97, nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        GridRig rig (c.scale);
        auto start = lit (3);
        start.ratchet = 2;
        start.probability = 75;
        rig.setSteps ({ { 6, start } });
        const auto before = rig.pattern();

        const auto at = rig.centreOf (6);
        rig.press (at);
        for (auto m : c.moves)
        {
            // Each move is an offset from the press, not from the previous move. In "up and back"
            // the last offset of 5 px down alone decides the result, 94, although the stroke went
            // through 20 up and 60 down on its way.
            rig.drag (at + m);
            if (! c.on)
            {
                EXPECT_TRUE (rig.pattern() == before) << "nothing changes while the press is a click";
            }
        }
        // Releases where the last drag ended, or at the press itself for a plain click, so the
        // release adds no movement of its own.
        rig.release (at + (c.moves.empty() ? juce::Point<float>() : c.moves.back()));

        // Ratchet 2 and probability 75 were set to differ from a new step, so this also proves
        // that switching off and dragging leave the other fields alone.
        auto expected = start;
        expected.on = c.on;
        expected.velocity = c.velocity;
        expectSameStep (rig.pattern().steps[6], expected, "after release");
        // Has to come before undoSteps(), which uses up the history that the name is read from. A
        // drag has its own undo name, apart from the one for switching a step.
        EXPECT_EQ (rig.processor.getUndoManager().getUndoDescription(),
                   c.undoName != nullptr ? juce::String (c.undoName) : forca);
        EXPECT_EQ (rig.undoSteps(), 1);
        EXPECT_TRUE (rig.pattern() == before);
    }
}

// An audition request is track * 64 + slice, so slice 1 on track 5 is 321, and -1 means none is
// waiting. Reading it with exchange (-1) also clears it, so a later -1 proves that nothing new was
// asked for.
TEST (StepGridGestures, WheelStepsTheSliceOfALitStepAndAuditionsIt)
{
    GridRig rig;
    auto& audition = rig.processor.getEngine().auditionRequest;
    rig.setSteps ({ { 2, lit (0) }, { 9, lit (4) } });

    rig.wheel (rig.centreOf (2), 1.0f);
    EXPECT_EQ (rig.pattern().steps[2].slice, 1);
    EXPECT_EQ (audition.exchange (-1), gridTrack * 64 + 1);

    rig.wheel (rig.centreOf (2), -1.0f);
    // The sign of the delta decides, not its size: -1.0 goes from slice 1 to 0, and the small -0.2
    // still moves a whole slice, from 0 round to 7.
    rig.wheel (rig.centreOf (2), -0.2f);
    EXPECT_EQ (rig.pattern().steps[2].slice, 7) << "down from 0 wraps to the last slice";
    EXPECT_EQ (audition.exchange (-1), gridTrack * 64 + 7);
    EXPECT_EQ (rig.processor.getUndoManager().getUndoDescription(), "Fatia");

    // Neither an off step, a gap nor a sideways scroll takes the wheel.
    const auto before = rig.pattern();
    rig.wheel (rig.centreOf (3), 1.0f);
    rig.wheel ({ 199.0f, 60.0f }, 1.0f);
    rig.wheel (rig.centreOf (2), 0.0f, 1.0f);
    EXPECT_TRUE (rig.pattern() == before);
    EXPECT_EQ (audition.load(), -1);

    // Loop mode ignores clicks but the wheel still works.
    rig.processor.setTrackMode (gridTrack, 1);
    // The mode was changed on the processor, and no message loop runs here to pass that on, so the
    // grid is refreshed by hand before the clicks.
    rig.refresh();
    rig.click (rig.centreOf (9));
    rig.click (rig.centreOf (10));
    EXPECT_TRUE (rig.pattern() == before);
    rig.wheel (rig.centreOf (9), 1.0f);
    EXPECT_EQ (rig.pattern().steps[9].slice, 5);
    EXPECT_EQ (audition.exchange (-1), gridTrack * 64 + 5);

    // Each notch is its own undo step.
    EXPECT_EQ (rig.undoSteps(), 4);
    // The four undos are the three notches on step 2 and the one on step 9; the mode change added
    // none. Both steps are therefore back at the slices they were set up with.
    EXPECT_EQ (rig.pattern().steps[2].slice, 0);
    EXPECT_EQ (rig.pattern().steps[9].slice, 4);

    // A MIDI clip has no slices to step through.
    rig.processor.getEngine().setTrackLoop (gridTrack, midiClip());
    rig.refresh();
    rig.wheel (rig.centreOf (2), 1.0f);
    EXPECT_EQ (rig.pattern().steps[2].slice, 0);
    EXPECT_EQ (audition.load(), -1);
}

// With Alt held the press asks for a sound and edits nothing, even when a 30 px drag follows that
// would otherwise change the velocity. Off step 11 has its middle at 11500, and the last start
// before it is 10000, so it plays slice 5 and the request is 325.
TEST (StepGridGestures, AltClickAuditionsWithoutEditing)
{
    GridRig rig;
    auto& audition = rig.processor.getEngine().auditionRequest;
    rig.setSteps ({ { 4, lit (6) } });
    const auto before = rig.pattern();
    const auto alt = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier);

    rig.click (rig.centreOf (11), alt);
    EXPECT_EQ (audition.exchange (-1), gridTrack * 64 + 5) << "an off step plays its default slice";

    rig.press (rig.centreOf (4), alt);
    rig.drag (rig.centreOf (4) + juce::Point<float> (0, -30));
    rig.release (rig.centreOf (4));
    EXPECT_EQ (audition.exchange (-1), gridTrack * 64 + 6) << "a lit step plays its own slice";

    EXPECT_TRUE (rig.pattern() == before);
    EXPECT_FALSE (rig.processor.getUndoManager().canUndo());
}

// Runs the three gestures that would otherwise edit or sound: a click on a lit step, a paint
// stroke from an off step and an Alt-click. The wheel is left out because it still works in loop
// mode.
TEST (StepGridGestures, OnlyASlicedAudioLoopInStepsModeIsEditable)
{
    struct Case
    {
        const char* what;
        std::function<void (GridRig&)> setUp;
    };

    const Case cases[] = {
        { "no loop", [] (GridRig& r) { r.processor.getEngine().setTrackLoop (gridTrack, nullptr); } },
        { "MIDI clip", [] (GridRig& r) { r.processor.getEngine().setTrackLoop (gridTrack, midiClip()); } },
        { "loop mode", [] (GridRig& r) { r.processor.setTrackMode (gridTrack, 1); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        GridRig rig;
        rig.setSteps ({ { 1, lit (0) } });
        c.setUp (rig);
        // Two of the set-ups write to the engine directly, so the view has to be rebuilt before
        // the gestures are tried.
        rig.refresh();
        const auto before = rig.pattern();

        rig.click (rig.centreOf (1));
        rig.press (rig.centreOf (0));
        rig.drag (rig.centreOf (3));
        rig.release (rig.centreOf (3));
        rig.click (rig.centreOf (2),
                   juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier));

        EXPECT_TRUE (rig.pattern() == before);
        EXPECT_FALSE (rig.processor.getUndoManager().canUndo());
        EXPECT_EQ (rig.processor.getEngine().auditionRequest.load(), -1);
    }
}

namespace
{
// A copy of what the checks need from a menu item, so the rows stay valid when the menu they were
// read from is gone.
struct MenuRow
{
    juce::String text;
    int id;
    bool enabled, ticked, header, separator, submenu;
};

// Walks one level only: a submenu appears as a single row with its flag set, and its own items
// need another call on the submenu.
std::vector<MenuRow> rowsOf (const juce::PopupMenu& menu)
{
    std::vector<MenuRow> rows;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        rows.push_back ({ item.text, item.itemID, item.isEnabled, item.isTicked, item.isSectionHeader, item.isSeparator,
                          item.subMenu != nullptr });
    }
    return rows;
}

// Matches on the text and on having a submenu, so a plain item of the same name is passed over.
// The pointer belongs to the menu and is good only while that menu lives; it is null when nothing
// matches.
const juce::PopupMenu* submenuOf (const juce::PopupMenu& menu, const juce::String& name)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().text == name && it.getItem().subMenu != nullptr)
            return it.getItem().subMenu.get();
    return nullptr;
}
} // namespace

// Step indices count from 0 and titles from 1, so step 3 is headed "Passo 4". The third argument
// is the number of slices, which gives the three entries expected in the slice submenu.
TEST (StepMenu, OffStepOffersOnlySlicesAndSwitchingOn)
{
    tvl::Pattern pattern;
    const auto menu = buildStepMenu (pattern, 3, 3);
    const auto rows = rowsOf (menu);

    const std::vector<std::pair<juce::String, bool>> expected {
        { "Passo 4", true },
        { "Fatia", true },
        { utf8 ("Reverso (tocar de tr\xc3\xa1s para frente)"), false },
        { "Ratchet / stutter", false },
        { "Probabilidade", false },
        { utf8 ("For\xc3\xa7"
                "a"),
          false },
        { "", true },
        { "Ligar passo", true },
    };

    ASSERT_EQ (rows.size(), expected.size());
    for (size_t i = 0; i < rows.size(); ++i)
    {
        EXPECT_EQ (rows[i].text, expected[i].first) << i;
        // The enabled flag means nothing for a header or a separator, so the expected value is
        // ignored for those two rows.
        if (! rows[i].header && ! rows[i].separator)
        {
            EXPECT_EQ (rows[i].enabled, expected[i].second) << rows[i].text;
        }
        EXPECT_FALSE (rows[i].ticked) << rows[i].text;
    }
    EXPECT_TRUE (rows[0].header);
    EXPECT_TRUE (rows[6].separator);
    EXPECT_EQ (rows[2].id, 1);
    EXPECT_EQ (rows[7].id, 2);

    const auto slices = rowsOf (*submenuOf (menu, "Fatia"));
    ASSERT_EQ (slices.size(), 3u);
    for (int k = 0; k < 3; ++k)
    {
        EXPECT_EQ (slices[(size_t) k].id, 1000 + k);
        EXPECT_EQ (slices[(size_t) k].text, "Fatia " + juce::String (k + 1));
        EXPECT_TRUE (slices[(size_t) k].enabled);
    }

    // The entries inside the greyed submenus have to be disabled as well, not just the rows that
    // open them.
    for (const char* name : { "Ratchet / stutter", "Probabilidade" })
        for (const auto& row : rowsOf (*submenuOf (menu, name)))
            EXPECT_FALSE (row.enabled) << row.text;
}

// The ids carry their values: 1000 + slice, 100 + ratchet, 200 + probability and 400 + velocity.
// Slice 2, ratchet 3, 25 % and velocity 70 thus tick 1002, 103, 225 and 470, and reverse ticks the
// fixed id 1.
TEST (StepMenu, LitStepTicksItsSettings)
{
    tvl::Pattern pattern;
    auto& s = pattern.steps[7];
    s = lit (2, 70);
    s.reverse = true;
    s.ratchet = 3;
    s.probability = 25;

    const auto menu = buildStepMenu (pattern, 7, 4);
    std::vector<int> ticked;
    std::vector<std::pair<int, juce::String>> all;
    // The second argument makes the iterator go down into submenus, so the items come out as one
    // list in menu order. Both expected lists depend on that order.
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
    {
        const auto& item = it.getItem();
        // Headers, separators and the rows that merely open a submenu have id 0 and are not
        // choices, so they are left out of the list.
        if (item.itemID != 0)
        {
            all.emplace_back (item.itemID, item.text);
            EXPECT_TRUE (item.isEnabled) << item.text;
        }
        if (item.isTicked)
            ticked.push_back (item.itemID);
    }

    EXPECT_EQ (ticked, (std::vector<int> { 1002, 1, 103, 225, 470 }));

    const std::vector<std::pair<int, juce::String>> expected {
        { 1000, "Fatia 1" },
        { 1001, "Fatia 2" },
        { 1002, "Fatia 3" },
        { 1003, "Fatia 4" },
        { 1, utf8 ("Reverso (tocar de tr\xc3\xa1s para frente)") },
        { 101, "Normal" },
        { 102, utf8 ("2\xc3\x97 (repeti\xc3\xa7\xc3\xa3o)") },
        { 103, utf8 ("3\xc3\x97 (repeti\xc3\xa7\xc3\xa3o)") },
        { 104, utf8 ("4\xc3\x97 (repeti\xc3\xa7\xc3\xa3o)") },
        { 300, "100 %" },
        { 275, "75 %" },
        { 250, "50 %" },
        { 225, "25 %" },
        { 527, "127" },
        { 500, "100" },
        { 470, "70" },
        { 440, "40" },
        { 2, "Desligar passo" },
    };
    EXPECT_EQ (all, expected);
}

// Feeds result codes straight to the grid, so no menu has to open. The start step differs from the
// defaults in several fields, which shows whether a choice changed one field or replaced the whole
// step.
TEST (StepMenu, ChoicesEditTheCapturedSlotAsOneUndoStep)
{
    struct Case
    {
        int result;
        bool startOn;
        std::function<void (tvl::Step&)> change; // null: nothing recorded
    };

    const Case cases[] = {
        { 1002, true, [] (tvl::Step& s) { s.slice = 2; } },
        { 1002, false,
          [] (tvl::Step& s)
          {
              s.on = true;
              s.slice = 2;
          } }, // a slice switches an off step on
        { 1, true, [] (tvl::Step& s) { s.reverse = true; } },
        { 103, true, [] (tvl::Step& s) { s.ratchet = 3; } },
        { 275, true, [] (tvl::Step& s) { s.probability = 75; } },
        { 470, true, [] (tvl::Step& s) { s.velocity = 70; } },
        { 527, true, [] (tvl::Step& s) { s.velocity = 127; } },
        { 2, true, [] (tvl::Step& s) { s.on = false; } },              // only the on flag
        { 2, false, [] (tvl::Step& s) { s = newStepWithSlice (4); } }, // defaults and its own slice
        { 0, true, nullptr },
        { 150, true, nullptr },
        { 3, true, nullptr },
        { -1, true, nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.result);
        GridRig rig;
        constexpr int menuSlot = 2;
        constexpr int step = 9;
        // Old settings for choice 2 on an off step to discard: step 9 has its middle at 9500,
        // after the start at 8000, so the new step gets slice 4 instead of 6 and loses its ratchet
        // and probability. Choice 1002 keeps them and changes only the slice and the on flag.
        auto start = lit (6, 90);
        start.ratchet = 2;
        start.probability = 50;
        start.on = c.startOn;

        tvl::Pattern slot;
        slot.steps[step] = start;
        rig.processor.getEngine().setPattern (gridTrack, menuSlot, slot);

        // The menu answers after the user switched the shown slot: the edit goes where it was opened.
        rig.processor.setActivePattern (gridTrack, 0);
        rig.refresh();
        // Slot 2 is passed explicitly while slot 0 is active. Codes that match no entry, such as
        // 150 or 3, and 0, which a popup menu returns when dismissed, must leave both the step and
        // the history as they were.
        rig.grid.applyMenuResult (gridTrack, menuSlot, step, c.result);

        auto expected = start;
        if (c.change)
            c.change (expected);
        expectSameStep (rig.pattern (menuSlot).steps[step], expected, "menu slot");
        EXPECT_FALSE (rig.pattern (0).steps[step].on) << "the shown slot is untouched";

        if (c.change)
        {
            EXPECT_EQ (rig.processor.getUndoManager().getUndoDescription(), "Passo");
            EXPECT_EQ (rig.undoSteps(), 1);
        }
        else
        {
            EXPECT_FALSE (rig.processor.getUndoManager().canUndo());
        }
    }
}

// A flash starts when the playing step changes, not on each tick: the second tick on step 5 only
// lets it decay, from 0.88 to 0.7744. The flash left behind goes on fading while step 6 has its
// own.
TEST (StepGridTick, OutlinesThePlayingStepOnlyWhileItsSlotIsShown)
{
    ShownGrid rig;
    auto& engine = rig.engine;
    engine.currentSlot[gridTrack].store (0);
    engine.currentStep[gridTrack].store (5);

    rig.grid.tick();
    EXPECT_EQ (rig.grid.getPlayingStep(), 5);
    EXPECT_FLOAT_EQ (rig.grid.getFlash (5), 0.88f) << "a new flash shows decayed once on the first paint";

    rig.grid.tick();
    EXPECT_FLOAT_EQ (rig.grid.getFlash (5), 0.88f * 0.88f);

    engine.currentStep[gridTrack].store (6);
    rig.grid.tick();
    EXPECT_EQ (rig.grid.getPlayingStep(), 6);
    EXPECT_FLOAT_EQ (rig.grid.getFlash (6), 0.88f);
    EXPECT_NEAR (rig.grid.getFlash (5), 0.88f * 0.88f * 0.88f, 1e-6);

    // Song mode plays another slot: no outline, the flashes die away.
    engine.currentSlot[gridTrack].store (3);
    rig.grid.tick();
    EXPECT_EQ (rig.grid.getPlayingStep(), -1);

    // Sixty more frames bring 0.88 to the power of 62, about 0.0004, which is not zero. The exact
    // comparison therefore also checks that a very faint flash is cut off to 0.
    for (int frame = 0; frame < 60; ++frame)
        rig.grid.tick();
    for (int step = 0; step < 32; ++step)
        EXPECT_EQ (rig.grid.getFlash (step), 0.0f) << step;

    // The transport stopped.
    engine.currentSlot[gridTrack].store (0);
    engine.currentStep[gridTrack].store (-1);
    rig.grid.tick();
    EXPECT_EQ (rig.grid.getPlayingStep(), -1);
}

// tick() returns whether the frame needs a repaint. The first tick on a step moves the outline and
// so returns true; on the second, only the flash has changed, and that is visible on lit step 2
// but not on off step 5.
TEST (StepGridTick, AnEmptyStepsFlashRepaintsNothingOnceTheOutlineHasMoved)
{
    ShownGrid rig;
    auto& engine = rig.engine;
    rig.setSteps ({ { 2, lit (0) } });
    engine.currentSlot[gridTrack].store (0);

    // Each step played moves the outline; the decaying flash behind it repaints only
    // where a lit step shows it.
    struct Case
    {
        int step;
        bool flashShows;
    };
    for (const auto c : { Case { 5, false }, Case { 2, true } })
    {
        engine.currentStep[gridTrack].store (c.step);
        EXPECT_TRUE (rig.grid.tick()) << c.step;
        EXPECT_EQ (rig.grid.tick(), c.flashShows) << c.step;
        EXPECT_FLOAT_EQ (rig.grid.getFlash (c.step), 0.88f * 0.88f) << "the flash decays all the same";

        // Lets the flash die completely before the next case, so that step 5 cannot cause a
        // repaint that would be counted for step 2.
        for (int frame = 0; frame < 60; ++frame)
            rig.grid.tick();
        EXPECT_FALSE (rig.grid.tick()) << "at rest after " << c.step;
    }
}

namespace
{
// Paints without a window onto opaque black. The background matters: where the grid draws nothing
// the brightness is exactly 0, and translucent parts such as the glow blend with a known colour.
juce::Image paintGrid (StepGrid& grid)
{
    juce::Image image (juce::Image::ARGB, grid.getWidth(), grid.getHeight(), true);
    juce::Graphics g (image);
    g.fillAll (juce::Colour (0xff000000));
    grid.paintEntireComponent (g, false);
    return image;
}

juce::Colour pixelAt (const juce::Image& image, juce::Point<float> p)
{
    return image.getPixelAt (juce::roundToInt (p.x), juce::roundToInt (p.y));
}

// The plain sum of the channels, 0 to 765, not a perceived brightness; the thresholds in the paint
// tests are on this scale.
int brightness (juce::Colour c)
{
    return c.getRed() + c.getGreen() + c.getBlue();
}

} // namespace

TEST (StepGridPaint, CellsShowGroupsVelocityFlashAndPlayOutline)
{
    ShownGrid rig;
    rig.setSteps ({ { 8, lit (0, 127) }, { 12, lit (0, 1) } });

    // Points inside a cell clear of the slice number and the marks.
    const auto inCell = [&rig] (int step, float fx, float fy)
    {
        const auto r = rig.grid.cellBounds (step, 16);
        // Positions are fractions of the cell: (0.8, 0.08) lies near the top right, where the
        // gradient and the flash are lightest, and (0.8, 0.8) lower down in the same column.
        return juce::Point<float> (r.getX() + fx * r.getWidth(), r.getY() + fy * r.getHeight());
    };

    auto image = paintGrid (rig.grid);
    EXPECT_EQ (pixelAt (image, inCell (0, 0.5f, 0.5f)).getARGB(), palette::stepCell.getARGB())
        << "groups of four alternate";
    EXPECT_EQ (pixelAt (image, inCell (4, 0.5f, 0.5f)).getARGB(), palette::stepCellAlt.getARGB());

    // A lit cell is the track colour, lighter at the top; the velocity bar fills with the velocity.
    const auto top = pixelAt (image, inCell (8, 0.8f, 0.08f));
    const auto bottom = pixelAt (image, inCell (8, 0.8f, 0.8f));
    EXPECT_GT (brightness (top), brightness (bottom) + 60);
    EXPECT_GT (top.getGreen(), top.getRed() + 40) << "the track's colour is 0xff5fc4b8";

    const auto barY = [&rig] (int step)
    {
        const auto r = rig.grid.cellBounds (step, 16);
        return r.getBottom() - 4.0f - 1.5f;
    };
    // Sampled 8 px in from the right edge, near the far end of the velocity bar: at velocity 127
    // the fill reaches this point, while at velocity 1 it is still the empty track.
    const auto fullBar = image.getPixelAt (juce::roundToInt (rig.grid.cellBounds (8, 16).getRight() - 8.0f),
                                           juce::roundToInt (barY (8)));
    const auto emptyBar = image.getPixelAt (juce::roundToInt (rig.grid.cellBounds (12, 16).getRight() - 8.0f),
                                            juce::roundToInt (barY (12)));
    EXPECT_LT (brightness (fullBar), brightness (emptyBar)) << "a full bar is darker than its track";

    // The engine reaches step 8: its top lightens and a cream outline rings it.
    rig.engine.currentSlot[gridTrack].store (0);
    rig.engine.currentStep[gridTrack].store (8);
    // Painting shows the state of the last tick, so the playhead is set first, then ticked, then
    // painted. Without the tick this image would equal the first one.
    rig.grid.tick();
    const auto flashed = paintGrid (rig.grid);
    EXPECT_GT (brightness (pixelAt (flashed, inCell (8, 0.8f, 0.08f))), brightness (top) + 30);

    const auto cell = rig.grid.cellBounds (8, 16);
    // Step 8 starts at x = 403.5, so this is column 402, just outside the cell, where the outline
    // runs but the cell's own fill does not reach.
    const auto ring = flashed.getPixelAt ((int) (cell.getX() - 1.0f), (int) cell.getCentreY());
    EXPECT_TRUE (closeColour (ring, palette::cream, 40)) << juce::String::toHexString ((int) ring.getARGB());
    const auto aboveCell = juce::Point<int> ((int) cell.getCentreX(), (int) cell.getY() - 3);
    EXPECT_EQ (brightness (image.getPixelAt (aboveCell.x, aboveCell.y)), 0);
    EXPECT_GT (brightness (flashed.getPixelAt (aboveCell.x, aboveCell.y)), 100) << "the glow reaches past the cell";
}

TEST (StepGridPaint, HoverOutlinesTheCellUnderTheMouse)
{
    ShownGrid rig;
    rig.setSteps ({ { 9, lit (4) } });
    // The pixel column that holds the cell's left border. Step 2 starts at 100.875, so column 100
    // is only partly covered by the cell, and the check below asks for a clear rise in green
    // rather than an exact colour.
    const auto edgeOf = [&rig] (int step)
    {
        const auto r = rig.grid.cellBounds (step, 16);
        return juce::Point<int> ((int) r.getX(), (int) r.getCentreY());
    };

    const auto before = paintGrid (rig.grid);
    rig.grid.mouseMove (rig.mouse.at (rig.centreOf (2)));
    const auto hovered = paintGrid (rig.grid);

    // The border 0xff2b2b31 gives way to the track colour 0xff5fc4b8 at 0xcc.
    const auto edge = edgeOf (2);
    EXPECT_GT (hovered.getPixelAt (edge.x, edge.y).getGreen(), before.getPixelAt (edge.x, edge.y).getGreen() + 40);
    // The neighbour's border must be untouched, which shows that the outline follows one cell and
    // not its whole group.
    EXPECT_EQ (hovered.getPixelAt (edgeOf (3).x, edgeOf (3).y), before.getPixelAt (edgeOf (3).x, edgeOf (3).y));

    // A group gap hovers nothing; leaving the grid clears the outline.
    rig.grid.mouseMove (rig.mouse.at ({ 199.0f, 60.0f }));
    EXPECT_EQ (paintGrid (rig.grid).getPixelAt (edge.x, edge.y), before.getPixelAt (edge.x, edge.y));
    // Hovers step 9 first so that leaving has an outline to clear; after the gap above, nothing
    // was hovered any more.
    rig.grid.mouseMove (rig.mouse.at (rig.centreOf (9)));
    rig.grid.mouseExit (rig.mouse.at ({ 900.0f, 60.0f }));
    EXPECT_EQ (paintGrid (rig.grid).getPixelAt (edgeOf (9).x, edgeOf (9).y),
               before.getPixelAt (edgeOf (9).x, edgeOf (9).y));
}

TEST (StepGridPaint, ThirtyTwoStepsFillTwoRowsUnderOneRowOfBeatNumbers)
{
    ShownGrid rig;
    rig.setSteps ({ { 20, lit (1) } }, 32);
    const auto image = paintGrid (rig.grid);

    // With 32 steps the first row covers y = 16 to 63 and the second starts 8 px below it, at 71.
    // Step 20 stands there under step 4.
    const auto second = rig.grid.cellBounds (20, 32);
    EXPECT_FLOAT_EQ (second.getY(), 71.0f);
    EXPECT_GT (brightness (pixelAt (image, { second.getRight() - 6.0f, second.getY() + 4.0f })), 200);
    EXPECT_EQ (pixelAt (image, rig.grid.cellBounds (17, 32).getCentre()).getARGB(), palette::stepCell.getARGB());

    // Beat numbers: ink in the header strip over the first cell of each group, nowhere else.
    const auto inkIn = [&image] (juce::Rectangle<int> area)
    { return countPixels (image, area, [] (juce::Colour p) { return brightness (p) > 90; }); };

    // The third cell of each group is the control: its part of the strip has to hold no ink at
    // all, so a number on every cell would fail.
    for (int group = 0; group < 4; ++group)
    {
        const auto first = rig.grid.cellBounds (group * 4, 32).toNearestInt();
        EXPECT_GT (inkIn ({ first.getX(), 0, first.getWidth(), 13 }), 5) << group;
        const auto third = rig.grid.cellBounds (group * 4 + 2, 32).toNearestInt();
        EXPECT_EQ (inkIn ({ third.getX(), 0, third.getWidth(), 13 }), 0) << group;
    }

    // No numbers between the rows.
    EXPECT_EQ (inkIn ({ 0, 64, 800, 6 }), 0);
}

// The first case is the control, with no message and no veil. The pattern keeps step 1 lit
// throughout, so it is the loop or the mode that brings up a message, not an empty pattern.
TEST (StepGridPaint, MessagesCoverTracksThatCannotBeSequenced)
{
    struct Case
    {
        const char* what;
        std::function<void (ShownGrid&)> setUp;
        bool message;
        juce::String text;
    };

    const Case cases[] = {
        { "sliced loop in steps mode", [] (ShownGrid&) {}, false, {} },
        { "no loop",
          [] (ShownGrid& r)
          {
              r.shown.loop = nullptr;
              r.shown.slices = 0;
          },
          true, utf8 ("Carregue um loop para criar sequ\xc3\xaancias") },
        { "MIDI clip",
          [] (ShownGrid& r)
          {
              r.shown.loop = midiClip();
              r.shown.slices = 0;
          },
          true, "Faixa MIDI: tocando no sintetizador interno" },
        { "loop mode", [] (ShownGrid& r) { r.shown.loopMode = true; }, true,
          "Modo loop: o loop toca inteiro, preso ao andamento. Mude para PASSOS para sequenciar as fatias." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ShownGrid rig;
        rig.setSteps ({ { 1, lit (0) } });
        c.setUp (rig);
        rig.refresh();
        EXPECT_EQ (rig.grid.messageText(), c.text);
        EXPECT_EQ (
            rig.grid.getProperties()["hint"].toString(),
            utf8 ("Clique liga/desliga \xc2\xb7 arraste na horizontal para pintar \xc2\xb7 arraste na vertical = "
                  "for\xc3\xa7"
                  "a \xc2\xb7 roda do mouse = fatia \xc2\xb7 Alt+clique ouve \xc2\xb7 "
                  "bot\xc3\xa3o direito: reverso, ratchet, probabilidade"));
        const auto image = paintGrid (rig.grid);

        // Off cells are dimmed under the veil (0xcc of 0xff0e0e11 over the cell).
        const auto off = pixelAt (image, rig.grid.cellBounds (4, 16).getCentre() + juce::Point<float> (0, 30));
        // 0xcc out of 255 is 0.8, so a dimmed cell is one fifth its own colour and four fifths the
        // field colour. The sample point, 30 px below the centre at y = 97, avoids the text, which
        // is looked for between 26 and 82.
        const auto veiled = palette::stepCellAlt.interpolatedWith (palette::field, 0xcc / 255.0f);
        EXPECT_TRUE (closeColour (off, c.message ? veiled : palette::stepCellAlt, 1));

        // The text sits in the middle in muted grey.
        const int textPixels = countPixels (image, { 12, 26, 776, 56 },
                                            [] (juce::Colour p) { return closeColour (p, palette::mutedText, 11); });
        EXPECT_EQ (textPixels > 50, c.message) << textPixels;
    }
}

// Guards partial repaints: when one cell is redrawn, its neighbours' glows and borders inside the
// clip have to be redrawn too, or a seam would show beside the flashing cell.
TEST (StepGridPaint, ACellsRepaintDrawsWhatAWholePaintDraws)
{
    // Lit cells beside each other, each with its marks, one flashing and one played: repainting
    // any cell's area over a whole paint draws the same, at any scale (but for a level or two
    // where a clip edge cuts an antialiased outline).
    for (const float scale : { 1.0f, 1.5f, 2.0f })
    {
        ShownGrid rig (scale);
        auto marked = lit (3, 60);
        marked.reverse = true;
        marked.ratchet = 3;
        marked.probability = 50;
        rig.setSteps ({ { 0, lit (0) }, { 1, marked }, { 2, lit (11, 127) }, { 3, marked }, { 5, lit (2) } });
        rig.grid.setSize (rig.grid.getWidth(), juce::roundToInt (160 * scale));
        rig.engine.currentSlot[gridTrack].store (0);
        rig.engine.currentStep[gridTrack].store (2);
        rig.grid.tick();

        const auto whole = paintGrid (rig.grid);

        for (int step = 0; step < 7; ++step)
        {
            auto repainted = whole.createCopy();
            {
                juce::Graphics g (repainted);
                g.reduceClipRegion (
                    rig.grid.cellBounds (step, 16).expanded (3.0f * scale + 2.0f).getSmallestIntegerContainer());
                // Covers the old pixels inside the clip before painting. Otherwise translucent
                // parts such as the glow would be laid over themselves and come out brighter than
                // in the whole paint.
                g.fillAll (juce::Colour (0xff000000));
                rig.grid.paintEntireComponent (g, false);
            }

            // The count runs over the whole image, but pixels outside the clip were copied and
            // cannot differ, so a difference comes from the repainted area.
            int differing = 0;
            for (int y = 0; y < whole.getHeight(); ++y)
                for (int x = 0; x < whole.getWidth(); ++x)
                    differing += closeColour (whole.getPixelAt (x, y), repainted.getPixelAt (x, y), 8) ? 0 : 1;

            EXPECT_EQ (differing, 0) << "step " << step << " at scale " << scale;
        }
    }
}

// A frame may be skipped while the fading flash would round to the same pixels. This looks for at
// least one such frame, which shows that the fade is not repainted blindly on each tick.
TEST (StepGridTick, AFadingFlashSkipsOnlyFramesThatWouldPaintTheSame)
{
    GridRig rig;
    auto& engine = rig.processor.getEngine();
    rig.setSteps ({ { 2, lit (0, 90) } });
    engine.currentSlot[gridTrack].store (0);
    engine.currentStep[gridTrack].store (2);
    rig.grid.tick();
    engine.currentStep[gridTrack].store (5); // the outline moves on: only the flash changes step 2
    // This tick takes the outline to step 5, so the frames counted from here on differ only in the
    // flash of step 2. Step 5 is off and its own flash does not show.
    rig.grid.tick();

    const int skipped =
        skippedFramesPaintingTheSame ([&] { return rig.grid.tick(); }, [&] { return paintGrid (rig.grid); },
                                      [&] { return rig.grid.getFlash (2) > 0.0f; }, 100);

    EXPECT_GT (skipped, 0) << "every frame of the flash was repainted";
}

// If a flash or outline drew outside the area repainted for its cell, a trace would stay on screen
// after it had gone. Steps 1 and 2 are lit and show both; step 5 is off and shows the outline
// alone.
TEST (StepGridPaint, AFlashAndThePlayOutlineChangeNothingBeyondTheAreaACellRepaints)
{
    // What a step's flash and outline change, against the grid at rest, lies within its cell
    // grown by its glow's 3 px (at scale 1), the area a frame repaints for it.
    for (const float scale : { 0.8f, 1.0f, 1.5f, 2.0f })
    {
        GridRig rig (scale);
        rig.setSteps ({ { 0, lit (0) }, { 1, lit (4, 60) }, { 2, lit (11, 127) }, { 3, lit (2) }, { 6, lit (1) } });
        rig.processor.getEngine().currentSlot[gridTrack].store (0);
        const auto atRest = paintGrid (rig.grid);

        for (const int step : { 1, 2, 5 })
        {
            rig.processor.getEngine().currentStep[gridTrack].store (step);
            rig.grid.tick();
            const auto moved = paintGrid (rig.grid);
            // At the scales used here the glow's 3 * scale is the larger margin: 2.4 against 1.64
            // at scale 0.8. The other term would win only below a scale of about 0.45.
            const auto area = rig.grid.cellBounds (step, 16)
                                  .expanded (std::max (3.0f * scale, 1.0f + 0.8f * scale))
                                  .getSmallestIntegerContainer();

            int outside = 0;
            for (int y = 0; y < moved.getHeight(); ++y)
                for (int x = 0; x < moved.getWidth(); ++x)
                    if (! area.contains (x, y))
                        outside += moved.getPixelAt (x, y) == atRest.getPixelAt (x, y) ? 0 : 1;
            EXPECT_EQ (outside, 0) << "step " << step << " at scale " << scale;

            // Back at rest for the next step: no outline, the flash gone out.
            rig.processor.getEngine().currentSlot[gridTrack].store (3);
            // Slot 3 is not on show, so the outline goes, and sixty ticks bring the flashes to
            // exactly 0, as the comparison with atRest needs.
            for (int frame = 0; frame < 60; ++frame)
                rig.grid.tick();
            // Going back to slot 0 starts no new flash for the old step, because the next round
            // sets its own step before it ticks.
            rig.processor.getEngine().currentSlot[gridTrack].store (0);
        }
    }
}
