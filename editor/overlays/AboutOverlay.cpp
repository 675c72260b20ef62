/*
 * Composes the About text and shows it in a read-only, scrolling editor over a nearly opaque
 * backdrop. The constructor counts the library entries and fills the editor once, so the text
 * stays as it was when the panel was built. paint and resized use the same fixed margins and have
 * to change together. The close button does no more than run onClose, which leaves removing the
 * panel to the owner.
 */
#include "editor/overlays/AboutOverlay.h"

#include "editor/KeyCommands.h"

#include "library/EmbeddedResources.h"
#include "library/LibraryIndex.h"
#include "ui/LoopsLookAndFeel.h"

juce::String buildAboutText (int libraryEntries, int availableEntries, const juce::String& notices)
{
    // Accented literals need fromUTF8, since juce::String's plain char pointer constructor expects
    // ASCII.
    const auto paragraph = [] (const char* utf8) { return juce::String::fromUTF8 (utf8) + "\n\n"; };

    juce::String text;
    text << "Tarvonix Zovad " << JucePlugin_VersionString << "\n\n";
    text << paragraph ("Uma DAW de loops dentro do plugin: solte um loop, o fatiamento é automático, aperte VARIAR.");
    text << "Biblioteca interna: " << libraryEntries << " loops sintetizados (" << availableEntries
         << paragraph (" disponíveis neste computador) — baterias de vários estilos, percussão, baixos, pianos, "
                       "órgão, pads, plucks e arpejos. Violão, metais e cordas acústicos não fazem parte da "
                       "biblioteca interna: importe seus próprios WAV, MP3, AIFF, FLAC ou MIDI.");
    text << shortcutsParagraph() << "\n\n";
    text << paragraph ("MIDI do host: canal 1 toca a faixa selecionada; canais 2–9 tocam as faixas 1–8. Nota C1 (36) = "
                       "fatia 1, C#1 = fatia 2… Em faixas MIDI, as notas tocam o sintetizador.");
    text << paragraph ("Time-stretch de alta qualidade: Rubber Band Library (licença GPL).");
    text << notices;
    return text;
}

AboutOverlay::AboutOverlay (std::function<void()> onCloseToUse) : onClose (std::move (onCloseToUse))
{
    const auto& library = tvl::getLibraryIndex();
    int available = 0;

    for (const auto& entry : library)
        if (entry.available)
            ++available;

    text.setMultiLine (true, true);
    text.setReadOnly (true);
    text.setScrollbarsShown (true);
    text.setCaretVisible (false);
    const auto about = buildAboutText (library.size(), available, tvl::getEmbeddedText (tvl::noticesResource));
    // TextEditor applies a font to text inserted afterwards, so this must precede setText.
    text.setFont (uiFont (13.5f));
    text.setText (about, false);
    addAndMakeVisible (text);

    closeButton.onClick = [this]
    {
        // onClose is public and may be empty; a click then does nothing.
        if (onClose != nullptr)
            onClose();
    };
    addAndMakeVisible (closeButton);
}

void AboutOverlay::paint (juce::Graphics& g)
{
    const int w = getWidth();
    const int h = getHeight();

    g.fillAll (palette::window.withAlpha ((juce::uint8) 0xf0));
    // jmax keeps the size from going negative in a small window: a width of 100 would otherwise
    // give -20.
    drawPanel (g, { 60.0f, 40.0f, (float) juce::jmax (0, w - 120), (float) juce::jmax (0, h - 80) }, 12.0f, 1.0f);

    g.setColour (palette::cream);
    g.setFont (serifFont (30.0f));
    g.drawText ("Tarvonix Zovad",
                juce::Rectangle<int> (88, 58, juce::jmax (0, w - 176), juce::jmin (juce::jmax (0, h - 116), 40)),
                juce::Justification::centredLeft, true);
}

void AboutOverlay::resized()
{
    // The first inset is the panel's margin in paint, the second its padding; the 48 pixels below
    // clear the 40 pixel heading. At 1280 x 800 the text ends up 1104 wide and 800 - 116 - 48 - 36
    // - 12 = 588 high.
    auto content = getLocalBounds().reduced (60, 40).reduced (28, 18);
    content.removeFromTop (48);

    auto buttonRow = content.removeFromBottom (36);
    closeButton.setBounds (buttonRow.removeFromRight (juce::jmin (140, buttonRow.getWidth())));

    content.removeFromBottom (12);
    text.setBounds (content);
}
