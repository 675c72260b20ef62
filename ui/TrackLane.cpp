/*
 * Shows one track as a lane: texts, a miniature of its loop or MIDI clip, mute, solo and volume
 * controls, and a level meter. State arrives by two routes: show takes over what the editor knows
 * of the track, while tick polls the engine's atomics and the parameters once per frame and
 * repaints just the areas that moved. Painting is built on cached images stacked on each other,
 * the body, the waveform and then one composite per flash tint, so a change in a lower one must
 * drop those above it. User actions leave through optional callbacks carrying the track index.
 */
#include "ui/TrackLane.h"

#include "engine/AtomicPeak.h"
#include "engine/TrackSettings.h"
#include "ui/LoopsLookAndFeel.h"
#include "ui/widgets/MeterBar.h"
#include "ui/MidiClipGeometry.h"
#include "ui/widgets/TriggerFlash.h"

#include <cmath>

namespace
{
constexpr float flashDecay = 0.86f;
constexpr float flashVisible = 0.02f;
constexpr float levelDecay = 0.88f;
constexpr float levelStep = 0.002f;    // smallest level change worth a repaint
constexpr float silentLevel = 1.0e-4f; // below it the meter shows nothing at all
// In fractions of the loop: on a miniature 452 px wide this is about a quarter of a pixel.
constexpr float playheadStep = 0.0005f;
constexpr float hotLevel = 0.89f; // above it the meter's top turns coral

int px (float value)
{
    return juce::roundToInt (value);
}
} // namespace

TrackLane::TrackLane (tvl::Engine& engineToFollow, juce::AudioProcessorValueTreeState& state,
                      const LaneParameterIds& ids, int laneTrack)
    : TrackDropTarget (static_cast<juce::Component&> (*this)), track (laneTrack), engine (engineToFollow)
{
    muteButton.setClickingTogglesState (true);
    soloButton.setClickingTogglesState (true);

    setAccent (muteButton, palette::coral);
    setAccent (soloButton, palette::gold);

    // Creating an attachment brings the button to the parameter's present value and keeps the two
    // in step from then on.
    muteAttachment =
        std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (state, ids.mute, muteButton);
    soloAttachment =
        std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (state, ids.solo, soloButton);
    // The raw values are atomics, so tick and paint can read them directly and also see changes
    // made by host automation.
    muteValue = state.getRawParameterValue (ids.mute);
    soloValue = state.getRawParameterValue (ids.solo);
    // Starting from the real state spares the first tick a needless repaint.
    paintedMute = isMuted();
    paintedSolo = isSoloed();

    volumeSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    volumeSlider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    volumeAttachment =
        std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (state, ids.volume, volumeSlider);
    // Must follow the attachment, which sets a double-click value of its own from the parameter's
    // default.
    volumeSlider.setDoubleClickReturnValue (true, 0.0);
    setAccent (volumeSlider, trackColours[track & 7]);

    setHint (muteButton, "Mudo (M)");
    setHint (soloButton, juce::String::fromUTF8 ("Solo: ouvir só esta faixa"));
    setHint (volumeSlider, juce::String::fromUTF8 ("Volume da faixa — duplo clique volta a 0 dB"));
    setHint (*this,
             juce::String::fromUTF8 ("Clique para editar esta faixa · arraste loops/arquivos para cá · "
                                     "duplo clique importa · botão direito: mais opções"));

    addAndMakeVisible (muteButton);
    addAndMakeVisible (soloButton);
    addAndMakeVisible (volumeSlider);
}

// The attachments go first (declared after the controls), so none outlives its control.
TrackLane::~TrackLane() = default;

void TrackLane::show (LaneTrack newShown)
{
    // Loops are compared by pointer, not by content. A field added to LaneTrack that paint uses
    // belongs in this test as well, or a change of it alone would never reach the screen.
    if (newShown.loop == shown.loop && newShown.empty == shown.empty && newShown.name == shown.name
        && newShown.info == shown.info && newShown.failed == shown.failed && newShown.loading == shown.loading
        && newShown.loopMode == shown.loopMode && newShown.selected == shown.selected)
        return;

    shown = std::move (newShown);
    repaint();
}

// Cuts the controls off from the right edge inwards: meter strip, volume, solo, mute. The columns
// for text and miniature are measured from the mute button's left edge, so they follow whatever is
// laid out here.
void TrackLane::resized()
{
    const float s = scale;
    auto r = getLocalBounds().reduced (px (4.0f * s), px (3.0f * s));
    r.removeFromRight (px (10.0f * s)); // the meter strip

    // At most 24 px at scale 1, and 4 px less than the room there is in a low lane, but never
    // negative.
    const int h = juce::jmax (0, juce::jmin (px (24.0f * s), r.getHeight() - 4));
    volumeSlider.setBounds (r.removeFromRight (px (78.0f * s)).withSizeKeepingCentre (px (74.0f * s), h));
    r.removeFromRight (px (6.0f * s));
    soloButton.setBounds (r.removeFromRight (px (26.0f * s)).withSizeKeepingCentre (px (26.0f * s), h));
    r.removeFromRight (px (4.0f * s));
    muteButton.setBounds (r.removeFromRight (px (26.0f * s)).withSizeKeepingCentre (px (26.0f * s), h));

    // Makes the next paint compute the waveform overview again, even if its column count happens
    // to be the same.
    overviewSource = nullptr;
}

void TrackLane::mouseDown (const juce::MouseEvent& e)
{
    // Any button selects, and selection comes before the menu, so the menu opens on a lane the
    // editor has already been told about.
    if (onSelect)
        onSelect (track);

    if (e.mods.isRightButtonDown())
        showLaneMenu();
}

void TrackLane::mouseDoubleClick (const juce::MouseEvent&)
{
    if (onImport)
        onImport (track);
}

juce::PopupMenu TrackLane::buildLaneMenu() const
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("Faixa " + juce::String (track + 1));
    menu.addItem (importItem, juce::String::fromUTF8 ("Importar arquivo (WAV, MP3, AIFF, FLAC, MIDI)…"));
    menu.addItem (exportItem, "Exportar faixa como WAV", shown.loop != nullptr);
    menu.addSeparator();
    // The two mode items act as a radio pair: both stay enabled and the tick marks the present
    // mode.
    menu.addItem (stepsModeItem, "Modo passos (fatias)", true, ! shown.loopMode);
    menu.addItem (loopModeItem, juce::String::fromUTF8 ("Modo loop contínuo"), true, shown.loopMode);
    menu.addSeparator();
    menu.addItem (clearItem, "Limpar faixa", ! shown.empty);
    return menu;
}

void TrackLane::applyLaneMenuResult (int id)
{
    // The lane only reports the choice and leaves its own shown state alone; the result becomes
    // visible when show is called with the new track state.
    switch (id)
    {
        case importItem:
            if (onImport)
                onImport (track);
            break;
        case exportItem:
            if (onExport)
                onExport (track);
            break;
        case stepsModeItem:
            if (onSetMode)
                onSetMode (track, (int) tvl::TrackMode::Steps);
            break;
        case loopModeItem:
            if (onSetMode)
                onSetMode (track, (int) tvl::TrackMode::Loop);
            break;
        case clearItem:
            if (onClear)
                onClear (track);
            break;
        default:
            break;
    }
}

void TrackLane::showLaneMenu()
{
    auto menu = buildLaneMenu();
    menu.setLookAndFeel (&getLookAndFeel()); // the window's theme, not JUCE's default colours
    // The menu outlives this call, so the callback holds a SafePointer, which turns null if the
    // lane is deleted while the menu is open. A result of 0 means it was dismissed.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this),
                        [lane = juce::Component::SafePointer<TrackLane> (this)] (int result)
                        {
                            if (lane != nullptr && result != 0)
                                lane->applyLaneMenuResult (result);
                        });
}

// Called once per frame: the decays below are per call, so a different rate would change how fast
// meter and flash fade. Returns whether any repaint was requested.
bool TrackLane::tick()
{
    bool repainted = false;
    const float p = engine.playheadFraction[track].load();
    const int t = engine.triggerCount[track].load();

    // Until the terms are accepted the output is silent, and the peak stays for later.
    const float peak = metersLive && metersLive() ? tvl::takePeak (engine.trackPeak[track]) : 0.0f;

    // Mute alters the colour bar, the name and the waveform at once, so the whole lane is
    // repainted.
    if (isMuted() != paintedMute || isSoloed() != paintedSolo)
    {
        paintedMute = isMuted();
        paintedSolo = isSoloed();
        repaint();
        repainted = true;
    }

    // Works on the trigger count rather than on an event, comparing it with the last one seen, so
    // the audio side never has to call the interface.
    stepFlash (t, lastTrigger, flash, flashDecay);

    // The flash tints the whole miniature, but only a change of its alpha shows; the play
    // head alone repaints just the strips it leaves and enters.
    const auto tint = flashTint (flash);
    bool miniatureChanged = tint != paintedTint;
    paintedTint = tint;

    // The level always decays, so silence empties the meter; only its repaints are thinned out.
    const float v = juce::jmax (level * levelDecay, peak);
    level = v < silentLevel ? 0.0f : v;

    // The second condition catches the end of a decay: from a painted 0.0015 to 0 is less than
    // levelStep, and without it a sliver would stay in the meter.
    if (std::abs (level - paintedLevel) > levelStep || (level == 0.0f && paintedLevel != 0.0f))
    {
        paintedLevel = level;
        repaint (meterWell().getSmallestIntegerContainer());
        repainted = true;
    }

    if (miniatureChanged)
    {
        // The whole miniature is repainted here, so the new position is simply taken over. The
        // area is widened by 2 px (at scale 1) on each side because the play head's glow spills
        // over the ends.
        playhead = p;
        repaint (miniatureArea().expanded (2.0f * scale, 0.0f).getSmallestIntegerContainer());
        repainted = true;
    }
    else if (std::abs (p - playhead) > playheadStep)
    {
        // The old strip has to be requested before playhead is overwritten, or the line would stay
        // behind where it was.
        repaint (playheadStrip (playhead));
        playhead = p;
        repaint (playheadStrip (playhead));
        repainted = true;
    }

    return repainted;
}

juce::uint8 TrackLane::flashTint (float flashLevel)
{
    // Written as a negated comparison so that a NaN ends here too.
    if (! (flashLevel > flashVisible))
        return 0;

    // In steps of three, a level or two of colour each, which nobody tells apart on a fading
    // flash: a flash then repaints its whole miniature on half as many frames.
    const int exact = juce::roundToInt (juce::jlimit (0.0f, 1.0f, flashLevel * 0.1f) * 255.0f);
    // Rounds to the nearest multiple of three: a flash of 0.5 gives 12.75, rounded to 13, then 12.
    // A full flash gives 27, the largest tint, so tints divided by three run from 0 to 9 and can
    // index the layer cache.
    return (juce::uint8) (3 * ((exact + 1) / 3));
}

juce::Rectangle<int> TrackLane::playheadStrip (float fraction) const
{
    const auto m = miniatureArea();
    // Uses the same formula as paintMiniature; if the two drifted apart, the play head would be
    // drawn partly outside the repainted strip.
    const float xp = m.getX() + fraction * m.getWidth();
    // The glow is 4 px wide at scale 1; a pixel more either side for its antialiased edges.
    return juce::Rectangle<float> (xp - 2.0f * scale - 1.0f, m.getY(), 4.0f * scale + 2.0f, m.getHeight())
        .getSmallestIntegerContainer();
}

bool TrackLane::isMuted() const
{
    // Boolean parameters are held as floats, 0 or 1, hence the middle as threshold. Without a
    // parameter the track counts as not muted.
    return muteValue != nullptr && muteValue->load() > 0.5f;
}

bool TrackLane::isSoloed() const
{
    return soloValue != nullptr && soloValue->load() > 0.5f;
}

juce::Rectangle<float> TrackLane::body() const
{
    const float s = scale;
    // The margin of 2 by 1.5 (times the scale) leaves room for the halo paintBody draws around a
    // selected lane.
    return { 2.0f * s, 1.5f * s, juce::jmax (0.0f, (float) getWidth() - 4.0f * s),
             juce::jmax (0.0f, (float) getHeight() - 3.0f * s) };
}

TrackLane::Columns TrackLane::columns() const
{
    // Number, name and information, miniature; the text ends 8 s before the buttons.
    const float s = scale;
    const auto b = body();
    // Needs resized to have placed the mute button. For a lane 900 px wide at scale 1 the button
    // starts at 746, so the text ends at 738.
    const float textEnd = (float) muteButton.getX() - 8.0f * s;

    Columns c;
    c.left = juce::jmin (textEnd, 16.0f * s);
    c.numberWidth = juce::jmin (textEnd - c.left, 24.0f * s);
    const float rest = textEnd - c.left - c.numberWidth;
    c.nameX = c.left + c.numberWidth;
    // Name and information get at most 230 px at scale 1 and at most 42 % of what is left.
    // Continuing the example: rest is 738 - 16 - 24 = 698, the name column 230 wide from x = 40,
    // and the miniature runs from 278 to 730.
    c.nameWidth = juce::jmin (rest, 230.0f * s, 0.42f * rest);
    c.miniature = { c.nameX + c.nameWidth + 8.0f * s, b.getY() + 6.0f * s,
                    juce::jmax (0.0f, rest - c.nameWidth - 16.0f * s), juce::jmax (0.0f, b.getHeight() - 12.0f * s) };
    return c;
}

juce::Rectangle<float> TrackLane::miniatureArea() const
{
    return columns().miniature;
}

juce::Rectangle<float> TrackLane::meterWell() const
{
    const float s = scale;
    const float w = (float) getWidth(), h = (float) getHeight();
    // The same 10 px that resized keeps free at the right edge; the well is inset by 2.5 px on
    // either side of it, at scale 1.
    const float strip = juce::jmin (w, 10.0f * s);
    return { w - strip + 2.5f * s, 7.0f * s, juce::jmax (0.0f, strip - 5.0f * s), juce::jmax (0.0f, h - 14.0f * s) };
}

void TrackLane::setBackdrop (Backdrop paintBeneath)
{
    backdrop = std::move (paintBeneath);
    // The body layer has the old backdrop baked in. Once it is redrawn, paint also drops the
    // miniature layers copied from it.
    bodyLayer.clear();
    setOpaque (backdrop != nullptr);
}

// The order matters beyond overlap: the body layer must be up to date before paintMiniature, whose
// composites are cut from its image. Only parts that change often, such as the meter's level and
// the play head, are drawn straight onto the lane.
void TrackLane::paint (juce::Graphics& g)
{
    const float s = scale;
    const auto c = trackColours[track & 7];
    const bool selected = shown.selected;
    const bool muted = isMuted();
    // A copy, so a loop replaced meanwhile stays alive while it is drawn.
    const auto loop = shown.loop;
    const auto b = body();
    const auto cols = columns();
    const auto well = meterWell();
    // Layers are made in physical pixels and drawn back at 1 / pixelScale, so they stay sharp on a
    // high-density display.
    const float pixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();

    // A loop's miniature layer holds the body beneath it: copied once, not twice.
    const bool waveShown = loop != nullptr && ! loop->isMidi && loop->original != nullptr;
    const auto miniatureBounds = cols.miniature.expanded (1.0f).getSmallestIntegerContainer();

    // Selection changes the body's colours and the scale its margins and corners, neither of which
    // can be read from the finished image.
    if (bodyLayerSelected != selected || bodyLayerScale != s)
    {
        bodyLayer.clear();
        bodyLayerSelected = selected;
        bodyLayerScale = s;
    }

    {
        juce::Graphics::ScopedSaveState saved (g);

        // The exclusion lasts until the saved state is restored at the end of this block, so the
        // miniature can then be painted into the hole.
        if (waveShown)
            g.excludeClipRegion (miniatureBounds);

        bodyLayer.fill (
            g, *this,
            [&] (juce::Graphics& layer)
            {
                if (backdrop != nullptr)
                {
                    juce::Graphics::ScopedSaveState beneath (layer);
                    backdrop (layer);
                }

                // The body's soft edges are blended over the backdrop from an image of their
                // own, as over the parent when the lane had no backdrop, so they come out the same.
                juce::Image bodyImage (juce::Image::ARGB,
                                       juce::jmax (1, juce::roundToInt ((float) getWidth() * pixelScale)),
                                       juce::jmax (1, juce::roundToInt ((float) getHeight() * pixelScale)), true);
                {
                    // The graphics context lives in a scope of its own so that drawing into the
                    // image is finished before the image is used as a fill.
                    juce::Graphics bodyGraphics (bodyImage);
                    bodyGraphics.addTransform (juce::AffineTransform::scale (pixelScale));
                    paintBody (bodyGraphics, b, c, selected);
                }
                layer.setFillType (juce::FillType (bodyImage, juce::AffineTransform::scale (1.0f / pixelScale)));
                layer.fillRect (getLocalBounds());
                layer.setColour (palette::field);
                layer.fillRoundedRectangle (cols.miniature, 4.0f * s);
                layer.fillRoundedRectangle (well, 1.5f * s);
            });

        // The composites contain a copy of the body's pixels and would go on showing the old ones.
        if (bodyLayer.wasRedrawn())
            dropMiniatureLayers();
    }

    // The colour bar is drawn directly: its rounded ends land between pixels, and blended
    // from a layer they would come out a few levels brighter.
    const juce::Rectangle<float> bar (b.getX() + 5.0f * s, b.getY() + 5.0f * s, 4.0f * s,
                                      juce::jmax (0.0f, b.getHeight() - 10.0f * s));

    if (g.clipRegionIntersects (bar.expanded (1.0f).getSmallestIntegerContainer()))
    {
        g.setColour (muted ? c.withAlpha ((juce::uint8) 0x40) : c);
        g.fillRoundedRectangle (bar, 2.0f * s);
    }

    // A frame's repaint covers only the miniature or the meter: the texts need not be laid out again.
    if (g.getClipBounds().getX() < px (cols.nameX + cols.nameWidth))
        paintTexts (g, cols, muted);

    if (g.clipRegionIntersects (miniatureBounds))
        paintMiniature (g, loop.get(), cols.miniature, c, muted);

    // The gradient spans the whole well, not the filled part, so a given height keeps its shade as
    // the level moves; above hotLevel its top colour changes.
    const float filled = well.getHeight() * meterFraction (level);

    if (filled > 0.0f)
    {
        g.setGradientFill (juce::ColourGradient (c.darker (0.3f), 0.0f, well.getBottom(),
                                                 level > hotLevel ? palette::coral : palette::cream, 0.0f, well.getY(),
                                                 false));
        g.fillRoundedRectangle (well.withTop (well.getBottom() - filled), 1.5f * s);
    }

    // Drawn last so that it lies over everything the lane paints itself.
    if (dragOver)
        drawDropHighlight (g, b, c, s);
}

void TrackLane::dropMiniatureLayers()
{
    // Releases the images; miniatureLayer builds each again when its tint is next asked for.
    for (auto& layer : miniatureLayers)
        layer = {};
}

// Returns the finished miniature for one tint, building it on first use from the body, the tint
// and the waveform, in that order. Both source layers must be current when it is called. The
// reference points into the cache and is good until the layers are dropped.
const juce::Image& TrackLane::miniatureLayer (juce::uint8 tint, juce::Rectangle<int> bounds, float pixelScale)
{
    // Tints are multiples of three, so each has its own slot: 0 goes to slot 0, 12 to slot 4. The
    // minimum keeps a larger tint inside the array.
    auto& image = miniatureLayers[(size_t) juce::jmin ((int) miniatureLayers.size() - 1, tint / 3)];

    if (image.isNull())
    {
        const auto m = columns().miniature;
        image =
            juce::Image (juce::Image::ARGB, juce::jmax (1, juce::roundToInt ((float) bounds.getWidth() * pixelScale)),
                         juce::jmax (1, juce::roundToInt ((float) bounds.getHeight() * pixelScale)), true);
        juce::Graphics layer (image);
        // Moves the corner of bounds to the image's origin, then scales, so the drawing below can
        // use lane coordinates.
        layer.addTransform (
            juce::AffineTransform::translation ((float) -bounds.getX(), (float) -bounds.getY()).scaled (pixelScale));
        // The body image starts at the lane's origin and needs scaling only; the waveform image
        // further down starts at the corner of bounds and has to be shifted there as well.
        layer.setFillType (juce::FillType (bodyLayer.image(), juce::AffineTransform::scale (1.0f / pixelScale)));
        layer.fillRect (bounds);

        if (tint > 0)
        {
            layer.setColour (trackColours[track & 7].withAlpha (tint));
            layer.fillRoundedRectangle (m, 4.0f * scale);
        }

        layer.setFillType (juce::FillType (waveLayer,
                                           juce::AffineTransform::scale (1.0f / pixelScale)
                                               .translated ((float) bounds.getX(), (float) bounds.getY())));
        layer.fillRect (bounds);
    }

    return image;
}

void TrackLane::paintTexts (juce::Graphics& g, const Columns& cols, bool muted)
{
    const float s = scale;
    const auto c = trackColours[track & 7];
    const auto b = body();
    const float nameX = cols.nameX, nameWidth = cols.nameWidth;

    // The number takes the track's colour when selected and, unlike the name, is not dimmed by
    // mute.
    g.setColour (shown.selected ? c : palette::mutedText);
    g.setFont (uiFont (13.0f * s, juce::Font::bold));
    g.drawText (juce::String (track + 1), juce::Rectangle<float> (cols.left, b.getY(), cols.numberWidth, b.getHeight()),
                juce::Justification::centred, false);

    const bool empty = shown.empty;
    g.setColour (empty ? palette::dimText : palette::text.withAlpha ((juce::uint8) (muted ? 0x80 : 0xf2)));
    g.setFont (uiFont (juce::jmin (0.42f * b.getHeight(), 13.5f * s), juce::Font::bold));
    // Name and information share the height 55 to 45, one aligned to the bottom and the other to
    // the top, so they meet at the dividing line. Long text is squeezed to 85 % of its width
    // before it is shortened.
    g.drawFittedText (empty ? juce::String ("Faixa vazia") : shown.name,
                      { px (nameX), px (b.getY()), px (nameWidth), px (0.55f * b.getHeight()) },
                      juce::Justification::bottomLeft, 1, 0.85f);

    g.setColour (shown.failed ? palette::coral : palette::mutedText);
    g.setFont (uiFont (juce::jmin (0.34f * b.getHeight(), 11.0f * s), juce::Font::plain));
    g.drawFittedText (shown.info,
                      { px (nameX), px (b.getY() + 0.55f * b.getHeight()), px (nameWidth), px (0.45f * b.getHeight()) },
                      juce::Justification::topLeft, 1, 0.85f);
}

void TrackLane::paintBody (juce::Graphics& g, juce::Rectangle<float> b, juce::Colour c, bool selected)
{
    const float s = scale;

    if (selected)
    {
        // The halo goes first, since it is a filled shape and would cover the body. Its radius is
        // the body's 7 plus the 1.5 it grows by, which keeps both corners concentric.
        g.setColour (c.withAlpha ((juce::uint8) 0x1a));
        g.fillRoundedRectangle (b.expanded (1.5f * s), 8.5f * s);
    }

    g.setGradientFill (juce::ColourGradient ((selected ? palette::laneSelectedTop : palette::laneTop), 0.0f, b.getY(),
                                             (selected ? palette::laneSelectedBottom : palette::laneBottom), 0.0f,
                                             b.getBottom(), false));
    g.fillRoundedRectangle (b, 7.0f * s);

    if (selected)
    {
        g.setColour (c.withAlpha ((juce::uint8) 0xbf));
        g.drawRoundedRectangle (b, 7.0f * s, 1.3f);
    }
    else
    {
        g.setColour (palette::border);
        g.drawRoundedRectangle (b, 7.0f * s, 1.0f);
    }
}

// Picks one of four pictures: the waveform of an audio loop, the notes of a MIDI clip, a loading
// text or an invitation to drop something. A drawable loop wins over the loading text, so it stays
// visible while another one loads.
void TrackLane::paintMiniature (juce::Graphics& g, const tvl::LoopData* loop, juce::Rectangle<float> m, juce::Colour c,
                                bool muted)
{
    const float s = scale;

    if (loop != nullptr && ! loop->isMidi && loop->original != nullptr)
    {
        // One overview column per whole pixel of width, with a floor of 8 for a lane squeezed to
        // almost nothing.
        const int columns = juce::jmax (8, (int) m.getWidth());

        if (overviewSource != loop || overview.size() != (size_t) columns)
        {
            overview = computeOverview (*loop->original, columns);
            overviewSource = loop;
        }

        const float pixelScale = g.getInternalContext().getPhysicalPixelScaleFactor();
        // A pixel beyond the area, for the outline's antialiased ends.
        const auto bounds = m.expanded (1.0f).getSmallestIntegerContainer();

        // Everything the waveform image depends on is compared here, apart from the track colour,
        // which is fixed for the lane. Anything new that affects its look has to join this list.
        if (waveLayer.isNull() || waveLayerSource != loop || waveLayerArea != m || waveLayerMuted != muted
            || waveLayerPixelScale != pixelScale)
        {
            waveLayer =
                juce::Image (juce::Image::ARGB, juce::jmax (1, juce::roundToInt (bounds.getWidth() * pixelScale)),
                             juce::jmax (1, juce::roundToInt (bounds.getHeight() * pixelScale)), true);
            juce::Graphics layer (waveLayer);
            layer.addTransform (juce::AffineTransform::translation ((float) -bounds.getX(), (float) -bounds.getY())
                                    .scaled (pixelScale));
            layer.setGradientFill (juce::ColourGradient (
                c.withAlpha ((juce::uint8) (muted ? 0x40 : 0xd9)), 0.0f, m.getY(),
                c.darker (0.6f).withAlpha ((juce::uint8) (muted ? 0x33 : 0xb2)), 0.0f, m.getBottom(), false));
            // Traced over the whole lane, as a full repaint traces it, so the cut edges stay outside.
            layer.fillPath (
                overviewOutline (overview, m.getX(), m.getCentreY(), 0.46f * m.getHeight(), 0.0f, (float) getWidth()));
            waveLayerSource = loop;
            waveLayerArea = m;
            waveLayerMuted = muted;
            waveLayerPixelScale = pixelScale;
            // The composites hold the previous waveform; without this they would hide the one just
            // drawn.
            dropMiniatureLayers();
        }

        // As a rectangle filled with the layer, so only the rectangles repainted are copied.
        g.setFillType (juce::FillType (miniatureLayer (flashTint (flash), bounds, pixelScale),
                                       juce::AffineTransform::scale (1.0f / pixelScale)
                                           .translated ((float) bounds.getX(), (float) bounds.getY())));
        g.fillRect (bounds);

        // A negative position means there is nothing to mark. The line is drawn over the composite
        // and not into it, so moving it rebuilds no image.
        if (playhead >= 0.0f)
        {
            const float xp = m.getX() + playhead * m.getWidth();
            g.setColour (palette::cream.withAlpha ((juce::uint8) 0x40));
            g.fillRect (xp - 2.0f * s, m.getY(), 4.0f * s, m.getHeight());
            g.setColour (palette::cream);
            g.fillRect (xp - 0.6f, m.getY(), 1.2f, m.getHeight());
        }
    }
    else if (loop != nullptr && loop->isMidi)
    {
        const double length = clipLengthForDrawing (loop->midiLengthBeats);
        const auto range = noteRowsOf (loop->notes);
        const float rows = (float) range.rows;
        g.setColour (c.withAlpha ((juce::uint8) 0xd9));

        for (const auto& note : loop->notes)
        {
            // Time runs across and pitch upwards. In a 4-beat clip on 400 px, a half-beat note at
            // beat 1 starts 100 px in and is 50 px wide; with lowest 60 and 12 rows on 36 px, note
            // 62 has its top 9 px above the bottom. The 1.5 px minimum keeps very short notes and
            // crowded rows visible.
            const juce::Rectangle<double> box (
                m.getX() + note.startBeat / length * m.getWidth(),
                m.getBottom() - (double) (note.note - range.lowest + 1) / rows * m.getHeight(),
                juce::jmax (1.5, note.lengthBeats / length * m.getWidth()), juce::jmax (1.5f, m.getHeight() / rows));
            // Clipped here: an unchecked note from a song may reach far beyond the lane.
            const auto visible = box.getIntersection (m.toDouble()).toFloat();

            if (! visible.isEmpty())
                g.fillRect (visible);
        }
    }
    else if (shown.loading)
    {
        g.setColour (palette::gold.withAlpha ((juce::uint8) 0x80));
        g.setFont (uiFont (11.0f * s, juce::Font::plain));
        g.drawText (juce::String::fromUTF8 ("carregando…"), m, juce::Justification::centred, true);
    }
    else
    {
        g.setColour (palette::dimText.withAlpha ((juce::uint8) 0xcc));
        g.setFont (uiFont (10.5f * s, juce::Font::plain));
        g.drawText ("solte um loop ou arquivo aqui", m, juce::Justification::centred, true);
    }
}
