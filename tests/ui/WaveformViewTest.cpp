/*
 * Drives a WaveformView together with an engine, then reads back slice lookups, audition requests,
 * view fields and painted pixels. A fixture hands a loop to the engine and shows the same object
 * in the view; tests write play state into the engine, call tick() so that the view takes it over,
 * and paint into an image. A change made in the engine therefore needs a tick() before a paint can
 * show it. Expected positions rest on side margins of 10 px, so a view 320 px wide has 300 px of
 * waveform.
 */
#include "editor/ComponentViews.h"
#include "plugin/ImportFixtures.h"
#include "plugin/TestHome.h"
#include "ui/LoopsLookAndFeel.h"
#include "ui/SyntheticMouse.h"
#include "ui/TrackViewFixtures.h"
#include "ui/WaveformView.h"

#include <gtest/gtest.h>

using namespace trackviews;

namespace
{
constexpr int track = 2;

// The view alone, with an engine for its play heads and auditions.
struct ViewFixture
{
    // The view starts on the empty track, so a test that never calls the fixture's show() sees the
    // state without a loop.
    ViewFixture (int width, int height)
    {
        view.onAudition = [this] (int t, int slice) { engine.requestAudition (t, slice); };
        view.show (shown);
        view.setSize (width, height);
    }

    // Stores the loop in the engine first and reads it back from there, so view and engine share
    // one object. The overview test compares that pointer with the view's overviewSource.
    void show (std::shared_ptr<tvl::LoopData> loop)
    {
        engine.setTrackLoop (track, std::move (loop));
        shown.loop = engine.trackLoop[track];
        view.show (shown);
    }

    // Declared before the view, which is constructed with a reference to it: members are built in
    // this order and destroyed in reverse, so the engine outlives the view.
    tvl::Engine engine;
    WaveformTrack shown { track, nullptr, false, {} };
    WaveformView view { engine };
};

// The view as the editor wires it to a processor, for drops that load.
struct WiredFixture
{
    // The processor is asked for its own record of the track, so the view starts from the state a
    // later drop will change.
    WiredFixture (int width, int height)
    {
        wireWaveformView (view, quiet.p);
        view.show (waveformTrackOf (quiet.p, track));
        view.setSize (width, height);
    }

    // Comes first so that the test folder is in place before the processor is built and goes away
    // only after it.
    TestHome home;
    QuietProcessor quiet;
    WaveformView view { quiet.p.getEngine() };
};

// Gives the colour that results from painting a translucent top on an opaque background. The
// arguments read top first, the reverse of overlaidWith(), which is called on the lower colour.
juce::Colour over (juce::Colour top, juce::Colour below)
{
    return below.overlaidWith (top);
}
} // namespace

TEST (WaveformView, SliceUnderXOnlyAndClicksAudition)
{
    // 320 px at scale 1: the wave area runs from x = 10 to 310 over 96000 samples in 8 slices.
    ViewFixture f (320, 120);
    f.show (audioLoop (96000, 8));

    struct Case
    {
        float x;
        int slice;
    };

    // A slice is 300 / 8 = 37.5 px wide, so the second starts at 47.5: x = 47 is still slice 0 and
    // 48 is slice 1. The left edge at 10 belongs to the area, the right edge at 310 does not.
    const Case cases[] = { { 9.0f, -1 },  { 9.99f, -1 }, { 10.0f, 0 },   { 47.0f, 0 },  { 48.0f, 1 },
                           { 141.0f, 3 }, { 309.0f, 7 }, { 310.0f, -1 }, { 400.0f, -1 } };

    for (const auto& c : cases)
        EXPECT_EQ (f.view.sliceAt (c.x), c.slice) << "x = " << c.x;

    SyntheticMouse mouse (f.view);
    auto& request = f.engine.auditionRequest;

    // The band above the area counts: only x matters.
    mouse.press ({ 141.0f, 5.0f });
    // A request packs track and slice into one number, here 2 * maxSlices + 3. Exchanging it for
    // -1 also clears it, so the checks below can tell that no new request arrived.
    EXPECT_EQ (request.exchange (-1), track * tvl::maxSlices + 3);

    // Presses in the left and right margins must leave the cleared request alone.
    for (const float x : { 5.0f, 312.0f })
    {
        mouse.press ({ x, 60.0f });
        EXPECT_EQ (request.load(), -1) << "x = " << x;
    }

    // Any button audition, and the pattern and selection stay.
    const auto before = f.engine.getPattern (track, 0);
    // Selects a track other than the view's own, so a press that changed the selection would be
    // noticed.
    f.engine.selectedTrack.store (5);
    // (300 - 10) / 37.5 is 7.73, which is slice 7.
    mouse.press ({ 300.0f, 60.0f }, juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (request.exchange (-1), track * tvl::maxSlices + 7);
    EXPECT_EQ (f.engine.selectedTrack.load(), 5);
    EXPECT_TRUE (f.engine.getPattern (track, 0) == before);
}

TEST (WaveformView, NoSliceWithoutASlicedAudioLoopOrRoom)
{
    ViewFixture f (320, 120);
    EXPECT_EQ (f.view.sliceAt (100.0f), -1) << "empty track";

    f.show (midiLoop ({ { 0.0, 1.0, 60, 100 } }, 4.0));
    EXPECT_EQ (f.view.sliceAt (100.0f), -1) << "MIDI clip";

    f.show (audioLoop (96000, 0));
    EXPECT_EQ (f.view.sliceAt (100.0f), -1) << "no slices";

    auto late = audioLoop (96000, 2);
    // The only slice starts halfway through the samples, at x = 10 + 150 = 160. So x = 20 lies
    // inside the area but before any slice, while x = 200 is in slice 0.
    late->sliceStarts = { 48000 };
    f.show (late);
    EXPECT_EQ (f.view.sliceAt (20.0f), -1) << "before the first slice";
    EXPECT_EQ (f.view.sliceAt (200.0f), 0);

    // Narrower than its margins: nothing is under the mouse, and nothing divides by zero.
    f.show (audioLoop (96000, 8));
    // With 10 px margins these widths leave an area of 0, -1 and -20 px.
    for (const int width : { 20, 19, 0 })
    {
        f.view.setSize (width, 120);
        EXPECT_EQ (f.view.sliceAt (10.0f), -1) << "width " << width;
    }
}

TEST (WaveformView, CrowdedMarkersLoseNumbersButTheHoveredKeepsIt)
{
    // 40 slices over 300 px are 7.5 px apart: a number every third marker.
    std::vector<float> x;
    for (int j = 0; j < 40; ++j)
        x.push_back (10.0f + 7.5f * (float) j);

    // Numbers need a gap of 16 px here: two markers on is 15 px and too close, three is 22.5 px
    // and enough. The -1 means that no marker is hovered.
    const auto plain = sliceNumbersShown (x, 16.0f, -1);
    for (int j = 0; j < 40; ++j)
        EXPECT_EQ (plain[(size_t) j], j % 3 == 0) << "marker " << j;

    // Hovering 4 shows it, and the next number counts from there.
    const auto hovered = sliceNumbersShown (x, 16.0f, 4);
    // Marker 3 keeps its number although 4 is only 7.5 px further on, because the hovered one is
    // added whatever the gap. Counting on from 4 gives 7, 10 and 13 instead of 6, 9 and 12.
    const std::vector<int> expected { 0, 3, 4, 7, 10, 13 };
    for (int j = 0; j < 14; ++j)
        EXPECT_EQ (hovered[(size_t) j], std::find (expected.begin(), expected.end(), j) != expected.end())
            << "marker " << j;

    // On screen the hovered number is cream, the others muted.
    ViewFixture f (320, 120);
    f.show (audioLoop (96000, 40));
    // Set directly, so no mouse event is needed before the paint.
    f.view.hoverSlice = 4;
    const auto image = paintedImage (f.view);
    const auto creamInk = [] (juce::Colour c) { return closeColour (c, palette::cream, 40); };
    // Marker 4 is at x = 40 and marker 3 at 32.5. The two probes cover x = 46 to 52 and 38 to 43,
    // so they don't overlap and the ink of each number is judged on its own.
    EXPECT_GT (countPixels (image, { 10 + 30 + 6, 3, 7, 12 }, creamInk), 0);
    EXPECT_EQ (countPixels (image, { 10 + 22 + 6, 3, 6, 12 }, creamInk), 0);
    EXPECT_GT (countPixels (image, { 10 + 22 + 6, 3, 6, 12 },
                            [] (juce::Colour c) { return closeColour (c, palette::mutedText, 40); }),
               0)
        << "number 4 of marker 3";
}

TEST (WaveformView, MidiClipGridNotesAndBottomRow)
{
    // Wave area (10, 24, 300, 120): 6 beats of 50 px.
    ViewFixture f (320, 152);
    // The note runs from beat 1 to beat 2, so x = 60 to 110, at full velocity.
    f.show (midiLoop ({ { 1.0, 1.0, 60, 127 } }, 6.0));
    const auto image = paintedImage (f.view);
    const int probeY = 30; // above the notes

    const auto bar = over (palette::border.brighter (0.2f), palette::field);
    const auto beat = over (palette::border.withAlpha ((juce::uint8) 0x80), palette::field);

    // Counts to 6 inclusive because the line that closes the clip, at x = 310, is drawn as well.
    // Beats 0 and 4 are bar lines, at x = 10 and 210; the others get the weaker beat colour.
    for (int b = 0; b <= 6; ++b)
    {
        const int xb = 10 + b * 50;
        const auto expected = b % 4 == 0 ? bar : beat;
        EXPECT_TRUE (closeColour (image.getPixelAt (xb, probeY), expected, 2))
            << "beat " << b << ": " << image.getPixelAt (xb, probeY).toDisplayString (true);
        if (b < 6)
        {
            EXPECT_TRUE (closeColour (image.getPixelAt (xb + 25, probeY), palette::field, 2)) << "between beats " << b;
        }
    }

    // Bar numbers 1 and 2 in the band above the area, nothing after the last bar line.
    const auto ink = [] (juce::Colour c) { return c.getBrightness() > 0.25f; };
    // The bars start at x = 10 and 210, and each number is looked for 3 px to the right of its
    // line. The stretch between them must stay empty, so plain beats get no number.
    EXPECT_GT (countPixels (image, { 10 + 3, 4, 12, 14 }, ink), 0);
    EXPECT_GT (countPixels (image, { 210 + 3, 4, 12, 14 }, ink), 0);
    EXPECT_EQ (countPixels (image, { 60, 4, 140, 14 }, ink), 0);

    // One note number: the bottom row, a twelfth of the area less a pixel (9 px of 120).
    const auto noteColour = over (trackColours[track].withAlpha (0.95f), palette::field);
    // Inside the note but clear of the beat line at x = 60, which would alter the blended colour.
    const int noteX = 75;
    // The area ends at y = 144. A row is 120 / 12 = 10 px, less one for the gap, so the note fills
    // y = 134 to 142 and row 133 must not have its colour.
    for (int y = 134; y < 143; ++y)
        EXPECT_TRUE (closeColour (image.getPixelAt (noteX, y), noteColour, 12)) << "y " << y;
    EXPECT_FALSE (closeColour (image.getPixelAt (noteX, 133), noteColour, 40));
}

TEST (WaveformView, ClipLengthsFromAnEditedSongPaintAtOnce)
{
    ViewFixture f (320, 152);

    // A billion beats would mean a billion grid lines if each were drawn, and the other values
    // can't serve as a divisor or loop bound as they are. Each one has to get through both tick()
    // and a paint.
    for (const double beats : { 1.0e9, std::nan (""), std::numeric_limits<double>::infinity(), 0.0, -3.0 })
    {
        SCOPED_TRACE (beats);
        // The second note has a length far beyond the clip and a pitch and velocity outside the
        // MIDI range of 0 to 127, so the note drawing meets bad values too.
        f.show (midiLoop ({ { 0.0, 0.25, 60, 100 }, { 0.1, 1.0e12, 300, 500 } }, beats));
        f.engine.playing.store (true);
        // While playing, the play head is worked out from the clip length, which takes tick()
        // through the same odd lengths.
        f.engine.positionBeats.store (7.3);
        f.view.tick();
        const auto image = paintedImage (f.view);
        EXPECT_TRUE (closeColour (image.getPixelAt (160, 100), palette::field, 60));
    }

    // A length of 0 draws as a quarter beat: a quarter-beat note spans the whole area.
    f.show (midiLoop ({ { 0.0, 0.25, 60, 127 } }, 0.0));
    f.engine.playing.store (false);
    const auto image = paintedImage (f.view);
    const auto noteColour = over (trackColours[track].withAlpha (0.95f), palette::field);
    // x = 300 is near the right end of the area and y = 140 is in the bottom note row, so the
    // note's colour there shows that it reaches across.
    EXPECT_TRUE (closeColour (image.getPixelAt (300, 140), noteColour, 12));
}

TEST (WaveformView, EmptyTrackTellsLoadingAndErrors)
{
    using Record = WaveformTrack;
    const auto drop = juce::String ("Solte um loop da biblioteca ou um arquivo seu");
    const auto formats = juce::String::fromUTF8 ("WAV · MP3 · AIFF · FLAC · MIDI — o fatiamento é automático");
    const auto loading = juce::String::fromUTF8 ("Carregando…");

    Record idle, busy, failed, busyWithStatus;
    busy.loading = true;
    failed.status = juce::String::fromUTF8 ("Loop não encontrado: x");
    // The status repeats the loading text here. The second line must stay the list of formats, or
    // the same words would appear twice.
    busyWithStatus.loading = true;
    busyWithStatus.status = loading;

    EXPECT_EQ (emptyTrackLines (idle), std::make_pair (drop, formats));
    EXPECT_EQ (emptyTrackLines (busy), std::make_pair (loading, formats));
    EXPECT_EQ (emptyTrackLines (failed), std::make_pair (drop, failed.status));
    EXPECT_EQ (emptyTrackLines (busyWithStatus), std::make_pair (loading, formats));

    // On screen: the second line's ink spans the text drawn, so a long error reaches further out.
    ViewFixture f (600, 160);
    // Returns the x of the leftmost ink in the second line, or 600, the view's width, when none is
    // found. The text is centred, so a longer one starts further left.
    const auto secondLine = [&f] (const juce::String& status)
    {
        f.shown.status = status;
        f.view.show (f.shown);
        const auto image = paintedImage (f.view);
        int leftmost = 600;
        for (int y = 80 + 26; y < 80 + 26 + 18; ++y)
            for (int x = 20; x < 580; ++x)
                if (closeColour (image.getPixelAt (x, y), palette::mutedText, 60)
                    && ! closeColour (image.getPixelAt (x, y), palette::field, 10))
                    leftmost = std::min (leftmost, x);
        return leftmost;
    };

    const int shortError = secondLine ("Erro");
    const int longError = secondLine ("Erro de leitura do arquivo, formato desconhecido e muito longo");
    EXPECT_LT (shortError, 600) << "the error is drawn";
    EXPECT_LT (longError, shortError - 50);
}

TEST (WaveformView, OverviewIsBuiltOncePerSizeNotPerFrame)
{
    ViewFixture f (320, 120);
    f.show (audioLoop (96000, 8));
    paintedImage (f.view);
    // Kept only to be compared after the frames below; the pointer is not read through.
    const auto* built = f.view.overview.data();
    EXPECT_EQ (f.view.overviewWidth, 300);

    auto& engine = f.engine;
    for (int frame = 0; frame < 20; ++frame)
    {
        // Play head and trigger count both change from frame to frame, so the view has new state
        // to paint while its overview must stay as it is.
        engine.playheadFraction[track].store ((float) frame / 20.0f);
        engine.triggerCount[track].store (frame);
        f.view.tick();
        paintedImage (f.view);
    }

    EXPECT_EQ (f.view.overview.data(), built);

    f.view.setSize (420, 120);
    paintedImage (f.view);
    // 420 px less the two margins of 10.
    EXPECT_EQ (f.view.overviewWidth, 400);

    // A new loop object on the track rebuilds it too, and so does another track.
    f.show (audioLoop (96000, 4));
    paintedImage (f.view);
    EXPECT_EQ (f.view.overviewSource, f.engine.trackLoop[track].get());
    f.view.show ({ track + 1, nullptr, false, {} });
    // Showing another track drops the overview at once, before any paint: a width of -1 and a null
    // source mark that nothing is built.
    EXPECT_EQ (f.view.overviewWidth, -1);
    EXPECT_EQ (f.view.overviewSource, nullptr);
}

TEST (WaveformView, TickFollowsTriggersAndPlayHead)
{
    ViewFixture f (320, 120);
    f.show (audioLoop (96000, 8));
    auto& engine = f.engine;

    engine.lastSlice[track].store (5);
    // The changed count tells tick() that a slice was triggered, and lastSlice says which one. The
    // flash then starts at its full value of 1.
    engine.triggerCount[track].store (1);
    // The line is centred on x = 10 + 150.5 = 160.5, the middle of pixel 160. A whole number would
    // split it over two pixels and weaken its colour.
    const float half = 150.5f / 300.0f; // the line then covers pixel 160 whole
    engine.playheadFraction[track].store (half);
    f.view.tick();
    EXPECT_EQ (f.view.flashSlice, 5);
    EXPECT_FLOAT_EQ (f.view.flash, 1.0f);
    EXPECT_FLOAT_EQ (f.view.playhead, half);

    // The flashing band and the play head show in the picture.
    const auto image = paintedImage (f.view);
    // Both probes lie 3 px inside their slice, at x = 200 for slice 5 and 163 for slice 4, which
    // is clear of the play head at 160.
    const auto band5 = image.getPixelAt (10 + 5 * 300 / 8 + 3, 25);
    const auto band4 = image.getPixelAt (10 + 4 * 300 / 8 + 3, 25);
    EXPECT_GT (band5.getBrightness(), band4.getBrightness() + 0.05f);
    EXPECT_TRUE (closeColour (image.getPixelAt (160, 60), palette::cream, 20));

    // Sixty ticks are enough to bring the flash from 1 down to its floor.
    for (int frame = 0; frame < 60; ++frame)
        f.view.tick();
    EXPECT_LE (f.view.flash, 0.01f);
    EXPECT_GT (f.view.flash, 0.0f) << "below the floor it stops decaying";

    // Tiny moves of the play head are not taken.
    engine.playheadFraction[track].store (half + 0.0002f);
    f.view.tick();
    EXPECT_FLOAT_EQ (f.view.playhead, half);

    // A clip follows the song position while playing.
    f.show (midiLoop ({}, 8.0));
    engine.playing.store (true);
    // The position wraps at the clip's length: 10 beats into a clip of 8 is beat 2, and 2 / 8 =
    // 0.25.
    engine.positionBeats.store (10.0);
    f.view.tick();
    EXPECT_FLOAT_EQ (f.view.playhead, 0.25f);
    engine.playing.store (false);
    f.view.tick();
    // A negative value stands for no play head, which is what a clip gets once the song stops.
    EXPECT_LT (f.view.playhead, 0.0f);
}

TEST (WaveformView, DragsHighlightAndDropsLoadOntoItsTrack)
{
    WiredFixture f (320, 120);
    const auto wav = f.home.folder.getChildFile ("loop.wav");
    ASSERT_TRUE (importfixtures::writeWav (wav, 1, 48000.0, 16, 4800));
    const auto text = f.home.folder.getChildFile ("notes.txt");

    EXPECT_FALSE (f.view.isInterestedInFileDrag ({ text.getFullPathName() }));
    // One loadable file among those dragged is enough to accept the drag.
    EXPECT_TRUE (f.view.isInterestedInFileDrag ({ text.getFullPathName(), wav.getFullPathName() }));
    // The prefix of a library item is matched with its case.
    EXPECT_FALSE (f.view.isInterestedInDragSource ({ "LIB:x", nullptr, {} }));
    EXPECT_TRUE (f.view.isInterestedInDragSource ({ "lib:x", nullptr, {} }));

    // Tells whether the drop highlight is painted, by looking for the track's colour in a strip
    // one pixel high near the top edge.
    const auto highlighted = [&f]
    {
        const auto image = paintedImage (f.view);
        return countPixels (image, { 140, 3, 40, 1 },
                            [] (juce::Colour c) { return closeColour (c, trackColours[track], 40); })
            > 0;
    };

    EXPECT_FALSE (highlighted());
    f.view.fileDragEnter ({ wav.getFullPathName() }, 10, 10);
    EXPECT_TRUE (f.view.dragOver);
    EXPECT_TRUE (highlighted());
    f.view.fileDragExit ({ wav.getFullPathName() });
    EXPECT_FALSE (highlighted());

    // Selects another track first, so the check after the drop shows that loading also selected
    // the view's track.
    f.quiet.p.selectTrack (0);
    f.view.fileDragEnter ({ wav.getFullPathName() }, 10, 10);
    f.view.filesDropped ({ wav.getFullPathName() }, 10, 10);
    EXPECT_FALSE (f.view.dragOver);
    EXPECT_EQ (f.quiet.p.trackRecord (track).ref, wav.getFullPathName());
    EXPECT_EQ (f.quiet.p.getEngine().selectedTrack.load(), track);

    // Items dragged inside the program carry a prefixed description. With "file:" the rest is a
    // path, and the highlight must clear on drop as it does for files from outside.
    f.view.itemDragEnter ({ "file:" + wav.getFullPathName(), nullptr, {} });
    EXPECT_TRUE (f.view.dragOver);
    f.view.itemDropped ({ "file:" + wav.getFullPathName(), nullptr, {} });
    EXPECT_FALSE (f.view.dragOver);
}

TEST (WaveformView, OverABackdropItPaintsWhatItPaintsOverItsParent)
{
    const juce::Colour beneath (0xff2a2630);
    // Paints a component as it would appear on a parent filled with the plain colour. This is the
    // reference for the view that draws its own backdrop.
    const auto overBeneath = [&] (juce::Component& c)
    {
        juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
        juce::Graphics g (image);
        g.fillAll (beneath);
        c.paintEntireComponent (g, false);
        return image;
    };

    struct Case
    {
        const char* what;
        int hovered, flashing;
        float flash;
    };
    // A slice of -1 means none. The cases cover hover and flash alone, on different slices and on
    // the same one, since both tint a slice and may overlap.
    const Case cases[] = {
        { "at rest", -1, -1, 0.0f },
        { "a hovered slice", 3, -1, 0.0f },
        { "a flashing slice", -1, 5, 0.6f },
        { "a flash too faint to show", -1, 5, 0.015f },
        { "one slice hovered, another flashing", 2, 6, 0.4f },
        { "the hovered slice flashing", 4, 4, 0.9f },
    };

    for (const auto& c : cases)
    {
        ViewFixture plain (320, 120), layered (320, 120);
        int backdrops = 0;
        // Counts its calls: two paints may ask for the backdrop only once, so the second has to
        // come from the view's stored layers.
        layered.view.setBackdrop (
            [&] (juce::Graphics& g)
            {
                g.fillAll (beneath);
                ++backdrops;
            });

        for (auto* f : { &plain, &layered })
        {
            f->show (audioLoop (96000, 8));
            // The fields are set directly and no tick follows, so the flash can't decay and both
            // views paint exactly the same state.
            f->view.hoverSlice = c.hovered;
            f->view.flashSlice = c.flashing;
            f->view.flash = c.flash;
            f->view.playhead = 0.3f;
        }

        const auto expected = overBeneath (plain.view);

        // The second paint copies the layers the first one drew.
        for (int paint = 0; paint < 2; ++paint)
        {
            const auto image = paintedImage (layered.view);
            EXPECT_EQ (differingPixels (image, expected), 0) << c.what << ", paint " << paint;
        }

        EXPECT_EQ (backdrops, 1) << c.what;
    }
}

TEST (WaveformView, AFadingSliceFlashSkipsOnlyFramesThatWouldPaintTheSame)
{
    ViewFixture f (320, 120);
    f.show (audioLoop (96000, 8));
    f.engine.lastSlice[track].store (5);
    f.engine.triggerCount[track].store (1);
    // A true result means that the view has something new to paint. The first tick takes the
    // trigger, so it can't be skipped.
    EXPECT_TRUE (f.view.tick());

    const int skipped = skippedFramesPaintingTheSame ([&] { return f.view.tick(); },
                                                      [&] { return paintedImage (f.view); }, [] { return true; }, 60);

    // The flash must have reached its floor, which shows that the 60 frames covered the whole
    // fade.
    EXPECT_LE (f.view.flash, 0.01f);
    EXPECT_GT (skipped, 0) << "every frame of the flash was repainted";
}
