#pragma once

#include "engine/Variation.h"

#include <juce_graphics/juce_graphics.h>

#include <array>

/** One button per variation kind, then "Original". */
constexpr int numVariationButtons = tvl::numVaryModes + 1;

// Every rectangle of the main window at one size, computed from the size alone so
// that tests can check the geometry as a table without building a window.
struct EditorLayout
{
    float scale = 1.0f;

    // Regions the painting uses.
    juce::Rectangle<int> headerArea, centreArea, centrePanel, stripPanel, masterPanel, hintArea;

    // Header.
    juce::Rectangle<int> playButton, bpmDisplay, swingKnob;
    std::array<juce::Rectangle<int>, 8> sceneButtons;
    juce::Rectangle<int> songButton, undoButton, redoButton, kitBox, masterMeter, menuButton;

    // Library and centre column.
    juce::Rectangle<int> libraryBrowser;
    std::array<juce::Rectangle<int>, 8> trackLanes;
    std::array<juce::Rectangle<int>, 2> modeButtons, stretchButtons, stepCountButtons;
    juce::Rectangle<int> waveformView;
    std::array<juce::Rectangle<int>, 4> slicingButtons;
    juce::Rectangle<int> sensitivitySlider, loopTempoButton;
    std::array<juce::Rectangle<int>, 8> patternButtons;
    juce::Rectangle<int> chainView, stepGrid;
    std::array<juce::Rectangle<int>, numVariationButtons> variationButtons;

    // Right column.
    std::array<juce::Rectangle<int>, 8> trackKnobs;
    juce::Rectangle<int> synthBox, exportTrackButton, exportMixButton, dragOutHandle;
    std::array<juce::Rectangle<int>, 4> masterKnobs;
    juce::Rectangle<int> delayTimeBox, limiterButton;
};

/** The interface scale for a window size: the smaller of height / 800 and
    width / 1280, kept within 0.78 .. 2.0. */
float editorScaleFor (int width, int height);

/** The whole layout of a window of this size. Pure; any thread. */
EditorLayout computeEditorLayout (int width, int height);
