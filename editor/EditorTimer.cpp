#include "editor/EditorTimer.h"

#include "editor/SnapshotSeries.h"

#include "editor/TarvonixLoopsEditor.h"

#include "engine/Variation.h"

namespace
{
constexpr juce::uint32 snapshotSettleMs = 1500;   // let the window and kit 0 settle
constexpr juce::uint32 snapshotLoadWaitMs = 9000; // a slow load delays the series at most this long
} // namespace

void TarvonixLoopsEditor::takeSnapshotStep (juce::uint32 now)
{
    switch (snapshotStep)
    {
        case 0:
        {
            const auto elapsed = now - snapshotStart;

            if (elapsed <= snapshotSettleMs || (loopsProcessor.isAnyTrackLoading() && elapsed <= snapshotLoadWaitMs))
                return;

            // The overlay goes without an answer: nothing is accepted, the output stays silent.
            if (termsOverlay != nullptr)
            {
                saveSnapshot (snapshots::terms.fileName, 1.0f);
                termsOverlay.reset();
            }

            selectTrack (0);
            snapshotStep = 1;
            return;
        }

        case 1:
            saveSnapshot (snapshots::mainView.fileName, 1.0f);
            saveSnapshot (snapshots::mainViewTwice.fileName, 2.0f);
            loopsProcessor.applyVariation (0, (int) tvl::VaryMode::Combine);
            loopsProcessor.applyVariation (0, (int) tvl::VaryMode::Fill);
            selectTrack (2);
            snapshotStep = 2;
            return;

        case 2:
        {
            const auto x = getX();
            const auto y = getY();
            setBounds (x, y, 1000, 640);
            saveSnapshot (snapshots::narrowView.fileName, 1.0f);
            setBounds (x, y, 1680, 1050);
            saveSnapshot (snapshots::wideView.fileName, 1.0f);
            setBounds (x, y, 1280, 800);
            selectTrack (0);
            snapshotStep = 3;
            return;
        }

        case 3:
            saveSnapshot (snapshots::variation.fileName, 1.0f);
            showAbout();
            saveSnapshot (snapshots::about.fileName, 1.0f);
            aboutOverlay.reset();
            snapshotStep = snapshotStepsDone;
            loopsProcessor.endSnapshotMode();
            return;

        default:
            return;
    }
}

bool statusHasExpired (juce::uint32 now, juce::uint32 until)
{
    return until != 0 && (juce::int32) (now - until) > 0;
}

void TarvonixLoopsEditor::timerCallback()
{
    runTimer (juce::Time::getMillisecondCounter());
}

void TarvonixLoopsEditor::runTimer (juce::uint32 now)
{
    if (statusHasExpired (now, statusUntil))
    {
        statusUntil = 0;
        statusText.clear();
        repaint (hintArea);
    }

    const bool seriesRunning = snapshotDir != juce::File() && snapshotStep < snapshotStepsDone;

    if (seriesRunning)
        takeSnapshotStep (now);

    // Nothing waits for the clock: the window wakes no one until a status is shown again.
    if (statusUntil == 0 && ! seriesRunning)
        stopTimer();
}

void TarvonixLoopsEditor::saveSnapshot (const juce::String& fileName, float imageScale)
{
    const auto image = createComponentSnapshot (getLocalBounds(), true, imageScale);
    const auto file = snapshotDir.getChildFile (fileName);

    // Written under another name and renamed into place, so a reader never
    // finds half a picture under the real name.
    const auto partial = file.getSiblingFile (fileName + ".part");
    partial.deleteFile();
    bool written = false;
    {
        juce::FileOutputStream out (partial, 16384);

        if (out.openedOk())
            written = juce::PNGImageFormat().writeImageToStream (image, out);

        out.flush();
        written = written && out.getStatus().wasOk();
    }

    if (! (written && partial.moveFileTo (file)))
        partial.deleteFile();
}
