/*
 * Draws the large view of one track: a sliced audio waveform, the notes of a MIDI clip, or an
 * invitation to drop a file. show() stores the track's state and requests a full repaint, while
 * tick() runs per frame, reads the engine's atomics and invalidates just the strips where the play
 * head or flash changed. paint() chooses one of three painters, and waveArea() and sliceBand()
 * give painting and invalidation the same geometry. The expensive parts of an audio loop are
 * cached in stages: the min/max overview, the filled waveform image built from it, and, over a
 * backdrop, the whole view at rest. Each stage is rebuilt inside paint when its key no longer
 * matches, so the earlier stages must be current before the later ones.
 */
#include "ui/WaveformView.h"

#include "ui/DropHandling.h"
#include "ui/LoopsLookAndFeel.h"
#include "ui/MidiClipGeometry.h"
#include "ui/widgets/TriggerFlash.h"

#include <cmath>

namespace
{
constexpr float flashDecay = 0.9f;
constexpr float flashVisible = 0.02f;   // below it the paint ignores the flash
// As a fraction of the loop: with a 380 pixel wide area it is about 0.11 pixel.
constexpr float playheadStep = 0.0003f; // smallest play-head move worth a repaint

// Guards the code that dereferences loop.original or divides by its sample count, so it has to
// hold before sliceAt's arithmetic or paintAudio runs.
bool hasAudio (const tvl::LoopData& loop)
{
    return ! loop.isMidi && loop.original != nullptr && loop.original->numSamples > 0;
}
} // namespace

// While loading, the status is ignored and the format list stays as the second line; once loading
// ends, a non-empty status takes that line's place.
std::pair<juce::String, juce::String> emptyTrackLines (const WaveformTrack& shown)
{
    auto first = shown.loading ? juce::String::fromUTF8 ("Carregando…")
                               : juce::String ("Solte um loop da biblioteca ou um arquivo seu");
    auto second = shown.status.isNotEmpty() && ! shown.loading
        ? shown.status
        : juce::String::fromUTF8 ("WAV · MP3 · AIFF · FLAC · MIDI — o fatiamento é automático");
    return { first, second };
}

// Greedy pass from left to right, which expects ascending positions. With markers at 0, 10, 20, 30
// and a gap of 16, numbers 0 and 20 are shown. Hovering the marker at 10 forces it in and moves
// the reference there, so 20 is dropped (below 26) and 30 is shown.
std::vector<bool> sliceNumbersShown (const std::vector<float>& markerX, float minimumGap, int hovered)
{
    std::vector<bool> shown (markerX.size(), false);
    bool any = false;
    // Position of the last marker that got a number, not of the last marker visited; meaningless
    // until any is true.
    float last = 0.0f;

    for (size_t j = 0; j < markerX.size(); ++j)
    {
        if (! any || markerX[j] >= last + minimumGap || (int) j == hovered)
        {
            shown[j] = true;
            any = true;
            last = markerX[j];
        }
    }

    return shown;
}

WaveformView::WaveformView (const tvl::Engine& engineToFollow)
    : TrackDropTarget (static_cast<juce::Component&> (*this)), engine (engineToFollow)
{
    setHint (*this,
             juce::String::fromUTF8 ("Clique numa fatia para ouvir · solte aqui WAV, MP3, AIFF, FLAC ou MIDI "
                                     "(Shift + soltar MIDI = sintetizador)"));
}

WaveformView::~WaveformView() = default;

void WaveformView::show (WaveformTrack newShown)
{
    // A slice index means nothing on another track, so the hover is dropped along with the
    // overview. This branch falls through to the repaint even if the rest of the state is equal.
    if (newShown.track != shown.track)
    {
        overviewWidth = -1;
        overviewSource = nullptr;
        hoverSlice = -1;
    }
    else if (newShown.loop == shown.loop && newShown.loading == shown.loading && newShown.status == shown.status)
    {
        // Loops are compared by pointer, so a repeated notification about the same loop object
        // costs no repaint.
        return;
    }

    shown = std::move (newShown);
    repaint();
}

// The frame that audio, notes, markers and play head share. At scale 1 a 400 x 200 view gives x
// 10, y 24, 380 x 168: the 24 pixels on top hold pennants and numbers, and 8 stay free below. A
// view smaller than its margins gives a zero size, never a negative one.
juce::Rectangle<float> WaveformView::waveArea() const
{
    const float s = scale;
    const float w = (float) getWidth(), h = (float) getHeight();
    return { 10.0f * s, 24.0f * s, juce::jmax (0.0f, w - 20.0f * s),
             juce::jmax (0.0f, juce::jmax (0.0f, h - 16.0f * s) - 16.0f * s) };
}

// The inverse of sliceBand for a horizontal position; the height of the mouse does not matter.
// With a 420 pixel view at scale 1, 1000 samples and starts 0, 400, 800, x = 210 is sample 500 and
// so slice 1. Returns -1 in the side margins and before the first start.
int WaveformView::sliceAt (float x) const
{
    if (shown.track < 0 || shown.track >= tvl::numTracks)
        return -1;

    const auto& loop = shown.loop;

    if (loop == nullptr || ! hasAudio (*loop) || loop->sliceStarts.empty())
        return -1;

    // Must equal the width of waveArea(), or clicks would land on a different slice than the one
    // drawn under the mouse.
    const float width = (float) getWidth() - 20.0f * scale;

    if (width <= 0.0f)
        return -1;

    const float n = (float) loop->original->numSamples;
    const float d = (x - 10.0f * scale) / width * n;

    if (d < 0.0f || d >= n)
        return -1;

    int found = -1;

    // The last start at or before the position wins, which relies on the starts being in ascending
    // order.
    for (size_t j = 0; j < loop->sliceStarts.size(); ++j)
        if ((float) loop->sliceStarts[j] <= d)
            found = (int) j;

    return found;
}

// Returns whether a repaint was requested. Flash and play head are handled separately, so a moving
// play head invalidates two narrow strips and leaves the slice bands alone.
bool WaveformView::tick()
{
    const int track = shown.track;

    if (track < 0 || track >= tvl::numTracks)
        return false;

    const tvl::LoopData* loop = shown.loop.get();

    // A clip plays on the synthesizer, which has no sample position: follow the beat.
    const float p = loop != nullptr && loop->isMidi ? midiPlayFraction (*loop) : engine.playheadFraction[track].load();
    const int t = engine.triggerCount[track].load();
    // Kept before flashSlice is replaced: the band that was flashing has to be repainted too, or
    // its tint would stay on screen after the trigger moves on.
    const int previousFlashSlice = flashSlice;
    const auto step = stepFlash (t, lastTrigger, flash, flashDecay);

    // The slice is read at the trigger alone, so the fade that follows stays on the slice that
    // started it.
    if (step == FlashStep::triggered)
        flashSlice = engine.lastSlice[track].load();

    bool repainted = false;

    // A decay that leaves the band's colour as it was paints the same pixels.
    const auto colour = flashColour (flash);
    // A trigger counts even with an equal colour, since the slice may differ. A decay counts when
    // the 8-bit colour changes: flash levels 0.030 and 0.027 give alphas 0.0066 and 0.0059, which
    // are stored as the same value. Falling below flashVisible turns the colour transparent, and
    // that change wipes the last tint.
    const bool flashChanged =
        step == FlashStep::triggered || (step == FlashStep::decayed && colour != repaintedFlashColour);

    if (flashChanged && loop != nullptr && hasAudio (*loop))
    {
        repaintedFlashColour = colour;
        // An index without a slice gives an empty band, and repainting an empty rectangle does
        // nothing.
        repaint (sliceBand (*loop, previousFlashSlice).getSmallestIntegerContainer());
        repaint (sliceBand (*loop, flashSlice).getSmallestIntegerContainer());
        repainted = true;
    }

    // playhead holds the position last invalidated, not last frame's, so slow movement adds up
    // until it passes the threshold. The change to a negative fraction passes too and erases the
    // line.
    if (std::abs (p - playhead) > playheadStep)
    {
        // The old strip has to be invalidated before playhead is overwritten, otherwise the
        // previous line would be left behind.
        repaint (playheadStrip (playhead));
        playhead = p;
        repaint (playheadStrip (playhead));
        repainted = true;
    }

    return repainted;
}

// Wraps the engine's beat position into the clip: at beat 9.5 a 4 beat clip is at 1.5, so 0.375. A
// stopped engine gives -1, which the strip and the painters take as no play head. Both divisions
// need a length above zero from clipLengthForDrawing.
float WaveformView::midiPlayFraction (const tvl::LoopData& loop) const
{
    if (! engine.playing.load())
        return -1.0f;

    const double length = clipLengthForDrawing (loop.midiLengthBeats);
    const double position = std::fmod (engine.positionBeats.load(), length);
    return (float) (position / length);
}

// A slice reaches to the next start, the last one to the right edge. With an area 400 wide at x
// 10, 1000 samples and starts 0, 400, 800, slice 1 spans 170 to 330. An index out of range or a
// loop without samples gives an empty rectangle, so callers need no check of their own.
juce::Rectangle<float> WaveformView::sliceBand (const tvl::LoopData& loop, int slice) const
{
    const auto& starts = loop.sliceStarts;

    if (slice < 0 || (size_t) slice >= starts.size() || loop.original == nullptr || loop.original->numSamples <= 0)
        return {};

    const auto a = waveArea();
    const float n = (float) loop.original->numSamples;
    const float x = a.getX() + (float) starts[(size_t) slice] / n * a.getWidth();
    const float end = (size_t) slice + 1 < starts.size()
        ? a.getX() + (float) starts[(size_t) slice + 1] / n * a.getWidth()
        : a.getRight();
    return { x, a.getY(), end - x, a.getHeight() };
}

// Has to cover what paintAudio draws for the play head. With scale 1 and the line at x = 100 it
// spans 85 to 102, around a tail from 86 and a line from 99.25 to 100.75; the spare pixel takes
// the antialiased edges. Widen it together with the drawing, or traces remain.
juce::Rectangle<int> WaveformView::playheadStrip (float fraction) const
{
    if (fraction < 0.0f)
        return {};

    // The tail and the line, with the line's overhang above and below the area.
    const auto a = waveArea();
    const float s = scale;
    const float xp = a.getX() + fraction * a.getWidth();
    return juce::Rectangle<float> (xp - 14.0f * s - 1.0f, a.getY() - 2.0f * s - 1.0f, 14.0f * s + 3.0f,
                                   a.getHeight() + 4.0f * s + 2.0f)
        .getSmallestIntegerContainer();
}

void WaveformView::mouseMove (const juce::MouseEvent& e)
{
    const int slice = sliceAt ((float) e.x);

    // Hovering changes the band, the marker, the numbers shown and the label at the bottom, so the
    // whole view is repainted, but just once per slice entered.
    if (slice != hoverSlice)
    {
        hoverSlice = slice;
        repaint();
    }
}

void WaveformView::mouseExit (const juce::MouseEvent&)
{
    hoverSlice = -1;
    repaint();
}

void WaveformView::mouseDown (const juce::MouseEvent& e)
{
    const int slice = sliceAt ((float) e.x);

    if (slice >= 0 && onAudition)
        onAudition (shown.track, slice);
}

// Marks the overview stale and leaves the work to the next paintAudio, so a series of resizes does
// not compute one each time. The image layers carry the area in their keys.
void WaveformView::resized()
{
    overviewWidth = -1;
}

juce::Colour WaveformView::flashColour (float flashLevel) const
{
    // Written as a negated comparison so that a NaN level also ends as transparent.
    if (! (flashLevel > flashVisible))
        return {};

    // The mask keeps the index within 0 to 7 even for track -1. A level of 1 gives an alpha of
    // 0.22.
    return trackColours[shown.track & 7].withAlpha (juce::jlimit (0.0f, 1.0f, flashLevel * 0.22f));
}

// Clearing the body layer forces it to be redrawn with the new backdrop, which in turn makes
// paint() drop restLayer. Opacity follows the backdrop because the rounded corners leave pixels
// that the field alone does not cover.
void WaveformView::setBackdrop (Backdrop paintBeneath)
{
    backdrop = std::move (paintBeneath);
    bodyLayer.clear();
    setOpaque (backdrop != nullptr);
}

void WaveformView::paintBody (juce::Graphics& g)
{
    const float s = scale;
    const float w = (float) getWidth(), h = (float) getHeight();

    if (backdrop != nullptr)
    {
        // Keeps any clip, transform or colour the backdrop sets from reaching the field drawn
        // next.
        juce::Graphics::ScopedSaveState saved (g);
        backdrop (g);
    }

    g.setColour (palette::field);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 8.0f * s);
    g.setColour (palette::border);
    // Inset by half a pixel so the one pixel line falls inside the view instead of being cut at
    // its edge.
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f), 8.0f * s, 1.0f);
}

void WaveformView::paint (juce::Graphics& g)
{
    const float s = scale;
    const float w = (float) getWidth(), h = (float) getHeight();

    // A copy of the shared pointer, which keeps the loop alive for the whole paint. A track out of
    // range is drawn as empty.
    const auto loop = shown.track >= 0 && shown.track < tvl::numTracks ? shown.loop : nullptr;
    const bool audio = loop != nullptr && ! loop->isMidi && hasAudio (*loop);

    // Over a backdrop the field and its outline are drawn once, with what lies beneath; a
    // loop's own layer holds them already.
    if (backdrop != nullptr)
    {
        const auto drawBody = [this] (juce::Graphics& layer) { paintBody (layer); };

        if (audio)
            bodyLayer.update (g, *this, drawBody);
        else
            bodyLayer.fill (g, *this, drawBody);

        // restLayer contains a copy of the body's pixels, and its key says nothing about them, so
        // it has to go whenever the body was drawn again.
        if (bodyLayer.wasRedrawn())
            restLayer = {};
    }
    else
    {
        paintBody (g);
    }

    // The audio test comes before the dispatch because paintAudio dereferences loop.original
    // without checking it.
    if (loop == nullptr || (! loop->isMidi && ! hasAudio (*loop)))
        paintEmpty (g);
    else if (loop->isMidi)
        paintMidi (g, *loop);
    else
        paintAudio (g, *loop);

    if (dragOver)
        drawDropHighlight (g, { 2.0f, 2.0f, juce::jmax (0.0f, w - 4.0f), juce::jmax (0.0f, h - 4.0f) },
                           trackColours[shown.track & 7], s);
}

void WaveformView::paintEmpty (juce::Graphics& g)
{
    const float s = scale;
    // Both text lines are cut at this zone's bottom. In a view 100 high at scale 1 it spans 14 to
    // 86: the first line gets its full 20 pixels from 54, the second 10 instead of 18 from 76.
    const juce::Rectangle<float> zone (18.0f * s, 14.0f * s, juce::jmax (0.0f, (float) getWidth() - 36.0f * s),
                                       juce::jmax (0.0f, (float) getHeight() - 28.0f * s));

    juce::Path outline;
    outline.addRoundedRectangle (zone, 10.0f * s);
    const float dashes[] = { 7.0f * s, 5.0f * s };
    juce::Path dashed;
    juce::PathStrokeType (1.3f * s).createDashedStroke (dashed, outline, dashes, 2);
    g.setColour (palette::dimText);
    g.fillPath (dashed);

    const float cx = zone.getCentreX(), cy = zone.getCentreY(), bottom = zone.getBottom();

    juce::Path arrow;
    arrow.startNewSubPath (cx, cy - 26.0f * s);
    arrow.lineTo (cx, cy - 6.0f * s);
    arrow.startNewSubPath (cx - 7.0f * s, cy - 13.0f * s);
    arrow.lineTo (cx, cy - 6.0f * s);
    arrow.lineTo (cx + 7.0f * s, cy - 13.0f * s);
    g.setColour (palette::gold.withAlpha ((juce::uint8) 0xcc));
    g.strokePath (arrow, juce::PathStrokeType (2.0f * s, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    const auto [first, second] = emptyTrackLines (shown);
    g.setColour (palette::text.withAlpha ((juce::uint8) 0xd9));
    g.setFont (uiFont (14.0f * s, juce::Font::bold));
    g.drawText (first,
                juce::Rectangle<float> (zone.getX(), cy + 4.0f * s, zone.getWidth(),
                                        juce::jmin (juce::jmax (0.0f, bottom - (cy + 4.0f * s)), 20.0f * s)),
                juce::Justification::centred, true);

    g.setColour (palette::mutedText);
    g.setFont (uiFont (11.5f * s, juce::Font::plain));
    g.drawText (second,
                juce::Rectangle<float> (zone.getX(), cy + 26.0f * s, zone.getWidth(),
                                        juce::jmin (juce::jmax (0.0f, bottom - (cy + 26.0f * s)), 18.0f * s)),
                juce::Justification::centred, true);
}

void WaveformView::paintMidi (juce::Graphics& g, const tvl::LoopData& loop)
{
    const float s = scale;
    const auto a = waveArea();
    const double length = clipLengthForDrawing (loop.midiLengthBeats);
    const auto c = trackColours[shown.track & 7];

    if (a.getHeight() > 0.0f)
    {
        const double beatWidth = a.getWidth() / length;
        const double lastBeat = std::floor (length); // compared as a double: the length may be huge
        // Lines closer than a pixel would only smear, and a huge length would never finish.
        const int beatStep = beatWidth >= 1.0 ? 1 : (beatWidth * 4.0 >= 1.0 ? 4 : 0);

        // In a 380 pixel area a 16 beat clip draws every beat, 1000 beats (0.38 pixel each) every
        // fourth, and 2000 beats none. The step thus limits the number of rounds by the width,
        // which also keeps b far from overflowing. The end is included, so a whole-beat clip gets
        // a closing line.
        for (int b = 0; beatStep > 0 && b <= lastBeat; b += beatStep)
        {
            const float xb = a.getX() + (float) (b / length) * a.getWidth();
            g.setColour (b % 4 == 0 ? palette::border.brighter (0.2f) : palette::border.withAlpha ((juce::uint8) 0x80));
            // The cast snaps the line to a whole pixel, so it stays sharp instead of being smeared
            // over two.
            g.fillRect ((float) (int) xb, a.getY(), 1.0f, a.getHeight());
        }

        g.setColour (palette::mutedText);
        g.setFont (uiFont (10.0f * s, juce::Font::plain));

        // Stops before the last beat, unlike the lines: 16 beats get the numbers 1 to 4, and the
        // closing line at beat 16 gets none.
        for (int b = 0; beatWidth * 4.0 >= 1.0 && b < lastBeat; b += 4)
        {
            const float xb = a.getX() + (float) (b / length) * a.getWidth();
            g.drawText (juce::String (b / 4 + 1),
                        juce::Rectangle<float> (xb + 3.0f * s, 4.0f * s, 30.0f * s, 14.0f * s),
                        juce::Justification::centredLeft, true);
        }
    }

    const auto range = noteRowsOf (loop.notes);
    // One pixel is left as a gap between rows: 168 pixels over 24 rows give notes 6 high. Many
    // rows stop at 2 pixels and may then overlap.
    const float rowHeight = juce::jmax (2.0f, a.getHeight() / (float) range.rows - 1.0f);
    const float corner = juce::jmin (0.4f * rowHeight, 2.0f * s);

    for (const auto& note : loop.notes)
    {
        // Computed in double, as beats may be very large. The + 1 puts the top of the lowest note
        // one row above the bottom edge. A one beat note in a 4 beat clip over 380 pixels is 94
        // wide, the missing pixel separating it from a following note.
        const juce::Rectangle<double> box (a.getX() + note.startBeat / length * a.getWidth(),
                                           a.getBottom()
                                               - (double) (note.note - range.lowest + 1) / range.rows * a.getHeight(),
                                           juce::jmax (2.0, note.lengthBeats / length * a.getWidth() - 1.0), rowHeight);
        // Clipped here: an unchecked note from a song may reach far beyond the view.
        const auto clipped = box.getIntersection (getLocalBounds().toDouble()).toFloat();

        if (clipped.isEmpty())
            continue;

        g.setColour (c.withAlpha (noteAlpha (note.velocity)));
        g.fillRoundedRectangle (clipped, corner);
    }

    if (const float played = midiPlayFraction (loop); played >= 0.0f)
    {
        g.setColour (palette::cream);
        g.fillRect (a.getX() + played * a.getWidth() - 0.75f, a.getY(), 1.5f, a.getHeight());
    }
}

// Slice shading below, waveform above. Hover and flash level are parameters so that the same code
// draws the resting layer (-1 and 0) and the live view. The overview must already match the loop,
// since the waveform image is traced from it here.
void WaveformView::paintWave (juce::Graphics& g, const tvl::LoopData& loop, int hovered, float flashLevel)
{
    const auto a = waveArea();
    const auto c = trackColours[shown.track & 7];
    const int slices = (int) loop.sliceStarts.size();

    for (int j = 0; j < slices; ++j)
    {
        const auto band = sliceBand (loop, j);

        if (j == hovered)
        {
            g.setColour (c.withAlpha ((juce::uint8) 0x24));
            g.fillRect (band);
        }
        else if (j % 2 == 1)
        {
            // Odd slices get a faint stripe so neighbours can be told apart; a hovered slice shows
            // its tint in place of it.
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x05));
            g.fillRect (band);
        }

        // Separate from the chain above, so the flash is laid over a hover tint or a stripe.
        if (j == flashSlice && flashLevel > flashVisible)
        {
            g.setColour (flashColour (flashLevel));
            g.fillRect (band);
        }
    }

    const float mid = a.getY() + a.getHeight() / 2.0f;
    const float pixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // The outline's stroke reaches a little past the area.
    const auto bounds = a.expanded (2.0f).getSmallestIntegerContainer();

    const WaveKey key { &loop, a, c, pixelScale };

    // Hover and flash are not part of the key, so they never cause the outline to be filled again.
    if (waveLayer.isNull() || waveLayerKey != key)
    {
        // Sized in physical pixels to stay sharp on scaled displays: bounds of 384 x 172 at scale
        // 2 make 768 x 344. An image needs at least one pixel each way, hence the lower limit for
        // an empty area.
        waveLayer = juce::Image (juce::Image::ARGB, juce::jmax (1, juce::roundToInt (bounds.getWidth() * pixelScale)),
                                 juce::jmax (1, juce::roundToInt (bounds.getHeight() * pixelScale)), true);
        juce::Graphics layer (waveLayer);
        // Moves the origin of bounds to the image's corner first and scales afterwards: with
        // bounds at (8, 22) and scale 2, the view point (10, 24) lands on (4, 4).
        layer.addTransform (
            juce::AffineTransform::translation ((float) -bounds.getX(), (float) -bounds.getY()).scaled (pixelScale));
        // Traced over the whole width, as a full repaint traces it, so the cut edges stay outside.
        const auto wave = overviewOutline (overview, a.getX(), mid, 0.47f * a.getHeight(), 0.0f, (float) getWidth());
        layer.setGradientFill (
            juce::ColourGradient (c.brighter (0.25f), 0.0f, a.getY(), c.darker (0.7f), 0.0f, a.getBottom(), false));
        layer.fillPath (wave);
        layer.setColour (c.brighter (0.5f).withAlpha ((juce::uint8) 0x80));
        layer.strokePath (wave, juce::PathStrokeType (0.6f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
        waveLayerKey = key;
    }

    // As a rectangle filled with the layer, so only the rectangles repainted are copied.
    g.setFillType (juce::FillType (
        waveLayer,
        juce::AffineTransform::scale (1.0f / pixelScale).translated ((float) bounds.getX(), (float) bounds.getY())));
    g.fillRect (bounds);

    if (a.getWidth() > 0.0f)
    {
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x12));
        g.fillRect (a.getX(), (float) (int) mid, a.getWidth(), 1.0f);
    }
}

void WaveformView::paintAudio (juce::Graphics& g, const tvl::LoopData& loop)
{
    const float s = scale;
    const auto a = waveArea();
    const float n = (float) loop.original->numSamples;
    // A very narrow area still gets eight columns, so the overview is never asked for zero.
    const int columns = juce::jmax (8, (int) a.getWidth());

    // Has to run before either call of paintWave below. A play head or hover repaint finds the
    // same loop and column count and skips it.
    if (overviewSource != &loop || overviewWidth != columns)
    {
        overview = computeOverview (*loop.original, columns);
        overviewSource = &loop;
        overviewWidth = columns;
    }

    const int slices = (int) loop.sliceStarts.size();

    if (backdrop != nullptr)
    {
        // The slices at rest and the waveform over the body, drawn once: a play head's strip
        // copies them, and only the hovered and flashing slices are drawn again.
        const float pixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();
        const WaveKey key { &loop, a, trackColours[shown.track & 7], pixelScale };

        if (restLayer.isNull() || restLayerKey != key)
        {
            // Takes the body layer's pixel size, so body and resting view map one to one onto the
            // same physical pixels.
            restLayer =
                juce::Image (juce::Image::ARGB, bodyLayer.image().getWidth(), bodyLayer.image().getHeight(), true);
            juce::Graphics layer (restLayer);
            layer.addTransform (juce::AffineTransform::scale (pixelScale));
            layer.setFillType (juce::FillType (bodyLayer.image(), juce::AffineTransform::scale (1.0f / pixelScale)));
            layer.fillRect (getLocalBounds());
            // Drawn without hover or flash, so the image stays valid while both change.
            paintWave (layer, loop, -1, 0.0f);
            restLayerKey = key;
        }

        // The bands that differ from the resting view, rounded out to whole pixels because they
        // serve as clip regions.
        juce::RectangleList<int> live;

        if (hoverSlice >= 0)
            live.add (sliceBand (loop, hoverSlice).getSmallestIntegerContainer());

        if (flash > flashVisible && flashSlice >= 0)
            live.add (sliceBand (loop, flashSlice).getSmallestIntegerContainer());

        {
            juce::Graphics::ScopedSaveState saved (g);

            // Leaves the live bands to the block below, so their pixels are not painted twice.
            for (const auto& r : live)
                g.excludeClipRegion (r);

            g.setFillType (juce::FillType (restLayer, juce::AffineTransform::scale (1.0f / pixelScale)));
            g.fillRect (getLocalBounds());
        }

        // When the repainted strip touches no live band, the second pass is skipped.
        if (! live.isEmpty() && g.clipRegionIntersects (live.getBounds()))
        {
            juce::Graphics::ScopedSaveState saved (g);
            g.reduceClipRegion (live);
            // Starts again from the bare body, not from restLayer: the stripes and the waveform
            // edges are translucent and would be blended a second time. It also keeps the tints
            // beneath the waveform.
            g.setFillType (juce::FillType (bodyLayer.image(), juce::AffineTransform::scale (1.0f / pixelScale)));
            g.fillRect (getLocalBounds());
            paintWave (g, loop, hoverSlice, flash);
        }
    }
    else
    {
        // Without a backdrop, paint() has just drawn the body straight into g, so the slices go
        // directly on top.
        paintWave (g, loop, hoverSlice, flash);
    }

    // Positions are collected for all slices, even those outside the clip, because which numbers
    // fit depends on the markers to their left. Leaving some out would make numbers change as the
    // play head's strip passes.
    std::vector<float> markerX ((size_t) slices);

    for (int j = 0; j < slices; ++j)
        markerX[(size_t) j] = a.getX() + (float) loop.sliceStarts[(size_t) j] / n * a.getWidth();

    // Crowded markers keep their lines but lose their numbers, except the hovered one.
    const auto numbered = sliceNumbersShown (markerX, 16.0f * s, hoverSlice);
    g.setFont (uiFont (9.5f * s, juce::Font::bold));

    for (int j = 0; j < slices; ++j)
    {
        const bool hovered = j == hoverSlice;
        const float xj = markerX[(size_t) j];

        // Line, pennant and number: what a play head's strip does not reach is not laid out.
        if (! g.clipRegionIntersects (juce::Rectangle<float> (xj - 1.0f, 0.0f, 29.0f * s + 2.0f, (float) getHeight())
                                          .getSmallestIntegerContainer()))
            continue;

        g.setColour (hovered ? palette::cream : palette::gold.withAlpha ((juce::uint8) 0x8c));
        g.fillRect (xj - 0.5f, a.getY() - 2.0f * s, 1.0f, a.getHeight() + 2.0f * s);

        juce::Path pennant;
        // A small flag to the right of the marker's top. At scale 1, with the area starting at 24,
        // its corners are at heights 23, 18 and 15, inside the margin above the waveform.
        pennant.addTriangle (xj, a.getY() - s, xj + 5.0f * s, a.getY() - 6.0f * s, xj, a.getY() - 9.0f * s);
        g.fillPath (pennant);

        if (numbered[(size_t) j])
        {
            g.setColour (hovered ? palette::cream : palette::mutedText);
            g.drawText (juce::String (j + 1), juce::Rectangle<float> (xj + 6.0f * s, 3.0f * s, 22.0f * s, 12.0f * s),
                        juce::Justification::centredLeft, true);
        }
    }

    if (playhead >= 0.0f)
    {
        // Uses the position stored by tick(), not a fresh one from the engine, so the line falls
        // within the strip that was invalidated. The tail fades in from the left over 14 scaled
        // pixels.
        const float xp = a.getX() + playhead * a.getWidth();
        g.setGradientFill (juce::ColourGradient (palette::cream.withAlpha ((juce::uint8) 0), xp - 14.0f * s, 0.0f,
                                                 palette::cream.withAlpha ((juce::uint8) 0x2e), xp, 0.0f, false));
        g.fillRect (xp - 14.0f * s, a.getY(), 14.0f * s, a.getHeight());
        g.setColour (palette::cream);
        g.fillRect (xp - 0.75f, a.getY() - 2.0f * s, 1.5f, a.getHeight() + 4.0f * s);
    }

    // Drawn last, so neither the waveform nor the play head covers it. Slices count from 0 in the
    // code and from 1 on screen, as the marker numbers do.
    if (hoverSlice >= 0)
    {
        const float labelHeight = juce::jmin (a.getHeight(), 14.0f * s);
        g.setColour (palette::text.withAlpha ((juce::uint8) 0xd9));
        g.setFont (uiFont (10.5f * s, juce::Font::plain));
        g.drawText ("fatia " + juce::String (hoverSlice + 1) + juce::String::fromUTF8 (" · clique para ouvir"),
                    juce::Rectangle<float> (a.getX(), a.getBottom() - labelHeight,
                                            juce::jmax (0.0f, a.getWidth() - 4.0f * s), labelHeight),
                    juce::Justification::bottomRight, true);
    }
}
