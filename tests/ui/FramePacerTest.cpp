#include "ui/FramePacer.h"

#include <gtest/gtest.h>

namespace
{
// Frames animated in one second of callbacks at the given rate, each a little late
// by a repeating jitter, as a timer thread delivers them.
int framesInASecond (double callbackHz, double jitterMs)
{
    FramePacer pacer;
    int frames = 0;
    const int callbacks = (int) callbackHz;

    for (int i = 0; i < callbacks; ++i)
        frames += pacer.isDue (5000.0 + i * 1000.0 / callbackHz + (i % 3) * jitterMs) ? 1 : 0;

    return frames;
}
} // namespace

TEST (FramePacer, AnimatesAboutSixtyFramesASecondWhateverTheCallbackRate)
{
    struct Case
    {
        double hz, jitterMs;
        int least, most;
    };
    const Case cases[] = {
        { 30.0, 0.0, 30, 30 },  // slower displays animate on every callback
        { 60.0, 0.0, 60, 60 },  //
        { 60.0, 1.0, 60, 60 },  // a callback a millisecond late or early is still a frame
        { 75.0, 0.0, 59, 61 },  //
        { 100.0, 0.0, 59, 61 }, // JUCE's fallback where the display names no rate
        { 120.0, 0.5, 59, 61 }, //
        { 144.0, 0.0, 59, 61 }, //
    };

    for (const auto& c : cases)
    {
        const int frames = framesInASecond (c.hz, c.jitterMs);
        EXPECT_GE (frames, c.least) << c.hz << " Hz";
        EXPECT_LE (frames, c.most) << c.hz << " Hz";
    }
}

TEST (FramePacer, StartsAfreshAfterAPauseOrAClockThatWentBack)
{
    FramePacer pacer;
    EXPECT_TRUE (pacer.isDue (1000.0));
    EXPECT_FALSE (pacer.isDue (1005.0));

    // A hidden window's pause: the first callback after it animates, and the one 10 ms
    // later does not, as no backlog of frames is owed.
    EXPECT_TRUE (pacer.isDue (4000.0));
    EXPECT_FALSE (pacer.isDue (4010.0));
    EXPECT_TRUE (pacer.isDue (4017.0));

    EXPECT_TRUE (pacer.isDue (100.0));
    EXPECT_FALSE (pacer.isDue (105.0));
}
