/*
 * Checks the parameters as a host meets them: ids and their positions in the list, the texts shown
 * for values, and the delay time picked by a normalised value. The raw cache is compared with the
 * value tree state by index, so a change in parameter order shows up here.
 */
#include "processor/TarvonixLoopsProcessor.h"
#include "processor/ValueTexts.h"
#include "tests/support/ProcessorTestAccess.h"

#include <gtest/gtest.h>

TEST (Parameters, IdsAndOrder)
{
    // Track indices count from 0 and ids from 1, so index 7 gives t8.
    EXPECT_EQ (TarvonixLoopsProcessor::trackParamID (7, "solo"), "t8_solo");
    EXPECT_EQ (TarvonixLoopsProcessor::trackParamID (0, "vol"), "t1_vol");

    TarvonixLoopsProcessor p;
    const auto& params = p.getParameters();
    // Eight tracks of ten parameters fill 0 to 79, and nine global ones follow at 80 to 88. Index
    // 22 is 2 * 10 + 2, hence a parameter of T3.
    ASSERT_EQ (params.size(), 89);

    const auto idAt = [&] (int i) { return dynamic_cast<juce::AudioProcessorParameterWithID*> (params[i])->paramID; };
    EXPECT_EQ (idAt (0), "t1_vol");
    EXPECT_EQ (idAt (79), "t8_solo");
    EXPECT_EQ (idAt (80), "swing");
    EXPECT_EQ (idAt (88), "limiter");
    EXPECT_EQ (params[22]->getName (100), "T3 Pitch");
    EXPECT_EQ (params[81]->getName (100), "Tempo (standalone)");

    // The raw cache follows the same order.
    for (int i = 0; i < 89; ++i)
        EXPECT_EQ (ProcessorTestAccess::rawParam (p, i), p.getValueTreeState().getRawParameterValue (idAt (i))) << i;
}

TEST (Parameters, ValueTexts)
{
    struct Case
    {
        juce::String (*fn) (float, int);
        float value;
        const char* text;
    };
    // The cases sit at the edges: -59.9 still reads as -inf while -59.8 is a number, and -0.04
    // keeps its minus sign after rounding.
    const Case cases[] = {
        { decibelText, -60.0f, "-inf" },  { decibelText, -59.9f, "-inf" },   { decibelText, -59.8f, "-59.8 dB" },
        { decibelText, 0.0f, "0.0 dB" },  { decibelText, 3.04f, "+3.0 dB" }, { decibelText, -0.04f, "-0.0 dB" },
        { decibelText, 6.0f, "+6.0 dB" }, { panText, -0.004f, "C" },         { panText, 0.5f, "R50" },
        { panText, -1.0f, "L100" },       { semitoneText, 7.0f, "+7.0 st" }, { semitoneText, -12.0f, "-12.0 st" },
        { semitoneText, 0.0f, "0.0 st" }, { filterText, 0.0f, "Aberto" },    { filterText, -0.4f, "LP 40" },
        { filterText, 1.0f, "HP 100" },   { percentText, 0.35f, "35 %" },    { percentText, 0.15f, "15 %" },
        { bpmText, 128.0f, "128.0 BPM" }, { bpmText, 100.0f, "100.0 BPM" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.fn (c.value, 100), juce::String (c.text)) << c.value;
}

TEST (Parameters, DelayTimeChoiceFromTheHostsNormalisedValue)
{
    TarvonixLoopsProcessor p;
    auto* dly = p.getValueTreeState().getParameter ("dlyTime");
    ASSERT_NE (dly, nullptr);
    EXPECT_EQ (dly->getCurrentValueAsText(), "1/8 .");
    // The top of the normalised range picks the last choice, index 7.
    dly->setValueNotifyingHost (1.0f);
    EXPECT_EQ (dly->getCurrentValueAsText(), "1/4 T");
    EXPECT_EQ (p.readGlobalParams().delayTimeIndex, 7);
}
