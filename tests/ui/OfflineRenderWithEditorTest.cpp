// A host bounces offline on its own thread while the window is open and the user
// goes on working: the render thread waits for the loads but leaves the applying,
// the retired loops, the undo history and the preview to the message thread. Under
// ThreadSanitizer any shared state touched from both sides is reported.
#include "editor/TarvonixLoopsEditor.h"
#include "MessagePump.h"
#include "plugin/TestHome.h"
#include "support/EditorTestAccess.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST (OfflineRenderWithEditor, BounceWhileTheUserPreviewsEditsAndTheWindowRepaints)
{
    TestHome home (true);
    TarvonixLoopsProcessor processor;
    processor.prepareToPlay (48000.0, 512);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! processor.isAnyTrackLoading(); }, 30000));
    processor.getValueTreeState().getParameter ("play")->setValueNotifyingHost (1.0f);

    auto editor = std::make_unique<TarvonixLoopsEditor> (processor);
    EditorTestAccess::termsOverlay (*editor).reset();
    editor->setSize (1280, 800);

    // The song again, so every track reloads while the bounce starts.
    juce::MemoryBlock song;
    processor.getStateInformation (song);
    processor.setStateInformation (song.getData(), (int) song.getSize());
    ASSERT_TRUE (processor.isAnyTrackLoading());

    processor.setNonRealtime (true);
    std::atomic<bool> done { false };
    std::atomic<int> soundingBlocks { 0 };

    std::thread render (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, 512);
            juce::MidiBuffer midi;

            for (int block = 0; block < 300; ++block)
            {
                processor.processBlock (buffer, midi);
                soundingBlocks += buffer.getMagnitude (0, 512) > 1.0e-4f ? 1 : 0;
            }

            done.store (true);
        });

    tvl::Pattern pattern;
    pattern.steps[0].on = true;
    pattern.steps[8].on = true;

    for (int round = 0; ! done.load(); ++round)
    {
        const int track = round % 4;
        processor.togglePreviewLibraryLoop (round % 2 == 0 ? "pop_perc" : "pop_bass");
        processor.applyPatternWithUndo (track, 0, pattern, "Padrão");
        processor.getUndoManager().undo();
        processor.selectTrack (track);
        editor->createComponentSnapshot (editor->getLocalBounds());
        pumpMessages (3);
    }

    render.join();
    processor.stopPreview();
    pumpMessages (20);
    editor.reset();

    EXPECT_GT (soundingBlocks.load(), 250);
}
