/*
 * Checks the tempo read from a file name: a whole number from 50 to 250 beside the word bpm, or 0
 * when there is none.
 */
#include "library/FileNameTempo.h"
#include "LibraryTestSupport.h"

#include <gtest/gtest.h>

TEST (FileNameTempo, NumberNextToTheWordBpmWithinFiftyToTwoHundredFifty)
{
    // Spaces, hyphens and underscores may separate number and word; a letter may not. In
    // 300bpm_100 the 300 is out of range, so the 100 counts.
    const std::pair<const char*, double> cases[] = {
        { "funk_drums_A_105bpm", 105 },
        { "Loop 90 BPM", 90 },
        { "bpm-128 groove", 128 },
        { "beat_300bpm", 0 },
        { "120.5bpm", 0 },
        { "House_124BPM_Am", 124 },
        { "loop_bpm", 0 },
        { "49bpm", 0 },
        { "50bpm", 50 },
        { "250bpm", 250 },
        { "251bpm", 0 },
        { "bpm", 0 },
        { "", 0 },
        { "120", 0 },
        { "120 - _bpm", 120 },
        { "BpM_ 99", 99 },
        { "300bpm 100bpm", 100 },
        { "300bpm_100", 100 },
        { "0120bpm", 120 },
        { "99999999999999999999bpm", 0 },
        { "Ação 95bpm", 95 },
        { "120 x bpm", 0 },
        { "bp m 120", 0 },
        { "120bpmbpm", 120 },
    };

    for (const auto& [name, bpm] : cases)
        EXPECT_EQ (tvl::bpmFromFileName (utf8 (name)), bpm) << name;
}
