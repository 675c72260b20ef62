/*
 * Checks computeEditorLayout in two ways. replica() works out the same rectangles again with its
 * own small rectangle type, flatten() lists the real ones under the same names in the same order,
 * and the first test compares the two lists entry by entry at six window sizes. The other tests
 * use literal figures, which would also catch a mistake shared by both calculations, and heights
 * too small for all the rows. The helper s(n) scales a design length and rounds it to whole
 * pixels.
 */
#include "editor/EditorLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// An independent model of the framework's integer rectangle operations.
struct R
{
    int x = 0, y = 0, w = 0, h = 0;

    int right() const { return x + w; }
    int bottom() const { return y + h; }

    // The take functions cut a strip off one side, shrink this rectangle and return the strip. A
    // request larger than what is left gets only the remainder, so later rows reach zero size
    // instead of going negative.
    R takeTop (int a)
    {
        R r { x, y, w, std::min (a, h) };
        y += r.h;
        h -= r.h;
        return r;
    }
    R takeBottom (int a)
    {
        a = std::min (a, h);
        // The strip's position is worked out from the old height, so it must be built before h is
        // reduced. takeRight has the same order for the same reason.
        R r { x, y + h - a, w, a };
        h -= a;
        return r;
    }
    R takeLeft (int a)
    {
        R r { x, y, std::min (a, w), h };
        x += r.w;
        w -= r.w;
        return r;
    }
    R takeRight (int a)
    {
        a = std::min (a, w);
        R r { x + w - a, y, a, h };
        w -= a;
        return r;
    }
    // Takes the margin off both sides, so a width of 20 with dx 12 ends at 0, not -4. The origin
    // moves by the full margin even then.
    R shrunk (int dx, int dy) const { return { x + dx, y + dy, std::max (0, w - 2 * dx), std::max (0, h - 2 * dy) }; }
    // Odd leftovers lose their half pixel: 31 centred in 33 starts 1 in, 52 centred in 55 also 1.
    // A size larger than the rectangle is kept and sticks out, as nothing is clamped here.
    R centred (int nw, int nh) const { return { x + (w - nw) / 2, y + (h - nh) / 2, nw, nh }; }
};

// Compares across the two types, so the model need not be converted to the framework's rectangle
// first.
bool operator== (const R& a, const juce::Rectangle<int>& b)
{
    return a.x == b.getX() && a.y == b.getY() && a.w == b.getWidth() && a.h == b.getHeight();
}

// Lets a failed comparison print the expected rectangle.
std::ostream& operator<< (std::ostream& os, const R& r)
{
    return os << "(" << r.x << "," << r.y << "," << r.w << "," << r.h << ")";
}

// Half-to-even, as the framework's rounding does on ties.
int roundEven (double v)
{
    // At scale 1.3125, s(40) is 52.5 and becomes 52, and s(8) is 10.5 and becomes 10. Rounding
    // halves up would make the lanes and the play button one pixel larger than the layout's.
    return (int) std::nearbyint (v);
}

// The rectangles are kept as a named list in the order they are cut, which flatten() has to
// follow.
struct Expected
{
    float scale;
    std::vector<std::pair<const char*, R>> rects;
};

// Cuts the window into regions by taking strips off what is left, so the order of the calls
// decides the result: moving one take shifts everything after it. Spacers are taken and thrown
// away, and the rest are recorded with put.
Expected replica (int width, int height)
{
    // The tighter of height and width decides, held between 0.78 and 2. 1280 by 600 gives 0.75 and
    // is raised to 0.78; 2560 by 800 gives 1 because of its height.
    const float scale = std::min (std::max (std::min ((float) height / 800.0f, (float) width / 1280.0f), 0.78f), 2.0f);
    const auto s = [scale] (float n) { return roundEven ((double) (n * scale)); };
    Expected e { scale, {} };
    const auto put = [&e] (const char* name, R r) { e.rects.emplace_back (name, r); };

    R area { 0, 0, width, height };
    R header = area.takeTop (s (60));
    R hint = area.takeBottom (s (26));
    R body = area.shrunk (s (10), s (10));
    put ("header", header);
    put ("hint", hint);

    R r = header.shrunk (s (12), s (10));
    r.takeLeft (s (200));
    put ("play", r.takeLeft (s (42)).centred (s (40), s (40)));
    r.takeLeft (s (10));
    put ("bpm", r.takeLeft (s (118)).shrunk (0, s (1)));
    r.takeLeft (s (8));
    R swing = r.takeLeft (s (96)).centred (s (96), s (38));
    put ("swing", swing);
    r.takeLeft (s (12));
    const int gapStart = r.x;
    // From here the header is filled from the right edge inwards, so spare width gathers between
    // the swing knob and the scene buttons.
    put ("menu", r.takeRight (s (36)).centred (s (36), s (34)));
    r.takeRight (s (8));
    put ("meter", r.takeRight (s (110)).centred (s (110), s (14)));
    r.takeRight (s (12));
    put ("kit", r.takeRight (s (150)).centred (s (150), s (32)));
    r.takeRight (s (8));
    put ("redo", r.takeRight (s (34)).centred (s (34), s (32)));
    r.takeRight (s (4));
    put ("undo", r.takeRight (s (34)).centred (s (34), s (32)));
    r.takeRight (s (12));
    put ("song", r.takeRight (s (58)).centred (s (58), s (30)));
    r.takeRight (s (8));
    const int gap = s (3);
    // The scene buttons share what is left, up to s(32). At 1280 wide, 296 pixels remain: (296 -
    // 21) / 8 is 34, so the cell is 32 and the strip takes 277.
    const int cell = std::min ((r.w - 7 * gap) / 8, s (32));
    R strip = r.takeRight (8 * cell + 7 * gap);
    // The leftover between the swing knob's spacing and the scene strip: 296 - 277 = 19 at the
    // default size.
    put ("headerGap", R { gapStart, r.y, strip.x - gapStart, r.h });
    for (int i = 0; i < 8; ++i)
    {
        put ("scene", strip.takeLeft (cell).centred (cell, s (30)));
        strip.takeLeft (gap);
    }

    put ("library", body.takeLeft (s (250)));
    body.takeLeft (s (10));
    R column = body.takeRight (s (276));
    body.takeRight (s (10));
    R centre = body;
    // The lanes share what remains after s(300) is kept for the panel below, within s(28) and
    // s(40). At the default size (694 - 300) / 8 is 49, so 40 is used.
    const int laneHeight = std::min (std::max ((centre.h - s (300)) / 8, s (28)), s (40));
    R lanes = centre.takeTop (8 * laneHeight);
    for (int i = 0; i < 8; ++i)
        put ("lane", lanes.takeTop (laneHeight));
    centre.takeTop (s (8));
    put ("centrePanel", centre);

    R inner = centre.shrunk (s (14), s (8));
    R top = inner.takeTop (s (34)).shrunk (0, s (3));
    // Taken from the right, so the rightmost button of each pair is recorded first.
    put ("varispeed", top.takeRight (s (82)));
    put ("stretch", top.takeRight (s (82)));
    top.takeRight (s (10));
    put ("loop", top.takeRight (s (66)));
    put ("passos", top.takeRight (s (66)));
    inner.takeTop (s (4));
    // The grid takes 31 percent of the remaining height within s(52) and s(112). At the default
    // size 312 * 0.31 is 96.72, which gives 97.
    int grid = roundEven (inner.h * 0.31);
    grid = grid < s (52) ? s (52) : std::min (grid, s (112));
    // The rows are stacked from the bottom up and the waveform gets the rest: 312 less rows and
    // spacers leaves 99 at the default size. That makes it the first to shrink in a short window.
    R variations = inner.takeBottom (s (34));
    inner.takeBottom (s (8));
    put ("grid", inner.takeBottom (grid));
    inner.takeBottom (s (6));
    R patterns = inner.takeBottom (s (28));
    inner.takeBottom (s (6));
    R slicing = inner.takeBottom (s (28));
    inner.takeBottom (s (6));
    put ("waveform", inner);

    put ("loopTempo", slicing.takeRight (s (160)));
    slicing.takeLeft (s (52));
    for (int i = 0; i < 4; ++i)
    {
        put ("slicing", slicing.takeLeft (s (52)));
        slicing.takeLeft (s (3));
    }
    slicing.takeLeft (s (8));
    put ("sensitivity", slicing.takeLeft (s (110)).shrunk (0, s (4)));

    patterns.takeLeft (s (58));
    for (int i = 0; i < 8; ++i)
    {
        put ("pattern", patterns.takeLeft (s (28)));
        patterns.takeLeft (s (3));
    }
    patterns.takeLeft (s (10));
    for (int i = 0; i < 2; ++i)
    {
        put ("stepCount", patterns.takeLeft (s (36)));
        patterns.takeLeft (s (3));
    }
    patterns.takeLeft (s (12));
    put ("chain", patterns);

    const int vgap = s (4);
    const float avail = (float) (variations.w - 9 * vgap);
    // The first button gets 16 percent of the width without gaps and the other nine share the
    // rest. At the default size 650 gives 104 and 60.67, rounded to 61. The nine roundings add up
    // to 3 pixels too many, so the last button is cut to the remaining 58.
    const float first = avail * 0.16f;
    const float other = (avail - first) / 9.0f;
    for (int i = 0; i < 10; ++i)
    {
        put ("variation", variations.takeLeft (roundEven (i == 0 ? first : other)));
        variations.takeLeft (vgap);
    }

    R master = column.takeBottom (s (196));
    column.takeBottom (s (10));
    put ("stripPanel", column);
    put ("masterPanel", master);

    R st = column.shrunk (s (12), s (8));
    // Whole pixels only, so a remainder stays free at the right. At 1000 by 640 the width is 198
    // and each column 49, leaving 2.
    const int k = st.w / 4;
    st.takeTop (s (28));
    for (int i = 0; i < 8; ++i)
        put ("trackKnob", R { st.x + (i % 4) * k, st.y + (i / 4) * s (82), k, s (82) });
    // Two rounded rows, not one rounded double row. At scale 1.3125 that is 2 * 108 = 216, whereas
    // s(164) would be 215.
    st.takeTop (2 * s (82) + s (8));
    put ("dragOut", st.takeBottom (s (40)));
    st.takeBottom (s (8));
    R exportRow = st.takeBottom (s (32));
    // Half the width less half the gap, and the second button takes what is left. At the default
    // size 126 - 3 = 123, a gap of 6, then 123 again.
    put ("exportTrack", exportRow.takeLeft (st.w / 2 - s (3)));
    exportRow.takeLeft (s (6));
    put ("exportMix", exportRow);
    st.takeTop (s (16));
    put ("synth", st.takeTop (s (30)));

    R mi = master.shrunk (s (12), s (8));
    const int mk = mi.w / 4;
    mi.takeTop (s (28));
    for (int i = 0; i < 4; ++i)
        put ("masterKnob", R { mi.x + i * mk, mi.y, mk, s (82) });
    mi.takeTop (s (82) + s (8));
    R row = mi.takeTop (s (30));
    put ("delayTime", row.takeLeft (mi.w / 2 - s (4)));
    row.takeLeft (s (8));
    put ("limiter", row);
    return e;
}

// Lists the real layout under the names replica() uses, in the same order. A rectangle added to
// one must be added to the other at the same place, or the comparison stops at the first name that
// differs.
std::vector<std::pair<const char*, juce::Rectangle<int>>> flatten (const EditorLayout& l)
{
    std::vector<std::pair<const char*, juce::Rectangle<int>>> v;
    const auto put = [&v] (const char* name, juce::Rectangle<int> r) { v.emplace_back (name, r); };
    put ("header", l.headerArea);
    put ("hint", l.hintArea);
    put ("play", l.playButton);
    put ("bpm", l.bpmDisplay);
    put ("swing", l.swingKnob);
    put ("menu", l.menuButton);
    put ("meter", l.masterMeter);
    put ("kit", l.kitBox);
    put ("redo", l.redoButton);
    put ("undo", l.undoButton);
    put ("song", l.songButton);
    put ("headerGap", { l.swingKnob.getRight() + juce::roundToInt (12.0f * l.scale), l.playButton.getY(), 0, 0 });
    for (auto& r : l.sceneButtons)
        put ("scene", r);
    put ("library", l.libraryBrowser);
    for (auto& r : l.trackLanes)
        put ("lane", r);
    put ("centrePanel", l.centrePanel);
    // Second button before the first, because replica() cuts these pairs from the right.
    put ("varispeed", l.stretchButtons[1]);
    put ("stretch", l.stretchButtons[0]);
    put ("loop", l.modeButtons[1]);
    put ("passos", l.modeButtons[0]);
    put ("grid", l.stepGrid);
    put ("waveform", l.waveformView);
    put ("loopTempo", l.loopTempoButton);
    for (auto& r : l.slicingButtons)
        put ("slicing", r);
    put ("sensitivity", l.sensitivitySlider);
    for (auto& r : l.patternButtons)
        put ("pattern", r);
    for (auto& r : l.stepCountButtons)
        put ("stepCount", r);
    put ("chain", l.chainView);
    for (auto& r : l.variationButtons)
        put ("variation", r);
    put ("stripPanel", l.stripPanel);
    put ("masterPanel", l.masterPanel);
    for (auto& r : l.trackKnobs)
        put ("trackKnob", r);
    put ("dragOut", l.dragOutHandle);
    put ("exportTrack", l.exportTrackButton);
    put ("exportMix", l.exportMixButton);
    put ("synth", l.synthBox);
    for (auto& r : l.masterKnobs)
        put ("masterKnob", r);
    put ("delayTime", l.delayTimeBox);
    put ("limiter", l.limiterButton);
    return v;
}
} // namespace

TEST (EditorLayout, EveryRectangleMatchesTheRulesAtEachWindowSize)
{
    const struct
    {
        int w, h;
        float scale;
        // Expected width of the free header space, or -1 where it is not checked.
        int headerGap;
    } sizes[] = {
        { 1280, 800, 1.0f, 19 },  { 1000, 640, 0.78125f, -1 }, { 2560, 1600, 2.0f, -1 },
        { 1280, 600, 0.78f, -1 }, { 2560, 800, 1.0f, 1299 },   { 1680, 1050, 1.3125f, -1 },
    };

    for (const auto& size : sizes)
    {
        SCOPED_TRACE (juce::String (size.w) + "x" + juce::String (size.h));
        const auto layout = computeEditorLayout (size.w, size.h);
        const auto expected = replica (size.w, size.h);
        EXPECT_FLOAT_EQ (layout.scale, size.scale);
        EXPECT_FLOAT_EQ (expected.scale, size.scale);

        const auto actual = flatten (layout);
        // Fatal, because the loop below indexes both lists with one counter.
        ASSERT_EQ (actual.size(), expected.rects.size());

        for (size_t i = 0; i < actual.size(); ++i)
        {
            // Also fatal: once the names are out of step, each later comparison would pair
            // unrelated rectangles.
            ASSERT_STREQ (actual[i].first, expected.rects[i].first);

            if (juce::String (actual[i].first) == "headerGap")
            {
                // Only its start is comparable; its width is what the test cares about.
                EXPECT_EQ (actual[i].second.getX(), expected.rects[i].second.x);
                if (size.headerGap >= 0)
                {
                    // 2560 by 800 keeps scale 1, so the 1280 extra pixels all land in this gap: 19
                    // + 1280 = 1299.
                    EXPECT_EQ (expected.rects[i].second.w, size.headerGap);
                }
                continue;
            }

            EXPECT_TRUE (expected.rects[i].second == actual[i].second)
                << actual[i].first << " #" << i << ": " << actual[i].second.toString() << " vs "
                << expected.rects[i].second;
        }
    }
}

TEST (EditorLayout, DefaultSizeGivesTheDesignedBounds)
{
    const auto l = computeEditorLayout (1280, 800);
    using Rect = juce::Rectangle<int>;

    // At scale 1, s(n) is simply n, so these figures can be added up by hand: the centre panel
    // starts at 70 + 8 * 40 + 8 = 398.
    const std::pair<Rect, Rect> cases[] = {
        { l.headerArea, { 0, 0, 1280, 60 } },
        { l.hintArea, { 0, 774, 1280, 26 } },
        { l.playButton, { 213, 10, 40, 40 } },
        { l.bpmDisplay, { 264, 11, 118, 38 } },
        { l.swingKnob, { 390, 11, 96, 38 } },
        { l.sceneButtons[0], { 517, 15, 32, 30 } },
        { l.sceneButtons[7], { 762, 15, 32, 30 } },
        { l.songButton, { 802, 15, 58, 30 } },
        { l.undoButton, { 872, 14, 34, 32 } },
        { l.redoButton, { 910, 14, 34, 32 } },
        { l.kitBox, { 952, 14, 150, 32 } },
        { l.masterMeter, { 1114, 23, 110, 14 } },
        { l.menuButton, { 1232, 13, 36, 34 } },
        { l.libraryBrowser, { 10, 70, 250, 694 } },
        { l.trackLanes[0], { 270, 70, 714, 40 } },
        { l.trackLanes[7], { 270, 350, 714, 40 } },
        { l.centrePanel, { 270, 398, 714, 366 } },
        { l.centreArea, { 270, 398, 714, 366 } },
        { l.modeButtons[0], { 664, 409, 66, 28 } },
        { l.modeButtons[1], { 730, 409, 66, 28 } },
        { l.stretchButtons[0], { 806, 409, 82, 28 } },
        { l.stretchButtons[1], { 888, 409, 82, 28 } },
        { l.waveformView, { 284, 444, 686, 99 } },
        { l.slicingButtons[0], { 336, 549, 52, 28 } },
        { l.slicingButtons[3], { 501, 549, 52, 28 } },
        { l.sensitivitySlider, { 564, 553, 110, 20 } },
        { l.loopTempoButton, { 810, 549, 160, 28 } },
        { l.patternButtons[0], { 342, 583, 28, 28 } },
        { l.patternButtons[7], { 559, 583, 28, 28 } },
        { l.stepCountButtons[0], { 600, 583, 36, 28 } },
        { l.stepCountButtons[1], { 639, 583, 36, 28 } },
        { l.chainView, { 690, 583, 280, 28 } },
        { l.stepGrid, { 284, 617, 686, 97 } },
        { l.variationButtons[0], { 284, 722, 104, 34 } },
        { l.variationButtons[1], { 392, 722, 61, 34 } },
        { l.variationButtons[8], { 847, 722, 61, 34 } },
        { l.variationButtons[9], { 912, 722, 58, 34 } },
        { l.stripPanel, { 994, 70, 276, 488 } },
        { l.masterPanel, { 994, 568, 276, 196 } },
        { l.trackKnobs[0], { 1006, 106, 63, 82 } },
        { l.trackKnobs[3], { 1195, 106, 63, 82 } },
        { l.trackKnobs[4], { 1006, 188, 63, 82 } },
        { l.trackKnobs[7], { 1195, 188, 63, 82 } },
        { l.synthBox, { 1006, 294, 252, 30 } },
        { l.exportTrackButton, { 1006, 470, 123, 32 } },
        { l.exportMixButton, { 1135, 470, 123, 32 } },
        { l.dragOutHandle, { 1006, 510, 252, 40 } },
        { l.masterKnobs[0], { 1006, 604, 63, 82 } },
        { l.masterKnobs[3], { 1195, 604, 63, 82 } },
        { l.delayTimeBox, { 1006, 694, 122, 30 } },
        { l.limiterButton, { 1136, 694, 122, 30 } },
    };

    for (size_t i = 0; i < std::size (cases); ++i)
        EXPECT_EQ (cases[i].first, cases[i].second) << "case " << i << ": " << cases[i].first.toString();
}

TEST (EditorLayout, OtherSizesGiveTheWorkedOutRegions)
{
    using Rect = juce::Rectangle<int>;
    // Scales 0.78125 and 1.3125, where rounding matters: the header's 60 becomes 46.875 and so 47
    // in the small window, and 78.75 and so 79 in the large one.
    const auto small = computeEditorLayout (1000, 640);
    const auto large = computeEditorLayout (1680, 1050);

    // Cases where roundings add up are included: the small centre panel starts at 55 + 8 * 31 + 6
    // = 309.
    const struct
    {
        Rect actual, expected;
    } cases[] = {
        { small.headerArea, { 0, 0, 1000, 47 } },
        { small.hintArea, { 0, 620, 1000, 20 } },
        { small.libraryBrowser, { 8, 55, 195, 557 } },
        { small.trackLanes[0], { 211, 55, 557, 31 } },
        { small.trackLanes[7], { 211, 55 + 31 * 7, 557, 31 } },
        { small.centrePanel, { 211, 309, 557, 303 } },
        { small.waveformView, { 222, 345, 535, 88 } },
        { small.stepGrid, { 222, 492, 535, 81 } },
        { small.stripPanel, { 776, 55, 216, 396 } },
        { small.masterPanel, { 776, 459, 216, 153 } },
        { small.playButton, { 166, 8, 31, 31 } },
        { small.kitBox, { 745, 11, 117, 25 } },
        { large.headerArea, { 0, 0, 1680, 79 } },
        { large.hintArea, { 0, 1016, 1680, 34 } },
        { large.libraryBrowser, { 13, 92, 328, 911 } },
        { large.trackLanes[1], { 354, 144, 938, 52 } },
        { large.centrePanel, { 354, 518, 938, 485 } },
        { large.waveformView, { 372, 578, 902, 133 } },
        { large.stepGrid, { 372, 809, 902, 129 } },
        { large.stripPanel, { 1305, 92, 362, 641 } },
        { large.masterPanel, { 1305, 746, 362, 257 } },
        { large.playButton, { 279, 13, 52, 52 } },
        { large.kitBox, { 1250, 18, 197, 42 } },
    };

    for (size_t i = 0; i < std::size (cases); ++i)
        EXPECT_EQ (cases[i].actual, cases[i].expected) << "case " << i << ": " << cases[i].actual.toString();
}

TEST (EditorLayout, ShortCentreKeepsLaneAndGridMinimums)
{
    // Heights far below the resize limits, as a host may impose: the lanes stop at
    // s(28), the grid at s(52), and the waveform view gives up its height first.
    const int s28 = juce::roundToInt (28.0f * 0.78f), s52 = juce::roundToInt (52.0f * 0.78f);

    // The body is 397 high, so the lanes' share is (397 - 234) / 8 = 20 and the minimum of 22
    // holds. The grid's share of the remaining 173 is 54, still above its own minimum.
    const auto medium = computeEditorLayout (1280, 480);
    EXPECT_EQ (medium.trackLanes[0].getHeight(), s28);
    EXPECT_GT (medium.stepGrid.getHeight(), s52);
    EXPECT_GT (medium.waveformView.getHeight(), 0);

    // Here the grid's share is 29 of 93, so 41 is used. The pattern row then gets the last 14
    // pixels and nothing is left for the waveform.
    const auto tiny = computeEditorLayout (1280, 400);
    EXPECT_EQ (tiny.trackLanes[7].getHeight(), s28);
    EXPECT_EQ (tiny.stepGrid.getHeight(), s52);
    EXPECT_EQ (tiny.waveformView.getHeight(), 0);
    // An empty view must still lie inside the panel rather than above it.
    EXPECT_GE (tiny.waveformView.getY(), tiny.centrePanel.getY());
}
