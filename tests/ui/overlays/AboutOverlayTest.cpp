/*
 * Tests the about overlay at two levels: the text builder on its own with chosen counts and
 * notices, and the component with its layout, close callback and painted pixels. The overlay's
 * text is compared with what the builder gives for the process's own library index and embedded
 * notices, so the wording is checked only once. Button clicks arrive through the message queue, so
 * messages have to be pumped before a result is read.
 */
#include "editor/overlays/AboutOverlay.h"
#include "library/Utf8Text.h"
#include "library/EmbeddedResources.h"
#include "library/LibraryIndex.h"
#include "ui/MessagePump.h"

#include <gtest/gtest.h>

namespace
{
using tvl::utf8;

// Holds UTF-8 bytes, so it goes through utf8() before it is compared with a juce::String.
const char* creditLine = "Time-stretch de alta qualidade: Rubber Band Library (licença GPL).";
} // namespace

TEST (AboutOverlay, TextParagraphsInOrderAndEndsAfterTheCreditWithoutNotices)
{
    // The arguments are the number of loops, how many of them are available, and the notices. With
    // empty notices the text stops after the credit and its blank line.
    const auto withoutNotices = buildAboutText (74, 4, {});
    EXPECT_TRUE (withoutNotices.startsWith ("Tarvonix Zovad 0.1.0\n\n"));
    EXPECT_TRUE (withoutNotices.endsWith (utf8 (creditLine) + "\n\n"));
    EXPECT_TRUE (withoutNotices.contains (
        utf8 ("Biblioteca interna: 74 loops sintetizados (4 disponíveis neste computador) — baterias")));
    EXPECT_FALSE (withoutNotices.containsIgnoreCase ("Signalsmith"));

    juce::StringArray paragraphs;
    paragraphs.addTokens (buildAboutText (3, 0, "NOTICES"), "\n", {});
    // Paragraphs are parted by blank lines, which splitting at "\n" turns into empty entries.
    // Removing them leaves title, description, library, shortcuts, MIDI, credit and notices: seven
    // in all.
    paragraphs.removeEmptyStrings();
    ASSERT_EQ (paragraphs.size(), 7);
    EXPECT_TRUE (paragraphs[1].startsWith ("Uma DAW de loops"));
    EXPECT_TRUE (paragraphs[2].startsWith (utf8 ("Biblioteca interna: 3 loops sintetizados (0 disponíveis")));
    EXPECT_TRUE (paragraphs[3].startsWith (utf8 ("Atalhos: Espaço = tocar/parar · Ctrl/Cmd+Z = desfazer")));
    EXPECT_TRUE (paragraphs[3].endsWith (utf8 ("Delete = limpar padrão.")));
    EXPECT_TRUE (paragraphs[4].startsWith (utf8 ("MIDI do host: canal 1 toca a faixa selecionada; canais 2–9")));
    EXPECT_EQ (paragraphs[5], utf8 (creditLine));
    EXPECT_EQ (paragraphs[6], "NOTICES");

    // The overlay itself uses the process's library and the embedded notices.
    int available = 0;
    for (const auto& entry : tvl::getLibraryIndex())
        available += entry.available ? 1 : 0;

    const AboutOverlay overlay ({});
    const auto notices = tvl::getEmbeddedText (tvl::noticesResource);
    // Stops the test if the notices didn't load, since the comparison below would also hold with
    // both sides lacking them.
    ASSERT_TRUE (notices.contains ("Rubber Band Library"));
    // The editor keeps the notices' CRLF line ends as plain line breaks.
    EXPECT_EQ (overlay.text.getText(),
               buildAboutText (tvl::getLibraryIndex().size(), available, notices).removeCharacters ("\r"));
    EXPECT_TRUE (overlay.text.isReadOnly());
    EXPECT_TRUE (overlay.text.isMultiLine());
}

TEST (AboutOverlay, LayoutInFixedPixels)
{
    AboutOverlay overlay ({});

    overlay.setSize (1280, 800);
    // The sides keep 88 px each, 1280 - 176 = 1104. The button ends at the text's right edge,
    // 1192, and starts 12 px below the text.
    EXPECT_EQ (overlay.text.getBounds(), juce::Rectangle<int> (88, 106, 1104, 588));
    EXPECT_EQ (overlay.closeButton.getBounds(), juce::Rectangle<int> (1052, 706, 140, 36));

    overlay.setSize (300, 200);
    // Only 300 - 176 = 124 px remain, so the button shrinks from its 140. The 58 px kept at the
    // bottom put its lower edge at 142, which leaves the text no height.
    EXPECT_EQ (overlay.closeButton.getBounds(), juce::Rectangle<int> (88, 106, 124, 36));

    // Narrower than the two margins together: sizes must stop at zero and not turn negative.
    overlay.setSize (100, 60);
    EXPECT_EQ (overlay.closeButton.getWidth(), 0);
    EXPECT_GE (overlay.text.getHeight(), 0);
}

TEST (AboutOverlay, CloseButtonCallsBack)
{
    int closes = 0;
    AboutOverlay overlay ([&] { ++closes; });
    EXPECT_EQ (overlay.closeButton.getButtonText(), "FECHAR");

    overlay.closeButton.triggerClick();
    // triggerClick() only posts a message; the callback runs when the queue is handled.
    pumpMessages (10);
    EXPECT_EQ (closes, 1);

    // An empty callback has to be checked before it is called, as calling an empty std::function
    // throws.
    AboutOverlay silent ({});
    silent.closeButton.triggerClick();
    pumpMessages (10);
}

TEST (AboutOverlay, PaintsVeilPanelAndCreamTitle)
{
    AboutOverlay overlay ({});
    overlay.setSize (1280, 800);

    juce::Image image (juce::Image::ARGB, 1280, 800, true);
    {
        juce::Graphics g (image);
        // White underneath makes the veil's opacity measurable: the more it lets through, the
        // brighter the pixel outside the panel.
        g.fillAll (juce::Colours::white);
        overlay.paintEntireComponent (g, false);
    }

    const auto veil = image.getPixelAt (20, 400);
    EXPECT_NEAR (veil.getRed(), 25, 3);
    EXPECT_NEAR (veil.getBlue(), 27, 3);

    // Panel body between the text and the panel's left edge.
    const auto body = image.getPixelAt (74, 400);
    EXPECT_NEAR (body.getRed(), 0x16, 4);
    EXPECT_NEAR (body.getBlue(), 0x1a, 4);

    int creamPixels = 0;
    for (int y = 58; y < 98; ++y)
        for (int x = 88; x < 400; ++x)
        {
            const auto c = image.getPixelAt (x, y);
            // The upper limit on blue keeps white or grey pixels from counting as cream.
            creamPixels += (c.getRed() > 200 && c.getGreen() > 180 && c.getBlue() > 120 && c.getBlue() < 200) ? 1 : 0;
        }

    EXPECT_GT (creamPixels, 50);
}
