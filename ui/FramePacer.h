#pragma once

/** Spaces the window's animation at about 60 frames a second whatever rate the display
    callback runs at: faster displays (and JUCE's 100 Hz fallback where the display names
    no rate) would redraw moves nobody sees. Message thread only; pure arithmetic on
    the times it is given. */
class FramePacer
{
public:
    static constexpr double periodMs = 1000.0 / 60.0;

    /** Whether the callback at nowMs (a millisecond clock) should animate. A callback up to
        a quarter of a period early still counts, so a 60 Hz display with jittering
        callbacks animates on every one; after a pause (a hidden window) it starts afresh. */
    bool isDue (double nowMs);

private:
    double nextMs = 0.0;
    bool started = false;
};
