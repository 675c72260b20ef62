#pragma once

#include "engine/Engine.h"
#include "ui/ComponentLayer.h"
#include "ui/DropHandling.h"
#include "ui/WaveformOverview.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

/** What a track lane shows of its track: the loop in place (for the miniature),
    the name and information line, and the states its texts and menu follow.
*/
struct LaneTrack
{
    std::shared_ptr<const tvl::LoopData> loop;
    bool empty = true; // no source: "Faixa vazia", nothing to clear
    juce::String name;
    juce::String info;   // the information line
    bool failed = false; // the information line is the last load's error
    bool loading = false;
    bool loopMode = false;
    bool selected = false;
};

/** The IDs of the parameters a lane's controls are attached to. */
struct LaneParameterIds
{
    juce::String mute, solo, volume;
};

/** One row of the track list: number, name, information line, a miniature of
    the loop with its play head and trigger flash, a level meter and the track's
    mute, solo and volume. A press selects the track, a double-click imports, the
    right button opens the lane menu; drops load onto the lane's track (the drag
    handlers are TrackDropTarget's). Message thread only.
*/
class TrackLane final : public juce::Component,
                        public TrackDropTarget
{
public:
    /** Menu ids of the lane menu. */
    enum MenuItem
    {
        importItem = 1,
        exportItem,
        stepsModeItem,
        loopModeItem,
        clearItem
    };

    /** The engine is read for the track's play head and trigger counter, and its
        peak is taken (read and reset); the controls are attached to ids in state. */
    TrackLane (tvl::Engine& engine, juce::AudioProcessorValueTreeState& state, const LaneParameterIds& ids, int track);
    ~TrackLane() override;

    /** Shows the track as it stands now, repainting when that changed; the editor
        hands it on every change message of the processor. Message thread. */
    void show (LaneTrack newShown);

    /** The per-frame animation: reads the track's play head and trigger counter,
        takes the engine's peak (read and reset) while metersLive says so (none:
        never), and repaints only the miniature or the meter when
        they moved; the whole lane when its mute or solo switch changed, whoever
        changed it (a click, the host, automation). Message thread, once per display frame;
        allocates nothing. Returns whether it asked for a repaint.
    */
    bool tick();

    /** The lane menu as it stands now; the items' enabled and ticked states follow
        the track. Message thread.
    */
    juce::PopupMenu buildLaneMenu() const;

    /** Does what a chosen lane menu id asks; 0 (dismissed) and unknown ids do nothing.
        Message thread.
    */
    void applyLaneMenuResult (int id);

    /** Where the miniature and the meter well are drawn, in lane pixels. */
    juce::Rectangle<float> miniatureArea() const;
    juce::Rectangle<float> meterWell() const;

    /** Draws what the parent shows beneath the lane, in lane coordinates. Once given, the
        lane draws it into its own layer and is opaque, so its repaints paint nothing of
        the parent. Message thread.
    */
    void setBackdrop (Backdrop paintBeneath);

    // ---- juce::Component
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    std::function<void (int)> onSelect;
    std::function<void (int)> onImport;
    std::function<void (int)> onExport;
    /** The lane menu's mode items: 0 steps, 1 loop. */
    std::function<void (int track, int mode)> onSetMode;
    std::function<void (int)> onClear;
    /** Whether the output may sound, so that the meter takes the peaks; asked every frame. */
    std::function<bool()> metersLive;
    float scale = 1.0f;
    const int track;
    juce::TextButton muteButton { "M" };
    juce::TextButton soloButton { "S" };
    juce::Slider volumeSlider;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> muteAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> soloAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> volumeAttachment;
    const tvl::LoopData* overviewSource = nullptr; // identity only, never dereferenced
    WaveformOverview overview;
    // The miniature's filled waveform, drawn once for its loop, area, mute and pixel
    // scale: a frame's repaint copies it around the play head instead of filling the
    // outline again.
    juce::Image waveLayer;
    const tvl::LoopData* waveLayerSource = nullptr; // identity only, never dereferenced
    juce::Rectangle<float> waveLayerArea;
    bool waveLayerMuted = false;
    float waveLayerPixelScale = 0.0f;
    // The backdrop, the body and the empty miniature and meter well, drawn once per size,
    // scale, selection and place in the parent.
    ComponentLayer bodyLayer;
    bool bodyLayerSelected = false;
    float bodyLayerScale = 0.0f;
    // The miniature of a loop as each flash tint shows it, body and waveform included: a
    // frame's repaint copies one of them and draws the play head over it. Made when a tint
    // is first shown; dropped with the layers they are made of.
    std::array<juce::Image, 10> miniatureLayers;
    float playhead = -1.0f;
    float flash = 0.0f;
    float level = 0.0f;
    int lastTrigger = 0;

private:
    struct Columns
    {
        float left = 0.0f, numberWidth = 0.0f, nameX = 0.0f, nameWidth = 0.0f;
        juce::Rectangle<float> miniature;
    };

    int dropTrack() const override { return track; }
    Columns columns() const;
    juce::Rectangle<float> body() const;
    bool isMuted() const;
    bool isSoloed() const;
    void paintTexts (juce::Graphics& g, const Columns& cols, bool muted);
    void paintMiniature (juce::Graphics& g, const tvl::LoopData* loop, juce::Rectangle<float> area, juce::Colour colour,
                         bool muted);
    // The lane's body: the selection glow, the panel and its outline.
    void paintBody (juce::Graphics& g, juce::Rectangle<float> body, juce::Colour colour, bool selected);
    void showLaneMenu();
    // The alpha of the flash's tint over the miniature, in steps of 3; 0 once the flash is out.
    static juce::uint8 flashTint (float flashLevel);
    // What a play head at this fraction covers, glow included, in lane pixels.
    juce::Rectangle<int> playheadStrip (float fraction) const;

    tvl::Engine& engine;
    LaneTrack shown;

    // The miniature for the flash's tint, made from the body and waveform layers when missing.
    const juce::Image& miniatureLayer (juce::uint8 tint, juce::Rectangle<int> bounds, float pixelScale);
    void dropMiniatureLayers();

    Backdrop backdrop;
    const std::atomic<float>* muteValue = nullptr;
    const std::atomic<float>* soloValue = nullptr;
    float paintedLevel = 0.0f;                     // the level the meter showed at its last repaint
    juce::uint8 paintedTint = 0;                   // the flash tint the miniature showed at its last repaint
    bool paintedMute = false, paintedSolo = false; // the switches the lane showed at its last full repaint

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TrackLane)
};
