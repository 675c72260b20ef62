/*
 * Shows the terms in one of four languages and, in the asking form, hands the user's consent to a
 * callback that stores it. The locale picks the first language, and each change in the language
 * box goes through applyLanguage, which refills the texts. Ticking the consent box enables the
 * accept button; accept() then runs onDone only if the callback reports success, and otherwise the
 * subtitle becomes an error message. The string table, the language names and termsText share one
 * index, so their orders must match.
 */
#include "editor/overlays/TermsOverlay.h"
#include "library/Utf8Text.h"

#include "library/EmbeddedResources.h"
#include "ui/LoopsLookAndFeel.h"

namespace
{
// Sizes the string table and bounds the clamp in applyLanguage. A further language also needs a
// name in termsLanguageNames, a case in termsText and a prefix in termsLanguageForTag.
constexpr int numLanguages = 4;

struct TermsUiStrings
{
    const char* title;
    const char* subtitle;
    const char* consent;
    const char* accept;
    const char* close;
    // Takes the subtitle's place when the acceptance could not be stored.
    const char* storeFailed;
};

// By language index; the literals are UTF-8.
const TermsUiStrings termsUiStrings[numLanguages] {
    { "Termos de Uso", "Leia e aceite para usar o Tarvonix Zovad. Até lá, o Tarvonix Zovad fica em silêncio.",
      "Li e aceito os Termos de Uso", "Aceitar e continuar", "Fechar",
      "Não foi possível gravar o aceite. Verifique se a sua pasta pessoal permite gravação e tente de novo." },
    { "Terms of Use", "Read and accept to use Tarvonix Zovad. Until then, Tarvonix Zovad stays silent.",
      "I have read and accept the Terms of Use", "Accept and continue", "Close",
      "The acceptance could not be saved. Check that your home folder can be written to and try again." },
    { "Términos de Uso", "Lea y acepte para usar Tarvonix Zovad. Mientras tanto, Tarvonix Zovad permanece en silencio.",
      "He leído y acepto los Términos de Uso", "Aceptar y continuar", "Cerrar",
      "No se pudo guardar la aceptación. Compruebe que su carpeta personal admite escritura e inténtelo de nuevo." },
    { "Termini di Utilizzo",
      "Leggi e accetta per usare Tarvonix Zovad. Nel frattempo, Tarvonix Zovad resta in silenzio.",
      "Ho letto e accetto i Termini di Utilizzo", "Accetta e continua", "Chiudi",
      "Impossibile salvare l'accettazione. Verifica che la tua cartella personale sia scrivibile e riprova." },
};

using tvl::utf8;
} // namespace

int termsLanguageForTag (const juce::String& tag)
{
    const auto lower = tag.toLowerCase();

    if (lower.startsWith ("pt"))
        return 0;
    if (lower.startsWith ("es"))
        return 2;
    if (lower.startsWith ("it"))
        return 3;
    // English needs its own test because the fallback is Portuguese: "en-GB" gives 1, while
    // "fr-FR" falls through to 0.
    if (lower.startsWith ("en"))
        return 1;
    return 0;
}

juce::String localeTagFromEnvironment (const juce::String& lcAll, const juce::String& lcMessages,
                                       const juce::String& lang)
{
    for (const auto* value : { &lcAll, &lcMessages, &lang })
    {
        // The first variable with a value decides, even if it names no language known here: LC_ALL
        // set to "C" gives "C", and LANG is not consulted.
        if (value->isEmpty())
            continue;

        // Both cuts are needed because a modifier can come without a codeset: "it_IT.UTF-8" ends
        // at the dot, "it_IT@euro" at the at sign, and both give "it-IT".
        return value->upToFirstOccurrenceOf (".", false, false)
            .upToFirstOccurrenceOf ("@", false, false)
            .replaceCharacter ('_', '-');
    }

    return {};
}

int detectTermsLanguage()
{
#if JUCE_LINUX || JUCE_BSD
    // Here the framework reports language names ("Mexican Spanish-Mexico"), not
    // tags, so the tag comes from the locale variables in glibc's order.
    const auto env = [] (const char* name) { return juce::SystemStats::getEnvironmentVariable (name, {}); };
    return termsLanguageForTag (localeTagFromEnvironment (env ("LC_ALL"), env ("LC_MESSAGES"), env ("LANG")));
#else
    return termsLanguageForTag (juce::SystemStats::getDisplayLanguage());
#endif
}

juce::StringArray termsLanguageNames()
{
    return { utf8 ("Português (Brasil)"), "English", utf8 ("Español"), "Italiano" };
}

juce::String termsText (int language)
{
    switch (language)
    {
        case 1:
            return tvl::getEmbeddedText ("termosen_txt");
        case 2:
            return tvl::getEmbeddedText ("termoses_txt");
        case 3:
            return tvl::getEmbeddedText ("termosit_txt");
        default:
            return tvl::getEmbeddedText ("termosptBR_txt");
    }
}

TermsOverlay::TermsOverlay (std::function<void()> onDoneToUse, bool viewOnlyForm, std::function<bool()> acceptToUse)
    : onDone (std::move (onDoneToUse)), viewOnly (viewOnlyForm), acceptTerms (std::move (acceptToUse))
{
    // This stops debug builds only; in a release build accept() returns early when there is no
    // callback.
    jassert (viewOnly || acceptTerms != nullptr);

    title.setFont (serifFont (26.0f));
    title.setColour (juce::Label::textColourId, palette::cream);
    subtitle.setFont (uiFont (13.0f));
    subtitle.setColour (juce::Label::textColourId, palette::mutedText);
    addAndMakeVisible (title);
    addAndMakeVisible (subtitle);

    // Item ids start at 1, as 0 means no selection, but the handler below passes on the zero-based
    // item index that the tables use.
    languageBox.addItemList (termsLanguageNames(), 1);
    languageBox.onChange = [this] { applyLanguage (languageBox.getSelectedItemIndex()); };
    addAndMakeVisible (languageBox);

    text.setMultiLine (true, true);
    text.setReadOnly (true);
    text.setScrollbarsShown (true);
    text.setCaretVisible (false);
    text.setFont (uiFont (13.5f));
    addAndMakeVisible (text);

    consentToggle.onClick = [this] { acceptButton.setEnabled (consentToggle.getToggleState()); };
    acceptButton.onClick = [this] { accept(); };
    closeButton.onClick = [this]
    {
        if (onDone != nullptr)
            onDone();
    };

    // Only the chosen form's buttons become children. The others still exist as members, so
    // applyLanguage can set their texts without asking which form this is.
    if (viewOnly)
    {
        addAndMakeVisible (closeButton);
    }
    else
    {
        addAndMakeVisible (consentToggle);
        addAndMakeVisible (acceptButton);
    }

    // The synchronous notification runs applyLanguage before the constructor returns, and that
    // call fills in all the texts. It therefore comes after onChange and the text font are set.
    // Index 0 also counts as a change, because the box starts with nothing selected.
    languageBox.setSelectedItemIndex (detectTermsLanguage(), juce::sendNotificationSync);
    acceptButton.setEnabled (consentToggle.getToggleState());
}

TermsOverlay::~TermsOverlay() = default;

void TermsOverlay::applyLanguage (int newLanguage)
{
    // The box reports -1 when nothing is selected, which the clamp turns into 0.
    language = juce::jlimit (0, numLanguages - 1, newLanguage);
    const auto& strings = termsUiStrings[language];

    title.setText (utf8 (strings.title), juce::dontSendNotification);
    showSubtitle();
    consentToggle.setButtonText (utf8 (strings.consent));
    acceptButton.setButtonText (utf8 (strings.accept));
    closeButton.setButtonText (utf8 (strings.close));

    text.setText (termsText (language), false);
    // Starts the newly loaded text at its beginning, wherever the previous language had been
    // scrolled to.
    text.moveCaretToTop (false);
}

void TermsOverlay::showSubtitle()
{
    const auto& strings = termsUiStrings[language];

    // The view-only form asks for nothing, so its subtitle stays empty.
    if (viewOnly)
        subtitle.setText ({}, juce::dontSendNotification);
    else
        subtitle.setText (utf8 (storeFailed ? strings.storeFailed : strings.subtitle), juce::dontSendNotification);

    subtitle.setColour (juce::Label::textColourId, storeFailed ? palette::coral : palette::mutedText);
}

void TermsOverlay::accept()
{
    // Without the tick or the callback nothing is stored and the panel stays as it is.
    if (! consentToggle.getToggleState() || acceptTerms == nullptr)
        return;

    // The overlay is the only place acceptance is given, so a record that did not
    // reach the disk keeps it up, asking again, instead of closing into silence.
    storeFailed = ! acceptTerms();
    // Runs after success too, so that a retry that works clears the error left by an earlier
    // attempt. onDone comes last, once the overlay's own state is settled.
    showSubtitle();

    if (! storeFailed && onDone != nullptr)
        onDone();
}

void TermsOverlay::resized()
{
    // The first inset matches the panel drawn in paint, the second is padding inside it. Rows are
    // cut from the top and bottom and the text takes what remains: at 1280 x 800 the area is 1152
    // x 708, and 708 - 34 - 22 - 8 - 40 - 10 leaves 594 for the text.
    auto area = getLocalBounds().reduced (40, 28).reduced (24, 18);

    auto top = area.removeFromTop (34);
    languageBox.setBounds (top.removeFromRight (190).reduced (0, 3));
    title.setBounds (top);

    subtitle.setBounds (area.removeFromTop (22));
    area.removeFromTop (8);

    auto bottom = area.removeFromBottom (40);
    area.removeFromBottom (10);
    text.setBounds (area);

    if (viewOnly)
    {
        closeButton.setBounds (bottom.removeFromRight (140).reduced (0, 4));
    }
    else
    {
        acceptButton.setBounds (bottom.removeFromRight (200).reduced (0, 4));
        // The toggle gets the rest of the row, so the accept button has to be cut off first.
        consentToggle.setBounds (bottom.reduced (0, 6));
    }
}

void TermsOverlay::paint (juce::Graphics& g)
{
    g.fillAll (palette::window.withAlpha ((juce::uint8) 0xf0));

    // The margins are 40 and 28 on each side, hence 80 and 56 in total; jmax stops a tiny window
    // from giving a negative size.
    const juce::Rectangle<float> panel (40.0f, 28.0f, (float) juce::jmax (0, getWidth() - 80),
                                        (float) juce::jmax (0, getHeight() - 56));

    // Both gradient points have x at 0, so the colour changes only from top to bottom.
    g.setGradientFill (
        juce::ColourGradient (palette::panelTop, 0.0f, panel.getY(), palette::panel, 0.0f, panel.getBottom(), false));
    g.fillRoundedRectangle (panel, 10.0f);

    g.setColour (palette::goldDark.withAlpha ((juce::uint8) 0xb2));
    g.drawRoundedRectangle (panel, 10.0f, 1.0f);
}
