/*
 * Exercises one track lane against a real processor, without a window. A test writes to the track
 * record, the engine's atomics or its loop, then lets the lane catch up through refresh() or
 * tick(), and checks painted pixels, menu entries, parameters or callbacks. User actions go the
 * other way: menu results, clicks and drops are fed to the lane's own handlers and the result is
 * read from the processor. Changes that travel as messages show up only after pumpMessages().
 */
#include "editor/ComponentViews.h"
#include "plugin/ImportFixtures.h"
#include "plugin/TestHome.h"
#include "ui/LoopsLookAndFeel.h"
#include "ui/MessagePump.h"
#include "ui/SyntheticMouse.h"
#include "ui/TrackLane.h"
#include "ui/TrackViewFixtures.h"
#include "tests/support/ProcessorTestAccess.h"

#include <gtest/gtest.h>

#include <map>

using namespace trackviews;

namespace
{
// A lane as the editor builds it; refresh() does what the editor does on a change message.
struct LaneFixture
{
    explicit LaneFixture (int laneTrack, bool acceptTerms = true)
        : home (acceptTerms), lane (makeTrackLane (quiet.p, laneTrack))
    {
        // The fixed pixel positions below, such as the stripe at (9, 20), hold only for this size;
        // an unsized lane would paint into a 1 by 1 image.
        lane->setSize (714, 40);
    }

    void refresh() { lane->show (laneTrackOf (quiet.p, lane->track)); }
    TarvonixLoopsProcessor& p() { return quiet.p; }
    TarvonixLoopsProcessor::TrackRecord& record() { return ProcessorTestAccess::trackRecord (quiet.p, lane->track); }

    // The order of these members matters: the home is set up before the processor is constructed,
    // and the lane, built from the processor, is destroyed before it.
    TestHome home;
    QuietProcessor quiet;
    std::unique_ptr<TrackLane> lane;
};

// Reads the value in the parameter's own units, not normalised to 0..1, so "vol" comes back in
// decibels. An unknown key gives a null pointer, which is dereferenced here.
float parameter (TarvonixLoopsProcessor& p, int track, const char* key)
{
    return p.getValueTreeState().getRawParameterValue (TarvonixLoopsProcessor::trackParamID (track, key))->load();
}

// Holds copies, so the entries outlive the temporary menu they were read from.
struct MenuItemState
{
    juce::String text;
    bool enabled = false, ticked = false;
};

// Collects the top-level entries by item ID and leaves out those with ID 0, such as separators.
// The header keeps its old text if the menu has no section header.
std::map<int, MenuItemState> walk (const juce::PopupMenu& menu, juce::String& header)
{
    std::map<int, MenuItemState> items;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();

        if (item.isSectionHeader)
            header = item.text;
        else if (item.itemID != 0)
            items[item.itemID] = { item.text, item.isEnabled, item.isTicked };
    }

    return items;
}
} // namespace

TEST (TrackLane, InformationLine)
{
    using Record = TarvonixLoopsProcessor::TrackRecord;
    // The plain juce::String constructor expects ASCII, so texts with accents or a middle dot must
    // go through fromUTF8.
    const auto u = [] (const char* text) { return juce::String::fromUTF8 (text); };

    const auto loop = [] (double bpm, int slices)
    {
        Record r;
        r.type = "lib";
        r.loopBpm = bpm;
        r.sliceCount = slices;
        return r;
    };

    Record midi;
    midi.type = "midi";
    midi.loopBeats = 16.0;
    Record failed;
    failed.status = u ("Loop não encontrado: x");
    Record empty;

    struct Case
    {
        Record record;
        int mode;
        juce::String expected;
    };

    // Tempo is shown to one decimal, and a zero decimal is dropped: 127.96 rounds to 128, while
    // 127.9 stays. Without slices that part disappears, and 16 MIDI beats make 4 bars of four. A
    // status with no type replaces the whole line.
    const Case cases[] = {
        { loop (128.0, 16), 0, u ("128 BPM · 16 fatias · passos") },
        { loop (127.96, 16), 0, u ("128 BPM · 16 fatias · passos") },
        { loop (127.9, 16), 0, u ("127.9 BPM · 16 fatias · passos") },
        { loop (128.0, 16), 1, u ("128 BPM · 16 fatias · loop") },
        { loop (90.0, 0), 0, u ("90 BPM · passos") },
        { midi, 0, u ("MIDI · 4 comp. · sintetizador") },
        { failed, 0, failed.status },
        { empty, 0, "Arraste um loop aqui" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (laneInfoLine (c.record, c.mode), c.expected);
}

TEST (TrackLane, FailedLoadShowsItsErrorInCoral)
{
    LaneFixture f (3);
    const auto errorPixels = [&f]
    {
        f.refresh();
        const auto image = paintedImage (*f.lane);
        // The information line sits under the name, from the number column on.
        return countPixels (image, { 40, 22, 150, 14 },
                            [] (juce::Colour c) { return closeColour (c, palette::coral, 50); });
    };

    EXPECT_EQ (errorPixels(), 0) << "an empty track's line is muted";
    f.record().status = juce::String::fromUTF8 ("Loop não encontrado: x");
    // Only a lower bound is checked, since the exact number of coral pixels depends on how the
    // font is drawn.
    EXPECT_GT (errorPixels(), 10);

    // While a load runs its status is not an error.
    f.record().loading = true;
    EXPECT_EQ (errorPixels(), 0);
}

TEST (TrackLane, MeterConsumesPeaksOnlyOnceTheTermsAreAccepted)
{
    for (const bool accepted : { false, true })
    {
        SCOPED_TRACE (accepted ? "accepted" : "not accepted");
        LaneFixture f (1, accepted);
        ASSERT_EQ (f.p().areTermsAccepted(), accepted);
        // No audio is processed here, so the peak is stored by hand.
        f.p().getEngine().trackPeak[1].store (0.5f);
        f.lane->tick();

        // An accepted tick takes the peak and leaves 0 behind, moving 0.5 into the level.
        // Otherwise the peak stays and the level remains 0.
        EXPECT_EQ (f.p().getEngine().trackPeak[1].load(), accepted ? 0.0f : 0.5f);
        EXPECT_EQ (f.lane->level, accepted ? 0.5f : 0.0f);
    }

    // Snapshot mode lets the meters move before the acceptance.
    LaneFixture f (1, false);
    ProcessorTestAccess::setSnapshotMode (f.p(), true);
    f.p().getEngine().trackPeak[1].store (0.5f);
    f.lane->tick();
    EXPECT_EQ (f.p().getEngine().trackPeak[1].load(), 0.0f);
    EXPECT_EQ (f.lane->level, 0.5f);
}

TEST (TrackLane, MeterTopsInCoralAndFallsToNothing)
{
    LaneFixture f (0);
    const auto well = f.lane->meterWell().getSmallestIntegerContainer();
    // Samples the centre column one pixel below the top of the well, inside its border.
    const auto topPixel = [&f, &well]
    { return paintedImage (*f.lane).getPixelAt (well.getCentreX(), well.getY() + 1); };

    f.p().getEngine().trackPeak[0].store (1.0f);
    f.lane->tick();
    EXPECT_TRUE (closeColour (topPixel(), palette::coral, 30)) << topPixel().toDisplayString (true);

    // The first tick consumed the peak, so this one sees silence and the level drops from 1.0 to
    // 0.88. The top pixel is still lit, but no longer coral.
    f.lane->tick();
    EXPECT_FLOAT_EQ (f.lane->level, 0.88f);
    EXPECT_TRUE (closeColour (topPixel(), palette::cream, 30)) << topPixel().toDisplayString (true);

    // Silence: the meter empties completely within a bounded number of frames.
    int frames = 0;
    // The cap makes a level that never reaches zero fail the test instead of hanging it.
    while (f.lane->level > 0.0f && frames < 200)
    {
        f.lane->tick();
        ++frames;
    }

    // Exact zero is required: multiplying by 0.88 alone would still leave about 0.000003 after 100
    // frames.
    EXPECT_EQ (f.lane->level, 0.0f);
    EXPECT_LT (frames, 100);

    const auto image = paintedImage (*f.lane);
    EXPECT_EQ (
        countPixels (image, well.reduced (1), [] (juce::Colour c) { return ! closeColour (c, palette::field, 3); }), 0);
}

TEST (TrackLane, AFlashRepaintsTheMiniatureOnlyWhenItsTintVisiblyChanges)
{
    LaneFixture f (0);
    // Ticks until the lane asks for no repaint, so that leftovers from its construction are not
    // counted below.
    for (int i = 0; i < 200 && f.lane->tick(); ++i)
    {
    }

    // The play head stands still: only the tint asks for repaints while the flash fades.
    f.p().getEngine().triggerCount[0].store (f.p().getEngine().triggerCount[0].load() + 1);
    int frames = 0, repaints = 0;

    // The flash is still out before the first tick notices the new trigger count, so frame 0 has
    // to run unconditionally.
    while (frames < 200 && (frames == 0 || f.lane->flash > 0.01f))
    {
        repaints += f.lane->tick() ? 1 : 0;
        ++frames;
    }

    EXPECT_GT (frames, 20) << "the flash fades over many frames";
    EXPECT_GE (repaints, 5);
    EXPECT_LE (repaints, 10) << "of " << frames << " frames";
    EXPECT_FALSE (f.lane->tick()) << "out, it repaints nothing";
}

TEST (TrackLane, MenuFollowsTheTrackAndAppliesChoices)
{
    LaneFixture f (4);
    juce::String header;
    auto items = walk (f.lane->buildLaneMenu(), header);

    EXPECT_EQ (header, "Faixa 5");
    // Checked first because items[n] would silently insert a blank, disabled entry for a missing
    // ID.
    ASSERT_EQ (items.size(), 5u);
    EXPECT_EQ (items[1].text, juce::String::fromUTF8 ("Importar arquivo (WAV, MP3, AIFF, FLAC, MIDI)…"));
    EXPECT_TRUE (items[1].enabled);
    EXPECT_FALSE (items[2].enabled) << "nothing to export";
    EXPECT_TRUE (items[3].ticked);
    EXPECT_FALSE (items[4].ticked);
    EXPECT_FALSE (items[5].enabled) << "nothing to clear";

    f.record().type = "file";
    f.p().getEngine().setTrackLoop (4, audioLoop (4800, 4));
    f.refresh();
    items = walk (f.lane->buildLaneMenu(), header);
    EXPECT_TRUE (items[2].enabled);
    EXPECT_TRUE (items[5].enabled);

    std::vector<std::pair<const char*, int>> calls;
    f.lane->onImport = [&calls] (int t) { calls.push_back ({ "import", t }); };
    f.lane->onExport = [&calls] (int t) { calls.push_back ({ "export", t }); };

    ChangeCounter changes (f.p());
    f.lane->applyLaneMenuResult (TrackLane::loopModeItem);
    // The mode itself changes at once, as the steps choice below shows without pumping; the change
    // message needs the message loop to run.
    pumpMessages (20);
    EXPECT_EQ (f.p().trackModeOf (4), 1);
    EXPECT_GE (changes.count, 1);
    f.refresh();
    items = walk (f.lane->buildLaneMenu(), header);
    EXPECT_TRUE (items[4].ticked);
    EXPECT_FALSE (items[3].ticked);

    f.lane->applyLaneMenuResult (TrackLane::stepsModeItem);
    EXPECT_EQ (f.p().trackModeOf (4), 0);

    f.lane->applyLaneMenuResult (TrackLane::importItem);
    f.lane->applyLaneMenuResult (TrackLane::exportItem);
    // 0 is what a JUCE menu returns when it is dismissed without a choice; it must trigger neither
    // callback.
    f.lane->applyLaneMenuResult (0);
    EXPECT_EQ (calls, (std::vector<std::pair<const char*, int>> { { "import", 4 }, { "export", 4 } }));

    f.lane->applyLaneMenuResult (TrackLane::clearItem);
    EXPECT_TRUE (f.record().type.isEmpty());
    EXPECT_EQ (f.p().getEngine().trackLoop[4], nullptr);

    // Without callbacks the items do nothing.
    f.lane->onImport = nullptr;
    f.lane->onExport = nullptr;
    f.lane->applyLaneMenuResult (TrackLane::importItem);
    f.lane->applyLaneMenuResult (TrackLane::exportItem);
}

TEST (TrackLane, PressSelectsAndDoubleClickImports)
{
    LaneFixture f (6);
    std::vector<juce::String> calls;
    f.lane->onSelect = [&calls] (int t) { calls.push_back ("select " + juce::String (t)); };
    f.lane->onImport = [&calls] (int t) { calls.push_back ("import " + juce::String (t)); };

    SyntheticMouse mouse (*f.lane);
    mouse.press ({ 100.0f, 20.0f });
    // Calls the double-click handler directly after a single press, so exactly one selection is
    // expected, ahead of the import.
    f.lane->mouseDoubleClick (mouse.at ({ 100.0f, 20.0f }, juce::ModifierKeys::leftButtonModifier, 2));

    EXPECT_EQ (calls, (std::vector<juce::String> { "select 6", "import 6" }));
}

TEST (TrackLane, ControlsDriveTheTrackParameters)
{
    LaneFixture f (2);
    f.record().type = "file";
    f.record().name = "Groove";
    f.p().getEngine().setTrackLoop (2, audioLoop (48000, 8));
    f.refresh();

    const auto b = f.lane->muteButton.getBounds();
    EXPECT_EQ (b.getRight() + 4, f.lane->soloButton.getX()) << "M, then S, then the volume";

    const auto stripe = [&f] { return paintedImage (*f.lane).getPixelAt (9, 20); };
    const auto bright = stripe();
    EXPECT_TRUE (closeColour (bright, trackColours[2], 4));

    // triggerClick() only posts the click, so the parameter changes once messages are pumped.
    f.lane->muteButton.triggerClick();
    pumpMessages (30);
    EXPECT_EQ (parameter (f.p(), 2, "mute"), 1.0f);
    const auto dimmed = stripe();
    EXPECT_LT (dimmed.getBrightness(), bright.getBrightness() * 0.5f) << dimmed.toDisplayString (true);

    f.lane->soloButton.triggerClick();
    pumpMessages (30);
    EXPECT_EQ (parameter (f.p(), 2, "solo"), 1.0f);

    // The host's automation moves the buttons back.
    auto* mute = f.p().getValueTreeState().getParameter (TarvonixLoopsProcessor::trackParamID (2, "mute"));
    mute->setValueNotifyingHost (0.0f);
    EXPECT_FALSE (f.lane->muteButton.getToggleState());

    // A double-click on the volume returns to 0 dB.
    auto* volume = f.p().getValueTreeState().getParameter (TarvonixLoopsProcessor::trackParamID (2, "vol"));
    // The host-facing setter takes a normalised value, hence the conversion from -12 dB.
    volume->setValueNotifyingHost (volume->convertTo0to1 (-12.0f));
    EXPECT_NEAR (f.lane->volumeSlider.getValue(), -12.0, 1e-3);
    SyntheticMouse onSlider (f.lane->volumeSlider);
    f.lane->volumeSlider.mouseDoubleClick (onSlider.at ({ 10.0f, 5.0f }, juce::ModifierKeys::leftButtonModifier, 2));
    EXPECT_NEAR (parameter (f.p(), 2, "vol"), 0.0f, 1e-4);
}

TEST (TrackLane, MiniatureShowsTheLoopClipOrTheDropText)
{
    LaneFixture f (5);
    const auto m = f.lane->miniatureArea().getSmallestIntegerContainer();
    ASSERT_GT (m.getWidth(), 100);
    const auto coloured = [&f, &m]
    {
        f.refresh();
        return countPixels (paintedImage (*f.lane), m,
                            [] (juce::Colour c) { return closeColour (c, trackColours[5], 70); });
    };
    const auto textInk = [&f, &m]
    {
        f.refresh();
        return countPixels (paintedImage (*f.lane), m, [] (juce::Colour c) { return c.getBrightness() > 0.2f; });
    };

    EXPECT_EQ (coloured(), 0);
    EXPECT_GT (textInk(), 10) << "the drop text";

    f.p().getEngine().setTrackLoop (5, audioLoop (48000, 8));
    EXPECT_GT (coloured(), m.getWidth() * m.getHeight() / 8) << "a loud waveform fills the miniature";

    // A clip whose length came from an edited song paints at once.
    for (const double beats : { 16.0, 1.0e9, std::nan (""), 0.0 })
    {
        // The second note lasts 1e12 beats with a velocity of 400, and the clip lengths include a
        // billion, NaN and zero. Painting must not do work in proportion to the length, nor divide
        // its way to an empty picture; the first note still has to show.
        f.p().getEngine().setTrackLoop (5, midiLoop ({ { 0.0, 0.25, 60, 100 }, { 0.5, 1.0e12, 72, 400 } }, beats));
        EXPECT_GT (coloured(), 0) << beats;
    }
}

TEST (TrackLane, DropsLoadFromTheLaneOnAndSelectIt)
{
    LaneFixture f (6);
    juce::StringArray files;
    for (const char* name : { "a", "b", "c" })
    {
        const auto file = f.home.folder.getChildFile (juce::String (name) + ".wav");
        // The drop loads real files, and their order decides which track each one gets.
        ASSERT_TRUE (importfixtures::writeWav (file, 1, 48000.0, 16, 4800));
        files.add (file.getFullPathName());
    }

    EXPECT_TRUE (f.lane->isInterestedInFileDrag (files));
    f.lane->fileDragEnter (files, 5, 5);
    EXPECT_TRUE (f.lane->dragOver);
    f.lane->filesDropped (files, 5, 5);
    EXPECT_FALSE (f.lane->dragOver);

    EXPECT_EQ (f.p().trackRecord (6).ref, files[0]);
    EXPECT_EQ (f.p().trackRecord (7).ref, files[1]);
    // Files fill successive tracks from the lane on: the first goes to track 6, the second to
    // track 7, and the third is not imported at all.
    EXPECT_FALSE (f.p().getImportedFiles().contains (files[2]));
    EXPECT_EQ (f.p().getEngine().selectedTrack.load(), 6);

    // Moves the selection away, so the last check proves that the item drop selects the lane
    // again. That drop also replaces the first file on track 6.
    f.p().selectTrack (0);
    f.lane->itemDropped ({ "file:" + files[2], nullptr, {} });
    EXPECT_EQ (f.p().trackRecord (6).ref, files[2]);
    EXPECT_EQ (f.p().getEngine().selectedTrack.load(), 6);
}
