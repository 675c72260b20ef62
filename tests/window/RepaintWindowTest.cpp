#include "editor/BpmDisplay.h"
#include "plugin/TestHome.h"
#include "processor/TarvonixLoopsProcessor.h"
#include "ui/MessagePump.h"
#include "ui/TrackLane.h"
#include "window/WindowDriving.h"

#include <gtest/gtest.h>

#include <cmath>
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

    juce::Array<juce::Rectangle<int>> painted;
};

struct Rig
{
    Rig()
    {
        pumpMessagesUntil ([this] { return ! processor.isAnyTrackLoading(); }, 60000);
        xdotool ("mousemove 0 0");

        lane.setBounds (0, 0, 714, 40);
        bpm.setBounds (0, 60, 118, 38);
        window.addAndMakeVisible (lane);
        window.addAndMakeVisible (bpm);
        window.setBounds (100, 100, 714, 100);
        window.addToDesktop (0);
        window.setVisible (true);
        pumpMessagesUntil ([this] { return window.getPeer() != nullptr && ! window.painted.isEmpty(); }, 5000);
        settle();
    }

    // Lets the first paints pass, ticking the lane as the editor's frames do.
    void settle()
    {
        for (int i = 0; i < 30; ++i)
        {
            lane.tick();
            pumpMessages (10);
        }

        window.painted.clear();
    }

    void setParameter (const char* key, float value)
    {
        auto* p = processor.parameters.getParameter (TarvonixLoopsProcessor::trackParamID (lane.track, key));
        p->setValueNotifyingHost (value);
    }

    // Ticks the lane (moving the play head when playing) until the stripe is painted again.
    bool stripeRepainted (bool playing)
    {
        return pumpMessagesUntil (
            [&]
            {
                if (playing)
                    processor.engine.playheadFraction[lane.track].store (
                        std::fmod (processor.engine.playheadFraction[lane.track].load() + 0.01f, 1.0f));

                lane.tick();
                return window.paintedOver (stripe);
            },
            3000);
    }

    TestHome home { true };
    TarvonixLoopsProcessor processor;
    TrackLane lane { processor, 0 };
    BpmDisplay bpm { processor };
    PaintRecorder window;
    const juce::Point<int> stripe { 7, 20 }; // the lane's colour stripe, left of the name
};
} // namespace

TEST (RepaintWindow, MuteAndSoloRepaintTheWholeLaneStoppedAndPlaying)
{
    Rig rig;
    ASSERT_NE (rig.window.getPeer(), nullptr) << "no X display";

    // Without a change only the moving parts are painted.
    for (int i = 0; i < 20; ++i)
    {
        rig.processor.engine.playheadFraction[0].store (0.02f * (float) i);
        rig.lane.tick();
        pumpMessages (10);
    }
    EXPECT_FALSE (rig.window.paintedOver (rig.stripe));

    for (const bool playing : { false, true })
        for (const char* key : { "mute", "solo" })
            for (const float value : { 1.0f, 0.0f })
            {
                rig.settle();
                rig.setParameter (key, value);
                EXPECT_TRUE (rig.stripeRepainted (playing)) << key << " " << value << (playing ? " playing" : "");
            }
}

TEST (RepaintWindow, TempoOutlineFollowsThePointerInAndOut)
{
    Rig rig;
    ASSERT_NE (rig.window.getPeer(), nullptr) << "no X display";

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
