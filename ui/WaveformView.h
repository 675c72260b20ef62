#pragma once

#include "engine/Engine.h"
#include "ui/ComponentLayer.h"
#include "ui/DropHandling.h"
#include "ui/WaveformOverview.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

/** What the waveform view shows of its track: the loop in place (none: the drop
    zone) and, for the drop zone, whether a load runs and the track's status line.
*/
struct WaveformTrack
{
    int track = 0;
    std::shared_ptr<const tvl::LoopData> loop;
    bool loading = false;
    juce::String status; // the last load's error, or empty
};

/** The two lines of an empty track's drop zone: "Carregando…" while it loads,
    and below it the last load's error when there is one, else the formats.
    Any thread; pure.
*/
std::pair<juce::String, juce::String> emptyTrackLines (const WaveformTrack& shown);

/** Which slice markers get their number: the first always, then each at least
    minimumGap right of the last number drawn, and the hovered one whatever the
    spacing (it then counts as the last drawn). markerX in order. Any thread; pure.
*/
std::vector<bool> sliceNumbersShown (const std::vector<float>& markerX, float minimumGap, int hovered);

/** The large view of the selected track: the loop's waveform with its slices and
    play head (a click auditions a slice), a MIDI clip as a piano roll, or a drop
    zone for an empty track. Loops and files dropped here load onto its track
    (the drag handlers are TrackDropTarget's).
    Message thread only.
*/
class WaveformView final : public juce::Component,
                           public TrackDropTarget
{
public:
    /** The engine is read for its play heads, triggers and transport only. */
    explicit WaveformView (const tvl::Engine& engine);
    ~WaveformView() override;

    /** Shows what the track holds now and repaints when that changed; another
        track also drops the cached overview. Message thread.
    */
    void show (WaveformTrack newShown);

    /** The per-frame animation: follows the engine's play head, trigger counter
        and last slice of the track and repaints only the play-head strip or the
        flashing slice when they changed. Message thread, once per display frame;
        reads atomics, allocates nothing. Returns whether it asked for a repaint.
    */
    bool tick();

    /** The area the waveform or the notes are drawn in, below the 16 s number band. */
    juce::Rectangle<float> waveArea() const;

    /** The slice under x (component pixels), or -1 off the wave area or without a
        sliced audio loop. Only x counts.
    */
    int sliceAt (float x) const;

    /** Draws what the parent shows beneath the view, in view coordinates. Once given, the
        view draws it into its own layer and is opaque, so its repaints paint nothing of the
        parent. Message thread.
    */
    void setBackdrop (Backdrop paintBeneath);

    // ---- juce::Component
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    /** A click on a slice asks to hear it. */
    std::function<void (int track, int slice)> onAudition;
    float scale = 1.0f;
    int hoverSlice = -1;
    int flashSlice = -1;
    int overviewWidth = -1;                        // -1: rebuild on the next paint
    const tvl::LoopData* overviewSource = nullptr; // identity only, never dereferenced
    WaveformOverview overview;
    // What a layer of the waveform was drawn for: a loop, its area, colour and pixel scale.
    struct WaveKey
    {
        const tvl::LoopData* source = nullptr; // identity only, never dereferenced
        juce::Rectangle<float> area;
        juce::Colour colour;
        float pixelScale = 0.0f;

        bool operator== (const WaveKey& o) const
        {
            return source == o.source && area == o.area && colour == o.colour && pixelScale == o.pixelScale;
        }
        bool operator!= (const WaveKey& o) const { return ! operator== (o); }
    };
    // The filled and outlined waveform.
    juce::Image waveLayer;
    WaveKey waveLayerKey;
    // Over a backdrop: the backdrop, the field and its outline; and those with the slices at
    // rest and the waveform.
    ComponentLayer bodyLayer;
    juce::Image restLayer;
    WaveKey restLayerKey;
    float playhead = -1.0f;
    float flash = 0.0f;
    int lastTrigger = 0;
    juce::Colour repaintedFlashColour; // the flash tint last asked to be painted

private:
    int dropTrack() const override { return shown.track; }
    void paintEmpty (juce::Graphics& g);
    void paintMidi (juce::Graphics& g, const tvl::LoopData& loop);
    void paintAudio (juce::Graphics& g, const tvl::LoopData& loop);
    void paintBody (juce::Graphics& g);
    // The flashing slice's tint at a flash level; transparent once the flash no longer shows.
    juce::Colour flashColour (float flashLevel) const;
    // The slice bands, the waveform and its centre line.
    void paintWave (juce::Graphics& g, const tvl::LoopData& loop, int hovered, float flashLevel);
    juce::Rectangle<float> sliceBand (const tvl::LoopData& loop, int slice) const;
    juce::Rectangle<int> playheadStrip (float fraction) const;
    float midiPlayFraction (const tvl::LoopData& loop) const;

    const tvl::Engine& engine;
    WaveformTrack shown;
    Backdrop backdrop;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveformView)
};
