#include "ui/widgets/BpmDisplay.h"
#include "editor/ComponentViews.h"
#include "plugin/TestHome.h"
#include "processor/TarvonixLoopsProcessor.h"
#include "ui/MessagePump.h"
#include "ui/StepGrid.h"
#include "ui/TrackLane.h"
#include "ui/WaveformView.h"
#include "window/WindowDriving.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

// What the X server is asked to paint again when something changes that no
// frame of the animation moves; these run under Xvfb.
namespace
{
// A window that records the areas it is asked to paint, in its own pixels.
struct PaintRecorder final : juce::Component
{
    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colours::black);
        painted.add (g.getClipBounds());
    }

    bool paintedOver (juce::Point<int> p) const
    {
        for (const auto& r : painted)
            if (r.contains (p))
                return true;

        return false;
    }

    void mouseEnter (const juce::MouseEvent&) override { pointerInside = true; }
    void mouseExit (const juce::MouseEvent&) override { pointerInside = false; }

    juce::Array<juce::Rectangle<int>> painted;
    bool pointerInside = false;
};

struct Rig
{
    Rig()
    {
        pumpMessagesUntil ([this] { return ! processor.isAnyTrackLoading(); }, 60000);
        xdotool ("mousemove 0 0");

        lane.setBounds (0, 0, 714, 40);
        wireBpmDisplay (bpm, processor);
        bpm.setBounds (0, 60, 118, 38);
        window.addAndMakeVisible (lane);
        window.addAndMakeVisible (bpm);
        window.setBounds (100, 100, 714, 100);
        window.addToDesktop (0);
        window.setVisible (true);
        pumpMessagesUntil ([this] { return window.getPeer() != nullptr && ! window.painted.isEmpty(); }, 5000);
        settledAtStart = waitUntilViewable (window) && serverEventsDelivered() && settle();
    }

    // The server's events reach the window in the order it sent them, but may wait in the
    // connection until something more arrives; a pointer crossing sent now comes after all of
    // them, so once the window has seen it, the expose that mapping sent has been handled too.
    bool serverEventsDelivered()
    {
        const auto bare = window.getScreenBounds().getBottomRight() - juce::Point<int> (10, 10);
        return xdotool ("mousemove " + juce::String (bare.x) + " " + juce::String (bare.y))
            && pumpMessagesUntil ([this] { return window.pointerInside; }, 5000) && xdotool ("mousemove 0 0")
            && pumpMessagesUntil ([this] { return ! window.pointerInside; }, 5000);
    }

    // Ticks the lane on the window's frames, as the editor does, until frames in a row have
    // asked for and painted nothing.
    bool paintsSettle()
    {
        return waitForQuietFrames (
            onFrame, [this] { return window.painted.size(); }, [this] { return lane.tick(); });
    }

    // Lets the paints settle, then forgets what was painted.
    bool settle()
    {
        const bool settled = paintsSettle();
        window.painted.clear();
        return settled;
    }

    void setParameter (const char* key, float value)
    {
        auto* p = processor.getValueTreeState().getParameter (TarvonixLoopsProcessor::trackParamID (lane.track, key));
        p->setValueNotifyingHost (value);
    }

    // Ticks the lane (moving the play head when playing) until the stripe is painted again.
    bool stripeRepainted (bool playing)
    {
        return pumpMessagesUntil (
            [&]
            {
                if (playing)
                    processor.getEngine().playheadFraction[lane.track].store (
                        std::fmod (processor.getEngine().playheadFraction[lane.track].load() + 0.01f, 1.0f));

                lane.tick();
                return window.paintedOver (stripe);
            },
            3000);
    }

    TestHome home { true };
    TarvonixLoopsProcessor processor;
    std::unique_ptr<TrackLane> lanePointer { makeTrackLane (processor, 0) };
    TrackLane& lane { *lanePointer };
    BpmDisplay bpm { processor.getValueTreeState() };
    PaintRecorder window;
    std::function<void()> onFrame;
    juce::VBlankAttachment frames { &window,
                                    [this]
                                    {
                                        if (onFrame)
                                            onFrame();
                                    } };
    bool settledAtStart = false;
    const juce::Point<int> stripe { 7, 20 }; // the lane's colour stripe, left of the name
};
} // namespace

TEST (RepaintWindow, MuteAndSoloRepaintTheWholeLaneStoppedAndPlaying)
{
    Rig rig;
    ASSERT_NE (rig.window.getPeer(), nullptr) << "no X display";
    ASSERT_TRUE (rig.settledAtStart);

    // Without a change only the moving parts are painted.
    int frame = 0;
    rig.onFrame = [&]
    {
        rig.processor.getEngine().playheadFraction[0].store (0.02f * (float) frame++);
        rig.lane.tick();
    };
    ASSERT_TRUE (pumpMessagesUntil ([&] { return frame >= 20; }, 5000));
    rig.onFrame = nullptr;
    ASSERT_TRUE (rig.paintsSettle());
    EXPECT_FALSE (rig.window.painted.isEmpty()) << "the play head";
    EXPECT_FALSE (rig.window.paintedOver (rig.stripe));

    for (const bool playing : { false, true })
        for (const char* key : { "mute", "solo" })
            for (const float value : { 1.0f, 0.0f })
            {
                ASSERT_TRUE (rig.settle());
                rig.setParameter (key, value);
                EXPECT_TRUE (rig.stripeRepainted (playing)) << key << " " << value << (playing ? " playing" : "");
            }
}

TEST (RepaintWindow, TempoOutlineFollowsThePointerInAndOut)
{
    Rig rig;
    ASSERT_NE (rig.window.getPeer(), nullptr) << "no X display";
    ASSERT_TRUE (rig.settledAtStart);

    const auto outline = rig.bpm.getBoundsInParent().getTopLeft() + juce::Point<int> (40, 1);
    const auto inside = rig.bpm.getScreenBounds().getCentre();

    ASSERT_TRUE (xdotool ("mousemove " + juce::String (inside.x) + " " + juce::String (inside.y)));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return rig.window.paintedOver (outline); }, 3000)) << "enter";
    EXPECT_TRUE (rig.bpm.isMouseOver (false));

    rig.window.painted.clear();
    ASSERT_TRUE (xdotool ("mousemove 0 0"));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return rig.window.paintedOver (outline); }, 3000)) << "exit";
    EXPECT_FALSE (rig.bpm.isMouseOver (false));
}

TEST (RepaintWindow, ViewsOverTheirBackdropsPaintNothingOfTheWindowAndDrawTheBackdropOnce)
{
    Rig rig;
    ASSERT_NE (rig.window.getPeer(), nullptr) << "no X display";
    ASSERT_TRUE (rig.settledAtStart);

    WaveformView wave { rig.processor.getEngine() };
    wave.setBounds (130, 44, 400, 56);
    WaveformTrack shown;
    shown.loop = rig.processor.getEngine().trackLoop[0];
    ASSERT_NE (shown.loop, nullptr) << "kit 0 loads its first loop";
    wave.show (shown);
    rig.window.addAndMakeVisible (wave);

    StepGrid grid { rig.processor.getEngine() };
    grid.show (stepGridTrackOf (rig.processor, 0));
    grid.setBounds (540, 44, 170, 56);
    rig.window.addAndMakeVisible (grid);

    int laneBackdrops = 0, waveBackdrops = 0, gridBackdrops = 0;
    const auto counting = [] (int& count)
    {
        return [&count] (juce::Graphics& g)
        {
            g.fillAll (juce::Colours::black);
            ++count;
        };
    };
    rig.lane.setBackdrop (counting (laneBackdrops));
    wave.setBackdrop (counting (waveBackdrops));
    grid.setBackdrop (counting (gridBackdrops));
    rig.window.repaint();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return laneBackdrops > 0 && waveBackdrops > 0 && gridBackdrops > 0; }, 3000));
    ASSERT_TRUE (rig.settle());

    // The play heads, the meter and the played step move; the window beneath them is never
    // painted again.
    auto& engine = rig.processor.getEngine();
    engine.currentSlot[0].store (engine.activeSlot[0].load());
    int frame = 0, laneAsked = 0, waveAsked = 0, gridAsked = 0;
    rig.onFrame = [&]
    {
        engine.playheadFraction[0].store (0.02f * (float) frame);
        engine.trackPeak[0].store (frame % 2 == 0 ? 0.9f : 0.3f);
        engine.currentStep[0].store ((frame / 3) % 16);
        laneAsked += rig.lane.tick() ? 1 : 0;
        waveAsked += wave.tick() ? 1 : 0;
        gridAsked += grid.tick() ? 1 : 0;
        ++frame;
    };
    ASSERT_TRUE (pumpMessagesUntil ([&] { return frame >= 20; }, 5000));
    rig.onFrame = nullptr;
    ASSERT_TRUE (rig.paintsSettle());

    EXPECT_GT (laneAsked, 0);
    EXPECT_GT (waveAsked, 0);
    EXPECT_GT (gridAsked, 0);
    EXPECT_TRUE (rig.window.painted.isEmpty()) << rig.window.painted.size() << " paints of the window";
    EXPECT_EQ (laneBackdrops, 1);
    EXPECT_EQ (waveBackdrops, 1);
    EXPECT_EQ (gridBackdrops, 1);
}
