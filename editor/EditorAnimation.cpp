#include "editor/TarvonixLoopsEditor.h"

#include <cmath>

namespace
{
constexpr double tempoStep = 0.004; // smaller tempo moves are not worth a repaint
}

void TarvonixLoopsEditor::animateFrame()
{
    auto& engine = loopsProcessor.engine;

    for (auto* lane : trackLanes)
        lane->tick();

    waveformView.tick();
    stepGrid.tick();

    // While the output is silenced the meters stay at rest and the peaks stay put.
    const bool metersLive = loopsProcessor.metersLive();
    const float right = metersLive ? tvl::takePeak (engine.masterPeakRight) : 0.0f;
    const float left = metersLive ? tvl::takePeak (engine.masterPeakLeft) : 0.0f;
    masterMeter.setLevels (left, right);

    const bool playing = engine.playing.load();
    if (playing != playButton.active)
    {
        playButton.active = playing;
        playButton.repaint();
    }

    const double tempo = engine.tempo.load();
    if (std::abs (tempo - bpmDisplay.shownBpm) > tempoStep)
    {
        bpmDisplay.shownBpm = tempo;
        bpmDisplay.repaint();
    }
}
