/*
 * Drags the export handle with synthetic mouse moves and checks the WAV files it leaves, the
 * status texts it reports and how it paints. A press begins a gesture, and moving 6 px from the
 * press point renders the track once. With no window the system drag cannot start, so the handle
 * is idle again straight away. Files are counted in a folder below the rig's own TestHome, and
 * statuses arrive through onStatus.
 */
#include "editor/ComponentViews.h"
#include "plugin/TestHome.h"
#include "processor/TarvonixLoopsProcessor.h"
#include "ui/widgets/DragOutHandle.h"
#include "ui/LoopsLookAndFeel.h"
#include "ui/StepGridFixtures.h"
#include "ui/SyntheticMouse.h"

#include <gtest/gtest.h>

namespace
{
constexpr int emptyTrack = 5; // the first kit leaves tracks 5 to 8 empty

struct Rig
{
    Rig()
    {
        wireDragOutHandle (handle, processor);
        handle.setBounds (0, 0, 252, 40);
        // Tracks count from 0 here, so index 5 appears as "Faixa 6" in file names.
        handle.track = emptyTrack;
        // The callback keeps a pointer to this rig, so the rig has to stay where it was built.
        handle.onStatus = [this] (const juce::String& text) { statuses.add (text); };
    }

    juce::File folder() const { return home.folder.getChildFile ("Documents/Tarvonix/Zovad Exports"); }
    juce::Array<juce::File> files() const { return folder().findChildFiles (juce::File::findFiles, false, "*.wav"); }

    TestHome home;
    TarvonixLoopsProcessor processor;
    DragOutHandle handle;
    SyntheticMouse mouse { handle };
    juce::StringArray statuses;
};

const juce::Point<float> start { 120.0f, 20.0f };
} // namespace

TEST (DragOutHandle, FileIsNamedToTheSystemAsAnEncodedUrl)
{
    const juce::File file ("/tmp/a b/Tarvonix Zovad - Faixa 6 100 BPM.wav");
#if JUCE_LINUX || JUCE_BSD
    EXPECT_EQ (DragOutHandle::dragTextFor (file), "file:///tmp/a%20b/Tarvonix%20Zovad%20-%20Faixa%206%20100%20BPM.wav");
    // The text has to decode to the same file, spaces included, or it would name a path that does
    // not exist.
    EXPECT_EQ (juce::URL (DragOutHandle::dragTextFor (file)).getLocalFile(), file);
#else
    EXPECT_EQ (DragOutHandle::dragTextFor (file), file.getFullPathName());
#endif
}

TEST (DragOutHandle, GripIsAFixedWaveformInTheLeftSquare)
{
    // 252 x 40: h = 38, the grip box is 18.24 square at 10.88.
    const auto bars = DragOutHandle::gripBars (252, 40);
    // The grip box is centred in a 38 px square that is inset by 1: 1 + (38 - 18.24) / 2 = 10.88.
    ASSERT_EQ (bars.size(), 5);

    for (int i = 0; i < 5; ++i)
    {
        // Heights run from 0.3 to 1 of the box. For bar 2, |sin 3.2| is 0.058, so it is 0.341 *
        // 18.24 = 6.2 px high; without the absolute value a negative sine would push it below 0.3.
        const float height = (std::abs (std::sin (1.3f * (float) i + 0.6f)) * 0.7f + 0.3f) * 18.24f;
        EXPECT_NEAR (bars[i].getX(), 10.88f + (float) i * 18.24f / 5.0f, 1e-4) << i;
        // Bars start 3.65 px apart and are 2.61 wide, which leaves about 1 px between them.
        EXPECT_NEAR (bars[i].getWidth(), 18.24f / 7.0f, 1e-4) << i;
        EXPECT_NEAR (bars[i].getHeight(), height, 1e-4) << i;
        EXPECT_NEAR (bars[i].getCentreY(), 10.88f + 9.12f, 1e-4) << i;
    }

    // The inset uses up all of a 2 x 2 handle, so the bars have to come out empty rather than with
    // a negative size.
    for (const auto& bar : DragOutHandle::gripBars (2, 2))
        EXPECT_TRUE (bar.isEmpty());
}

TEST (DragOutHandle, AnEmptyTrackReportsAndStaysIdle)
{
    Rig rig;
    rig.mouse.press (start);
    // The distance is a straight line: 3 and 4 make 5, where adding the axes would give 7 and
    // start a drag.
    rig.mouse.dragTo (start.translated (3.0f, 4.0f)); // 5 px: not yet a drag
    EXPECT_TRUE (rig.statuses.isEmpty());
    EXPECT_FALSE (rig.handle.dragging);

    rig.mouse.dragTo (start.translated (6.0f, 0.0f));
    EXPECT_EQ (rig.statuses, juce::StringArray { "Nada para exportar nesta faixa" });
    EXPECT_FALSE (rig.handle.dragging);
    EXPECT_TRUE (rig.files().isEmpty());
}

TEST (DragOutHandle, EachGestureRendersOneNewFile)
{
    Rig rig;
    // Gives the empty track a loop, so that there is something to render.
    rig.processor.getEngine().setTrackLoop (emptyTrack, stepgridfixtures::slicedLoop());

    rig.mouse.press (start);
    rig.mouse.dragTo (start.translated (0.0f, 5.0f));
    EXPECT_TRUE (rig.files().isEmpty());

    rig.mouse.dragTo (start.translated (0.0f, 6.0f));
    ASSERT_EQ (rig.files().size(), 1);
    const auto first = rig.files()[0];
    EXPECT_EQ (first.getFileName(), "Tarvonix Zovad - Faixa 6 100 BPM.wav");
    EXPECT_EQ (rig.statuses, juce::StringArray { "WAV pronto: Tarvonix Zovad - Faixa 6 100 BPM.wav" });

    // No window here, so no system drag could start: idle at once, and the rest of
    // the gesture renders nothing more.
    EXPECT_FALSE (rig.handle.dragging);
    // dragging is already false here, so it cannot be what holds back a second render. That this
    // gesture is spent must be remembered until the next press.
    rig.mouse.dragTo (start.translated (0.0f, 30.0f));
    rig.mouse.dragTo (start.translated (40.0f, 30.0f));
    EXPECT_EQ (rig.files().size(), 1);
    rig.mouse.release (start.translated (40.0f, 30.0f));

    // A new press starts a new gesture. It must leave the earlier file in place, so the second
    // export needs another name.
    rig.mouse.press (start);
    rig.mouse.dragTo (start.translated (10.0f, 0.0f));
    ASSERT_EQ (rig.files().size(), 2);
    EXPECT_EQ (rig.statuses.size(), 2);
    EXPECT_TRUE (rig.statuses[1].startsWith ("WAV pronto: Tarvonix Zovad - Faixa 6 100 BPM"));
    EXPECT_NE (rig.statuses[1], rig.statuses[0]) << "the next free name";
    EXPECT_TRUE (first.existsAsFile());
}

TEST (DragOutHandle, PaintsTheTrackColourAndTheStateLabel)
{
    Rig rig;
    // Declared after the rig and so destroyed before it. The handle must let go of it at the end
    // of the test, since JUCE asserts when a look-and-feel is deleted while in use.
    LoopsLookAndFeel lookAndFeel;
    rig.handle.setLookAndFeel (&lookAndFeel);

    // Along the top edge of the dashed outline, at y = 2; thick enough at this scale
    // to hold whole pixels.
    rig.handle.scale = 3.0f;
    const auto outlineIn = [&] (juce::Colour colour)
    {
        return countPixels (paintedImage (rig.handle), { 30, 2, 190, 1 },
                            [colour] (juce::Colour c) { return closeColour (c, colour, 24); });
    };
    const auto labelPixels = [&]
    {
        return countPixels (paintedImage (rig.handle), { 40, 8, 200, 24 },
                            [] (juce::Colour c) { return c.getBrightness() > 0.6f; });
    };

    const int idleOutline = outlineIn (palette::border.brighter (0.4f));
    // The dashes leave gaps, so part of the 190 px row is enough.
    EXPECT_GT (idleOutline, 20);
    EXPECT_EQ (outlineIn (trackColours[emptyTrack]), 0);
    const int idleLabel = labelPixels();

    // Set by hand, because no system drag can start without a window.
    rig.handle.dragging = true;
    EXPECT_GT (outlineIn (trackColours[emptyTrack]), 20);
    EXPECT_NE (labelPixels(), idleLabel) << "\"Solte na DAW…\"";

    // The grip follows the track.
    const auto bar = DragOutHandle::gripBars (252, 40)[2].getCentre().toInt();
    // Bar 2 spans x 18.18 to 20.78, so pixel 19 is fully covered and the tolerance can be as small
    // as 2.
    for (const int t : { 0, 3 })
    {
        rig.handle.track = t;
        EXPECT_TRUE (closeColour (paintedImage (rig.handle).getPixelAt (bar.x, bar.y), trackColours[t], 2)) << t;
    }

    rig.handle.setLookAndFeel (nullptr);
}
