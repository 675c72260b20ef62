/*
 * Resizes the editor and checks that the track lanes and the waveform view follow
 * computeEditorLayout and carry its scale, then pins their places at the default size to fixed
 * numbers.
 */
#include "editor/TarvonixLoopsEditor.h"
#include "plugin/TestHome.h"
#include "support/EditorTestAccess.h"

#include <gtest/gtest.h>

TEST (EditorTrackViews, LanesAndWaveformSitAtTheLayoutWithTheScale)
{
    TestHome home (true);
    TarvonixLoopsProcessor processor;
    auto editor = std::make_unique<TarvonixLoopsEditor> (processor);

    ASSERT_EQ (EditorTestAccess::trackLanes (*editor).size(), tvl::numTracks);

    // The last size is 0.78125 of the default width but 0.8 of its height, which covers a window
    // whose two ratios differ.
    for (const auto size :
         { juce::Point<int> (1280, 800), juce::Point<int> (2560, 1600), juce::Point<int> (1000, 640) })
    {
        SCOPED_TRACE (size.toString());
        editor->setSize (size.x, size.y);
        const auto layout = computeEditorLayout (size.x, size.y);

        for (int i = 0; i < tvl::numTracks; ++i)
        {
            const auto* lane = EditorTestAccess::trackLanes (*editor)[i];
            EXPECT_EQ (lane->track, i);
            EXPECT_EQ (lane->getParentComponent(), editor.get());
            EXPECT_EQ (lane->getBounds(), layout.trackLanes[(size_t) i]);
            EXPECT_FLOAT_EQ (lane->scale, layout.scale);
            EXPECT_TRUE (lane->onSelect && lane->onImport && lane->onExport);
        }

        EXPECT_EQ (EditorTestAccess::waveformView (*editor).getParentComponent(), editor.get());
        EXPECT_EQ (EditorTestAccess::waveformView (*editor).getBounds(), layout.waveformView);
        EXPECT_FLOAT_EQ (EditorTestAccess::waveformView (*editor).scale, layout.scale);
    }

    // At the default size the lanes and the waveform take the places of the window's table.
    editor->setSize (1280, 800);
    // These literals catch a change inside computeEditorLayout itself, which the loop above would
    // miss as it compares against the same function. Lanes are 40 high and 40 apart, so lane 7
    // starts at 70 + 7 * 40 = 350.
    EXPECT_EQ (EditorTestAccess::trackLanes (*editor)[0]->getBounds(), juce::Rectangle<int> (270, 70, 714, 40));
    EXPECT_EQ (EditorTestAccess::trackLanes (*editor)[7]->getBounds(), juce::Rectangle<int> (270, 350, 714, 40));
    EXPECT_EQ (EditorTestAccess::waveformView (*editor).getBounds(), juce::Rectangle<int> (284, 444, 686, 99));
}
