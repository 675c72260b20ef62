#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The About text: version, description, the library counts, the shortcuts, the
    MIDI routing, the credit line and then the licence notices (nothing for an
    empty notices text). Pure.
*/
juce::String buildAboutText (int libraryEntries, int availableEntries, const juce::String& notices);

// The About panel over the whole window, in fixed pixels. Message thread.
class AboutOverlay final : public juce::Component
{
public:
    /** Builds the text from the library index and the embedded notices as they are now. */
    explicit AboutOverlay (std::function<void()> onClose);

    void paint (juce::Graphics&) override;
    void resized() override;

    std::function<void()> onClose;
    juce::TextEditor text;
    juce::TextButton closeButton { "FECHAR" };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutOverlay)
};
