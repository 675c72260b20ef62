#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The dark-gold theme: named colours, the track colours, the two font families,
// the "hint" and "accent" component properties, a few shared drawing helpers and
// the look-and-feel that draws the standard widgets in the theme.
// Everything here is message-thread only.

namespace palette
{
inline const juce::Colour window { 0xff0b0b0d };
inline const juce::Colour field { 0xff0e0e11 };
inline const juce::Colour panel { 0xff121215 };
inline const juce::Colour popup { 0xff17171a };
inline const juce::Colour border { 0xff2b2b31 };
inline const juce::Colour dimText { 0xff5c5a56 };
inline const juce::Colour mutedText { 0xff8d8a84 };
inline const juce::Colour text { 0xffe9e4da };
inline const juce::Colour cream { 0xfff3dcaa };
inline const juce::Colour gold { 0xffd9b46c };
inline const juce::Colour goldDark { 0xff8a6a32 };
inline const juce::Colour coral { 0xffe0705e };

// Shades of the surfaces drawn as gradients, top to bottom.
inline const juce::Colour windowGlow { 0xff1c1c21 }; // the window's background at its top
inline const juce::Colour headerTop { 0xff1e1e23 };
inline const juce::Colour headerBottom { 0xff141417 };
inline const juce::Colour statusBar { 0xff0f0f12 };
inline const juce::Colour panelTop { 0xff1a1a1f };
inline const juce::Colour buttonTop { 0xff1f1f24 };
inline const juce::Colour buttonTopHot { 0xff26262c }; // under the mouse
inline const juce::Colour buttonBottom { 0xff131316 };
inline const juce::Colour iconButtonTopHot { 0xff28282e };
inline const juce::Colour playTop { 0xff24242a };
inline const juce::Colour playTopHot { 0xff2c2c33 };
inline const juce::Colour handleTop { 0xff1e1e23 };
inline const juce::Colour onAccent { 0xff141414 }; // a mark drawn on a lit accent
inline const juce::Colour laneTop { 0xff17171b };
inline const juce::Colour laneBottom { 0xff111114 };
inline const juce::Colour laneSelectedTop { 0xff222228 };
inline const juce::Colour laneSelectedBottom { 0xff17171b };

// The step grid's cells.
inline const juce::Colour stepCell { 0xff1b1b20 };    // the first of each group of four
inline const juce::Colour stepCellAlt { 0xff161619 }; // the groups between
inline const juce::Colour stepShine { 0x2effffff };   // the line along a lit cell's top
inline const juce::Colour stepBarTrack { 0x59000000 };
inline const juce::Colour stepBar { 0xd9141414 };
inline const juce::Colour stepLabel { 0xe6121212 };
} // namespace palette

/** One colour per track; index it with (track & 7). */
inline const juce::Colour trackColours[8] { juce::Colour (0xffe0b062), juce::Colour (0xffe0895e),
                                            juce::Colour (0xffd9737f), juce::Colour (0xffb48be0),
                                            juce::Colour (0xff7fb2e0), juce::Colour (0xff5fc4b8),
                                            juce::Colour (0xff9cc46a), juce::Colour (0xffc9b27a) };

/** Stores the help text the editor's status line shows while the mouse is over the component. */
void setHint (juce::Component& component, const juce::String& text);

/** Stores the colour the look-and-feel draws the component in, as its ARGB bits in an int,
    and repaints the component when that changed. */
void setAccent (juce::Component& component, juce::Colour colour);

/** The component's own accent (never a parent's); palette::gold when it has none. */
juce::Colour accentOf (const juce::Component& component);

/** The first of the preferred family names that is installed, else the first name
    (so the framework's own glyph fallback applies). Names compare exactly, since the
    framework matches family names case-sensitively. */
juce::String pickFontFamily (const juce::StringArray& installed, const juce::StringArray& preferred);

/** The title face: "Georgia" when installed, else Noto Serif or DejaVu Serif. Resolved once. */
juce::Font serifFont (float height);

/** The face of everything else: the first of "Segoe UI", Noto Sans, Open Sans and
    DejaVu Sans that is installed and draws every character of the editor's own texts
    (arrows and the minus sign too), so a line never mixes faces; else the first of them
    installed. Resolved once. styleFlags are juce::Font style flags. */
juce::Font uiFont (float height, int styleFlags = juce::Font::plain);

/** The characters beyond ASCII that the editor's own texts use (labels, hints, the
    About text, the terms and the notices). */
const juce::String& interfaceCharacters();

/** A tempo as text: the whole number when within 0.05 of one, else one decimal
    (halves rounded up, so 120.25 reads "120.3"). */
juce::String formatBpm (double bpm);

/** A tempo with one decimal, halves rounded up (the string conversion alone would
    round an exact tie to even). */
juce::String bpmWithOneDecimal (double bpm);

/** A raised panel: a three-layer shadow below, a vertical body gradient, a faint top
    light and the border outline. */
void drawPanel (juce::Graphics& g, juce::Rectangle<float> area, float cornerSize, float shadowStep);

class LoopsLookAndFeel final : public juce::LookAndFeel_V4
{
public:
    LoopsLookAndFeel();

    /** The interface scale the editor writes on every layout; read at drawing time. */
    float scale = 1.0f;

    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height,
                        bool isScrollbarVertical, int thumbStartPosition, int thumbSize, bool isMouseOver,
                        bool isMouseDown) override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool shouldDrawButtonAsHighlighted,
                         bool shouldDrawButtonAsDown) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted,
                           bool shouldDrawButtonAsDown) override;

    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    juce::Font getPopupMenuFont() override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY, int buttonW,
                       int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LoopsLookAndFeel)
};
