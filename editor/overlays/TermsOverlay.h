#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The terms of use in four languages over the whole window. The asking form
// lets the user accept them; the view-only form only shows them. Sizes are
// fixed pixels: the overlay does not follow the interface scale.
// Everything here: message thread.

/** The language a tag such as "pt-BR", "es-MX" or "en_US" opens in: 0 Brazilian
    Portuguese, 1 English, 2 Spanish, 3 Italian; any other tag gives 0. Pure.
*/
int termsLanguageForTag (const juce::String& tag);

/** The locale tag of the first non-empty of LC_ALL, LC_MESSAGES and LANG, with
    the codeset and modifier dropped and '_' written '-' ("es_MX.UTF-8" gives
    "es-MX"); empty when all three are. Pure.
*/
juce::String localeTagFromEnvironment (const juce::String& lcAll, const juce::String& lcMessages,
                                       const juce::String& lang);

/** The language index for the user's display language. */
int detectTermsLanguage();

/** The four language names of the language box, in index order. */
juce::StringArray termsLanguageNames();

/** The embedded terms text of a language (1 English, 2 Spanish, 3 Italian,
    anything else Brazilian Portuguese).
*/
juce::String termsText (int language);

class TermsOverlay final : public juce::Component
{
public:
    /** acceptTerms stores the acceptance and says whether it now holds; the asking
        form needs it, the view-only form ignores it. onDone runs after a stored
        acceptance or a close click; the overlay never deletes itself.
    */
    TermsOverlay (std::function<void()> onDone, bool viewOnly, std::function<bool()> acceptTerms = {});
    ~TermsOverlay() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Shows every text in that language (clamped to 0..3); the consent tick stays. */
    void applyLanguage (int language);

    std::function<void()> onDone;
    const bool viewOnly;
    juce::Label title;
    juce::Label subtitle;
    juce::ComboBox languageBox;
    juce::TextEditor text;
    juce::ToggleButton consentToggle;
    juce::TextButton acceptButton;
    juce::TextButton closeButton;

private:
    void accept();
    void showSubtitle();

    std::function<bool()> acceptTerms;
    int language = 0;
    bool storeFailed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TermsOverlay)
};
