#include "editor/TarvonixLoopsEditor.h"

TarvonixLoopsEditor::TarvonixLoopsEditor (TarvonixLoopsProcessor& processorToEdit)
    : juce::AudioProcessorEditor (processorToEdit)
    , loopsProcessor (processorToEdit)
    , vblank (this, [this] { onDisplayFrame(); })
{
    setLookAndFeel (&lookAndFeel);
    setWantsKeyboardFocus (true);
    // The background covers every pixel, so nothing behind the editor is painted.
    setOpaque (true);

    buildControls();

    addMouseListener (this, true);
    loopsProcessor.addChangeListener (this);

    setResizable (true, true);
    setResizeLimits (1000, 640, 2560, 1600);
    setSize (1280, 800);

    changeListenerCallback (nullptr);

    // Another instance may have stored the acceptance since this processor read it.
    if (! loopsProcessor.areTermsAccepted() && ! loopsProcessor.followTermsRecord())
        showTerms (false);

    const auto snapshotPath = juce::SystemStats::getEnvironmentVariable ("TARVONIX_SNAPSHOT_DIR", {});

    if (snapshotPath.isNotEmpty() && juce::File::isAbsolutePath (snapshotPath))
    {
        snapshotDir = juce::File (snapshotPath);
        snapshotDir.createDirectory();
        snapshotStart = juce::Time::getMillisecondCounter();
        startTimer (timerIntervalMs);
    }
}

TarvonixLoopsEditor::~TarvonixLoopsEditor()
{
    // The sources of callbacks are cut off before anything is destroyed. The processor can outlive
    // its editor, and a listener left registered would leave it with a dangling pointer.
    stopTimer();
    loopsProcessor.removeChangeListener (this);
    removeMouseListener (this);
    // No child may refer to the look-and-feel member once the members go.
    setLookAndFeel (nullptr);
}
