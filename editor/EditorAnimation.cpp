#include "editor/TarvonixLoopsEditor.h"

#include "ui/WindowOnScreen.h"

#include <cmath>

namespace
{
constexpr double tempoStep = 0.004; // smaller tempo moves are not worth a repaint
// Asking whether the window shows is a round trip to the X server on Linux: every 100 ms
// is soon enough to stop or start the animation. Timed, not counted in frames, as the
// display callback may run faster than the animation (100 Hz where the display names no rate).
constexpr double showingCheckMs = 100.0;
} // namespace

void TarvonixLoopsEditor::onDisplayFrame()
{
    const double now = juce::Time::getMillisecondCounterHiRes();

    // Further ahead than a period, the clock went back: ask now.
    if (! (now < nextShowingCheckMs) || nextShowingCheckMs - now > showingCheckMs)
    {
        showingAtLastCheck = isOnScreen (*this);
        nextShowingCheckMs = now + showingCheckMs;
    }

    // Nobody sees it: the engine keeps its peaks and play heads for the first frame shown.
    if (! showingAtLastCheck)
    {
        frameRepaints = 0;
        return;
    }

    if (! framePacer.isDue (now))
    {
        frameRepaints = 0;
        return;
    }

    frameRepaints = animateFrame();
}

int TarvonixLoopsEditor::animateFrame()
{
    auto& engine = loopsProcessor.getEngine();
    int repaints = 0;

    for (auto* lane : trackLanes)
        repaints += lane->tick() ? 1 : 0;

    repaints += waveformView.tick() ? 1 : 0;
    repaints += stepGrid.tick() ? 1 : 0;

    // While the output is silenced the meters stay at rest and the peaks stay put.
    const bool metersLive = loopsProcessor.metersLive();
    const float right = metersLive ? tvl::takePeak (engine.masterPeakRight) : 0.0f;
    const float left = metersLive ? tvl::takePeak (engine.masterPeakLeft) : 0.0f;
    repaints += masterMeter.setLevels (left, right) ? 1 : 0;

    const bool playing = engine.playing.load();
    if (playing != playButton.active)
    {
        playButton.active = playing;
        playButton.repaint();
        ++repaints;
    }

    const double tempo = engine.tempo.load();
    if (std::abs (tempo - bpmDisplay.shownBpm) > tempoStep)
    {
        bpmDisplay.shownBpm = tempo;
        bpmDisplay.repaint();
        ++repaints;
    }

    return repaints;
}
