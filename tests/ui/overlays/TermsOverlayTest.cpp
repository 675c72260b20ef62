/*
 * Tests the terms overlay from the choice of language to the stored consent. The locale gives a
 * language index, which selects every text. The asking form enables its accept button only while
 * the consent box is ticked, then stores the consent, and calls back only if that worked; the
 * view-only form just closes. Tests that depend on the language set the locale variables before
 * they build an overlay, and those that store consent use a test home created before the
 * processor.
 */
#include "editor/overlays/TermsOverlay.h"
#include "library/Utf8Text.h"
#include "ui/LoopsLookAndFeel.h"
#include "consent/TermsRecord.h"
#include "processor/TarvonixLoopsProcessor.h"
#include "plugin/TestHome.h"
#include "ui/MessagePump.h"
#include "ui/PlayingProcessor.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
using tvl::utf8;

// Pumps messages after the click, because triggerClick() is asynchronous and its effect would
// otherwise not be there when the caller checks it.
void click (juce::Button& button)
{
    button.triggerClick();
    pumpMessages (10);
}

// Sets or clears an environment variable for one scope.
struct ScopedEnv
{
    // A null value clears the variable. The old value is copied before the change, since the
    // pointer from getenv() may not survive setenv().
    ScopedEnv (const char* nameToUse, const char* value) : name (nameToUse)
    {
        if (const char* old = std::getenv (name))
            previous = old, hadValue = true;

        if (value != nullptr)
            setenv (name, value, 1);
        else
            unsetenv (name);
    }

    ~ScopedEnv()
    {
        // A variable that was set but empty is put back as empty, and one that was not set is
        // removed again.
        if (hadValue)
            setenv (name, previous.toRawUTF8(), 1);
        else
            unsetenv (name);
    }

    // Not copied, so the text has to outlive the object; the callers pass string literals.
    const char* name;
    juce::String previous;
    bool hadValue = false;
};

} // namespace

TEST (TermsLanguage, TagsChooseTheLanguage)
{
    struct Case
    {
        const char* tag;
        int language;
    };
    // The indexes are 0 Portuguese, 1 English, 2 Spanish and 3 Italian. Only the language part
    // counts, in either case, and anything unknown, empty or too short falls back to 0.
    const Case cases[] {
        { "pt-PT", 0 }, { "pt-BR", 0 }, { "es-MX", 2 }, { "it-IT", 3 }, { "en-US", 1 },
        { "EN-gb", 1 }, { "de-DE", 0 }, { "", 0 },      { "C", 0 },     { "e", 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (termsLanguageForTag (c.tag), c.language) << c.tag;
}

TEST (TermsLanguage, LocaleTagFromTheFirstSetVariable)
{
    struct Case
    {
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        const char* tag;
    };
    // The first variable that isn't empty wins, in the order LC_ALL, LC_MESSAGES, LANG. Encoding
    // and modifier are cut off and "_" becomes "-", so "ca_ES.UTF-8@valencia" gives "ca-ES". "C"
    // counts as set and hides a more useful LANG.
    const Case cases[] {
        { "", "", "es_MX.UTF-8", "es-MX" },
        { "", "en_US.UTF-8", "pt_BR.UTF-8", "en-US" },
        { "it_IT.UTF-8", "en_US.UTF-8", "pt_BR.UTF-8", "it-IT" },
        { "", "", "ca_ES.UTF-8@valencia", "ca-ES" },
        { "", "", "sr_RS@latin", "sr-RS" },
        { "C", "", "es_MX.UTF-8", "C" },
        { "", "", "", "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (localeTagFromEnvironment (c.lcAll, c.lcMessages, c.lang), c.tag)
            << c.lcAll << "|" << c.lcMessages << "|" << c.lang;

#if JUCE_LINUX
    {
        // The two stronger variables are cleared, or the values of the machine running the test
        // could hide LANG.
        const ScopedEnv all ("LC_ALL", nullptr), messages ("LC_MESSAGES", nullptr), lang ("LANG", "es_MX.UTF-8");
        EXPECT_EQ (detectTermsLanguage(), 2);

        const TermsOverlay overlay ([] {}, true);
        EXPECT_EQ (overlay.title.getText(), utf8 ("Términos de Uso"));
    }
    {
        const ScopedEnv all ("LC_ALL", nullptr), messages ("LC_MESSAGES", "en_GB.UTF-8"), lang ("LANG", "it_IT.UTF-8");
        EXPECT_EQ (detectTermsLanguage(), 1);
    }
#endif
}

TEST (TermsOverlay, LayoutInFixedPixelsNeverNegative)
{
    TestHome home;
    // Fixes the language for the test, whatever the machine's locale is.
    const ScopedEnv all ("LC_ALL", "C");
    // The second argument is whether the form is view-only. The asking form also takes the
    // function that stores the consent and reports whether it succeeded.
    TermsOverlay asking ([] {}, false, [] { return true; });
    TermsOverlay viewing ([] {}, true);

    asking.setSize (1280, 800);
    viewing.setSize (1280, 800);
    // The content is 1280 - 2 * 64 = 1152 px wide and ends at 1216. The language box takes 190 of
    // it and leaves the title 962; the accept button takes 200 and leaves the consent box 952.
    EXPECT_EQ (asking.languageBox.getBounds(), juce::Rectangle<int> (1026, 49, 190, 28));
    EXPECT_EQ (asking.title.getBounds(), juce::Rectangle<int> (64, 46, 962, 34));
    EXPECT_EQ (asking.subtitle.getBounds(), juce::Rectangle<int> (64, 80, 1152, 22));
    EXPECT_EQ (asking.text.getBounds(), juce::Rectangle<int> (64, 110, 1152, 594));
    EXPECT_EQ (asking.acceptButton.getBounds(), juce::Rectangle<int> (1016, 718, 200, 32));
    EXPECT_EQ (asking.consentToggle.getBounds(), juce::Rectangle<int> (64, 720, 952, 28));
    EXPECT_EQ (viewing.closeButton.getBounds(), juce::Rectangle<int> (1076, 718, 140, 32));

    // 318 - 128 leaves exactly the language box's 190 px, so the title is the one that gives way.
    asking.setSize (318, 800);
    EXPECT_EQ (asking.title.getWidth(), 0);
    EXPECT_EQ (asking.languageBox.getWidth(), 190);

    // At 128 px the margins use up the whole width, and the smaller sizes would go negative if
    // they were not limited.
    for (auto size : { juce::Point<int> (128, 800), juce::Point<int> (100, 40), juce::Point<int> (0, 0) })
    {
        for (auto* overlay : { &asking, &viewing })
        {
            overlay->setSize (size.x, size.y);

            for (auto* child : overlay->getChildren())
            {
                EXPECT_EQ (child->getWidth(), 0) << size.toString();
                EXPECT_GE (child->getHeight(), 0) << size.toString();
            }
        }
    }
}

TEST (TermsOverlay, AcceptNeedsConsentStoresFirstAndUnmutesAtOnce)
{
    TestHome home;
    TarvonixLoopsProcessor p;
    ASSERT_FALSE (p.areTermsAccepted());
    ASSERT_TRUE (startPlayingKit (p));
    // The kit is already playing, so the silence comes from the missing consent and not from a
    // lack of notes.
    EXPECT_EQ (loudestOfBlocks (p, 8), 0.0f);

    int doneCalls = 0;
    bool storedBeforeDone = false;
    TermsOverlay overlay (
        [&]
        {
            ++doneCalls;
            // Read inside the callback, because checks made after the click couldn't tell whether
            // storing came before or after it. The file, the stored record and the processor must
            // all agree by then.
            storedBeforeDone = home.settingsFile().existsAsFile() && isTermsAccepted() && p.areTermsAccepted();
        },
        false, [&p] { return p.acceptTerms(); });

    EXPECT_EQ (overlay.closeButton.getParentComponent(), nullptr);
    EXPECT_FALSE (overlay.acceptButton.isEnabled());
    // A click on the disabled button must neither call back nor leave a settings file behind.
    click (overlay.acceptButton);
    EXPECT_EQ (doneCalls, 0);
    EXPECT_FALSE (home.settingsFile().exists());

    click (overlay.consentToggle);
    EXPECT_TRUE (overlay.acceptButton.isEnabled());
    click (overlay.consentToggle);
    EXPECT_FALSE (overlay.acceptButton.isEnabled());
    click (overlay.consentToggle);

    click (overlay.acceptButton);
    EXPECT_EQ (doneCalls, 1);
    EXPECT_TRUE (storedBeforeDone);
    // The same processor goes on playing without a restart, so its sound has to return by itself
    // once the terms are accepted.
    EXPECT_GT (loudestOfBlocks (p, 64), 0.0f);
}

TEST (TermsOverlay, AFailedStoreKeepsAskingInItsLanguageAndSilent)
{
    TestHome home;
    const ScopedEnv all ("LC_ALL", "it_IT.UTF-8");
    // A file where the record's folder belongs: the save cannot create it.
    home.folder.getChildFile ("Tarvonix").replaceWithText ("x");

    TarvonixLoopsProcessor p;
    int doneCalls = 0;
    // Storing goes through the processor, so its failure reaches the overlay as a false result.
    TermsOverlay overlay ([&] { ++doneCalls; }, false, [&p] { return p.acceptTerms(); });
    const auto askingSubtitle = overlay.subtitle.getText();

    click (overlay.consentToggle);
    click (overlay.acceptButton);
    EXPECT_EQ (doneCalls, 0);
    EXPECT_FALSE (p.areTermsAccepted());
    EXPECT_TRUE (overlay.subtitle.getText().startsWith ("Impossibile salvare"));
    EXPECT_EQ (overlay.subtitle.findColour (juce::Label::textColourId), palette::coral);
    // The button stays usable so that the user can try again without ticking the box anew.
    EXPECT_TRUE (overlay.acceptButton.isEnabled());

    // The synchronous notification runs the change handler before the call returns, so no pumping
    // is needed. The failure message must be translated, not replaced by the normal subtitle.
    overlay.languageBox.setSelectedItemIndex (0, juce::sendNotificationSync);
    EXPECT_TRUE (overlay.subtitle.getText().startsWith (utf8 ("Não foi possível")));

    // With the obstacle gone the same button succeeds, and the subtitle returns to the normal
    // request in the language chosen meanwhile. That is why it differs from the Italian one kept
    // at the start.
    home.folder.getChildFile ("Tarvonix").deleteFile();
    click (overlay.acceptButton);
    EXPECT_EQ (doneCalls, 1);
    EXPECT_TRUE (p.areTermsAccepted());
    EXPECT_NE (overlay.subtitle.getText(), askingSubtitle);
    EXPECT_TRUE (overlay.subtitle.getText().startsWith ("Leia e aceite"));
}

TEST (TermsOverlay, ViewOnlyFormClosesWithoutWriting)
{
    TestHome home;
    int doneCalls = 0;
    TermsOverlay overlay ([&] { ++doneCalls; }, true);

    EXPECT_TRUE (overlay.subtitle.getText().isEmpty());
    // Controls that a form doesn't use are not added to it, so having no parent shows that they
    // are absent and not just hidden.
    EXPECT_EQ (overlay.consentToggle.getParentComponent(), nullptr);
    EXPECT_EQ (overlay.acceptButton.getParentComponent(), nullptr);
    EXPECT_EQ (overlay.closeButton.getParentComponent(), &overlay);

    click (overlay.closeButton);
    click (overlay.closeButton);
    // The overlay keeps no closed state of its own: two clicks give two calls, and removing it is
    // left to the callback.
    EXPECT_EQ (doneCalls, 2);
    EXPECT_FALSE (home.folder.getChildFile ("Tarvonix").exists());

    TermsOverlay withoutCallback ({}, true);
    click (withoutCallback.closeButton);
}

TEST (TermsOverlay, SwitchingLanguageReplacesEveryTextAndKeepsTheTick)
{
    TestHome home;
    const ScopedEnv all ("LC_ALL", "C");
    TermsOverlay overlay ([] {}, false, [] { return false; });
    overlay.setSize (1280, 800);
    EXPECT_EQ (overlay.languageBox.getSelectedItemIndex(), 0);
    EXPECT_EQ (overlay.languageBox.getNumItems(), 4);
    // Item ids are the language index plus one, because a ComboBox uses id 0 for no selection.
    EXPECT_EQ (overlay.languageBox.getItemId (0), 1);
    EXPECT_EQ (overlay.languageBox.getItemText (0), utf8 ("Português (Brasil)"));
    EXPECT_TRUE (overlay.text.getText().startsWith ("TERMOS DE USO"));

    click (overlay.consentToggle);
    // Puts the caret at the end so that its return to 0 after a switch can be seen; the assertion
    // below makes sure that it really moved.
    overlay.text.moveCaretToEnd (false);
    ASSERT_GT (overlay.text.getCaretPosition(), 0);

    struct Case
    {
        int index;
        const char* title;
        const char* subtitle;
        const char* consent;
        const char* accept;
        const char* close;
        const char* textStart;
    };
    // Starts away from the selected language 0 and comes back to it last, so each selection is a
    // real change. A ComboBox sends no notification when the same item is chosen again.
    const Case cases[] {
        { 2, "Términos de Uso",
          "Lea y acepte para usar Tarvonix Zovad. Mientras tanto, Tarvonix Zovad permanece en silencio.",
          "He leído y acepto los Términos de Uso", "Aceptar y continuar", "Cerrar", "TÉRMINOS DE USO" },
        { 1, "Terms of Use", "Read and accept to use Tarvonix Zovad. Until then, Tarvonix Zovad stays silent.",
          "I have read and accept the Terms of Use", "Accept and continue", "Close", "TARVONIX ZOVAD TERMS OF USE" },
        { 3, "Termini di Utilizzo",
          "Leggi e accetta per usare Tarvonix Zovad. Nel frattempo, Tarvonix Zovad resta in silenzio.",
          "Ho letto e accetto i Termini di Utilizzo", "Accetta e continua", "Chiudi", "TERMINI DI UTILIZZO" },
        { 0, "Termos de Uso", "Leia e aceite para usar o Tarvonix Zovad. Até lá, o Tarvonix Zovad fica em silêncio.",
          "Li e aceito os Termos de Uso", "Aceitar e continuar", "Fechar", "TERMOS DE USO" },
    };

    for (const auto& c : cases)
    {
        overlay.languageBox.setSelectedItemIndex (c.index, juce::sendNotificationSync);
        EXPECT_EQ (overlay.title.getText(), utf8 (c.title));
        EXPECT_EQ (overlay.subtitle.getText(), utf8 (c.subtitle));
        EXPECT_EQ (overlay.consentToggle.getButtonText(), utf8 (c.consent));
        EXPECT_EQ (overlay.acceptButton.getButtonText(), utf8 (c.accept));
        EXPECT_EQ (overlay.closeButton.getButtonText(), utf8 (c.close));
        EXPECT_TRUE (overlay.text.getText().startsWith (utf8 (c.textStart))) << c.index;
        EXPECT_EQ (overlay.text.getCaretPosition(), 0);
        EXPECT_TRUE (overlay.consentToggle.getToggleState());
        EXPECT_TRUE (overlay.acceptButton.isEnabled());
        // Moves the caret away again, or the next round's check for position 0 would pass without
        // a reset.
        overlay.text.moveCaretToEnd (false);
    }

    // Indexes out of range are limited to the nearest language: 9 becomes 3, Italian, and -1
    // becomes 0, Portuguese. termsText() differs, as 7 gives the text of language 0 and not that
    // of the last one.
    overlay.applyLanguage (9);
    EXPECT_EQ (overlay.title.getText(), "Termini di Utilizzo");
    overlay.applyLanguage (-1);
    EXPECT_EQ (overlay.title.getText(), "Termos de Uso");
    EXPECT_EQ (termsText (7), termsText (0));
}

TEST (TermsOverlay, PaintsTheVeilThePanelAndItsOutline)
{
    TestHome home;
    TermsOverlay overlay ([] {}, true);
    overlay.setSize (1280, 800);

    juce::Image image (juce::Image::ARGB, 1280, 800, true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colours::white);
        overlay.paintEntireComponent (g, false);
    }

    // Compares each colour channel separately. The channel values widen to int before the
    // subtraction, so a negative difference is handled properly by abs().
    const auto near = [&] (int x, int y, juce::uint32 rgb, int tolerance)
    {
        const auto c = image.getPixelAt (x, y);
        const auto want = juce::Colour (rgb);
        return std::abs (c.getRed() - want.getRed()) <= tolerance
            && std::abs (c.getGreen() - want.getGreen()) <= tolerance
            && std::abs (c.getBlue() - want.getBlue()) <= tolerance;
    };

    // White through the veil at alpha 0xf0 gives about (26, 26, 28).
    EXPECT_TRUE (near (10, 10, 0xff1a1a1c, 3)) << image.getPixelAt (10, 10).toString();
    // The panel's background runs from panelTop to panel, so one probe lies just inside its upper
    // edge and the other close to the lower one.
    EXPECT_TRUE (near (60, 32, palette::panelTop.getARGB(), 3)) << image.getPixelAt (60, 32).toString();
    EXPECT_TRUE (near (60, 766, palette::panel.getARGB(), 3)) << image.getPixelAt (60, 766).toString();

    // The outline, goldDark at 0xb2, straddles the panel's edge: warm there, neutral inside.
    const auto warmth = [&] (int x, int y)
    {
        const auto c = image.getPixelAt (x, y);
        return (int) c.getRed() - (int) c.getBlue();
    };

    // The line is centred on the edge and shares its colour between two pixels, so the warmer of
    // the two is taken. The edges tested are the top at y = 28 and the right at x = 1240.
    EXPECT_GT (juce::jmax (warmth (640, 27), warmth (640, 28)), 15);
    EXPECT_GT (juce::jmax (warmth (1239, 400), warmth (1240, 400)), 15);
    EXPECT_LT (std::abs (warmth (640, 36)), 8);
}
