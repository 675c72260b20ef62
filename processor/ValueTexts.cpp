/*
 * Turns parameter values into short display text, showing direction by a sign or a letter prefix.
 */
#include "processor/ValueTexts.h"

juce::String decibelText (float value, int)
{
    if (value <= -59.9f)
        return "-inf";

    return (value > 0.0f ? "+" : "") + juce::String (value, 1) + " dB";
}

juce::String panText (float value, int)
{
    // Rounding comes before the centre test, so 0.004 reads "C" and -0.25 reads "L25".
    const int n = juce::roundToInt (value * 100.0f);

    if (n == 0)
        return "C";

    return n < 0 ? "L" + juce::String (-n) : "R" + juce::String (n);
}

juce::String semitoneText (float value, int)
{
    return (value > 0.0f ? "+" : "") + juce::String (value, 1) + " st";
}

juce::String filterText (float value, int)
{
    // Negative values read as LP and positive as HP: -0.3 gives "LP 30".
    const int n = juce::roundToInt (value * 100.0f);

    if (n == 0)
        return "Aberto";

    return n < 0 ? "LP " + juce::String (-n) : "HP " + juce::String (n);
}

juce::String percentText (float value, int)
{
    return juce::String (juce::roundToInt (value * 100.0f)) + " %";
}

juce::String bpmText (float value, int)
{
    return juce::String (value, 1) + " BPM";
}
