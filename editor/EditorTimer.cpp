#include "editor/EditorTimer.h"

#include "editor/TarvonixLoopsEditor.h"

#include "engine/Variation.h"

namespace
{
constexpr juce::uint32 snapshotSettleMs = 1500;   // let the window and kit 0 settle
constexpr juce::uint32 snapshotLoadWaitMs = 9000; // a slow load delays the series at most this long

// One step of the screenshot series per tick; the steps leave the window as
// they found it: 1280 x 800, track 1 selected.
void takeSnapshotStep (TarvonixLoopsEditor& editor, juce::uint32 now)
{
    auto& processor = editor.loopsProcessor;

    switch (editor.snapshotStep)
    {
        case 0:
        {
            const auto elapsed = now - editor.snapshotStart;

            if (elapsed <= snapshotSettleMs || (processor.isAnyTrackLoading() && elapsed <= snapshotLoadWaitMs))
                return;

            // The overlay goes without an answer: nothing is accepted, the output stays silent.
            if (editor.termsOverlay != nullptr)
            {
                editor.saveSnapshot ("01-termos.png", 1.0f);
                editor.termsOverlay.reset();
            }

            editor.selectTrack (0);
            editor.snapshotStep = 1;
            return;
        }

        case 1:
            editor.saveSnapshot ("02-principal-1280x800.png", 1.0f);
            editor.saveSnapshot ("03-principal-1280x800@2x.png", 2.0f);
            processor.applyVariation (0, (int) tvl::VaryMode::Combine);
            processor.applyVariation (0, (int) tvl::VaryMode::Fill);
            editor.selectTrack (2);
            editor.snapshotStep = 2;
            return;

        case 2:
        {
            const auto x = editor.getX();
            const auto y = editor.getY();
            editor.setBounds (x, y, 1000, 640);
            editor.saveSnapshot ("04-principal-1000x640.png", 1.0f);
            editor.setBounds (x, y, 1680, 1050);
            editor.saveSnapshot ("05-principal-1680x1050.png", 1.0f);
            editor.setBounds (x, y, 1280, 800);
            editor.selectTrack (0);
            editor.snapshotStep = 3;
            return;
        }

        case 3:
            editor.saveSnapshot ("06-variacao-faixa1.png", 1.0f);
            editor.showAbout();
            editor.saveSnapshot ("07-sobre.png", 1.0f);
            editor.aboutOverlay.reset();
            editor.snapshotStep = 4;
            processor.snapshotMode = false;
            return;

        default:
            return;
    }
}
} // namespace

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

    // Playback and loads change the history without a change message to the editor.
    if (playButton.active || loopsProcessor.isAnyTrackLoading())
    {
        undoButton.setEnabled (loopsProcessor.undoManager.canUndo());
        redoButton.setEnabled (loopsProcessor.undoManager.canRedo());
    }

    if (snapshotDir != juce::File())
        takeSnapshotStep (*this, now);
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
