#include "editor/TarvonixLoopsEditor.h"
#include "plugin/TestHome.h"
#include "ui/LoopsLookAndFeel.h"

#include <functional>

#include <gtest/gtest.h>

TEST (EditorConstruction, BuildsTheControlsAtTheDefaultSize)
{
    TestHome home (true);
    TarvonixLoopsProcessor processor;
    auto editor = std::make_unique<TarvonixLoopsEditor> (processor);

    EXPECT_EQ (editor->getWidth(), 1280);
    EXPECT_EQ (editor->getHeight(), 800);
    EXPECT_FLOAT_EQ (editor->scale, 1.0f);
    EXPECT_FLOAT_EQ (editor->lookAndFeel.scale, 1.0f);
    EXPECT_EQ (&editor->getLookAndFeel(), &editor->lookAndFeel);

    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getMinimumWidth(), 1000);
    EXPECT_EQ (constrainer->getMinimumHeight(), 640);
    EXPECT_EQ (constrainer->getMaximumWidth(), 2560);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1600);

    EXPECT_EQ (editor->sceneButtons.size(), 8);
    EXPECT_EQ (editor->modeButtons.size(), 2);
    EXPECT_EQ (editor->stretchButtons.size(), 2);
    EXPECT_EQ (editor->slicingButtons.size(), 4);
    EXPECT_EQ (editor->patternButtons.size(), 8);
    EXPECT_EQ (editor->stepCountButtons.size(), 2);
    ASSERT_EQ (editor->variationButtons.size(), 10);

    EXPECT_EQ (editor->modeButtons[1]->getRadioGroupId(), 101);
    EXPECT_EQ (editor->slicingButtons[2]->getRadioGroupId(), 103);
    EXPECT_EQ (editor->stepCountButtons[0]->getRadioGroupId(), 105);
    EXPECT_EQ (editor->sceneButtons[0]->getRadioGroupId(), 0);
    EXPECT_FALSE (editor->patternButtons[0]->getClickingTogglesState());
    EXPECT_TRUE (editor->songButton.getClickingTogglesState());

    EXPECT_EQ (editor->variationButtons[0]->getButtonText(), "VARIAR");
    EXPECT_EQ (accentOf (*editor->variationButtons[0]), palette::cream);
    EXPECT_EQ (accentOf (*editor->variationButtons[9]), palette::gold);
    EXPECT_EQ (editor->variationButtons[9]->getProperties()["hint"].toString(),
               juce::String::fromUTF8 ("Volta o padrão à ordem original das fatias"));
    EXPECT_EQ (editor->sceneButtons[2]->getProperties()["hint"].toString(),
               juce::String::fromUTF8 ("Cena C: troca o padrão de todas as faixas de uma vez"));

    EXPECT_EQ (editor->kitBox.getNumItems(), processor.getNumPrograms());
    EXPECT_EQ (editor->kitBox.getItemText (0), processor.getProgramName (0));
    EXPECT_EQ (editor->kitBox.getItemId (9), 10);
    EXPECT_EQ (editor->synthBox.getItemText (0), juce::String::fromUTF8 ("Piano elétrico"));
    EXPECT_FALSE (editor->synthBox.isVisible());
    EXPECT_EQ (editor->delayTimeBox.getNumItems(), 8);

    // Children sit where the layout puts them.
    const auto layout = computeEditorLayout (1280, 800);
    EXPECT_EQ (editor->variationButtons[9]->getBounds(), layout.variationButtons[9]);
    EXPECT_EQ (editor->sensitivitySlider.getBounds(), layout.sensitivitySlider);
    EXPECT_EQ (editor->limiterButton.getBounds(), layout.limiterButton);
    EXPECT_EQ (editor->hintArea, layout.hintArea);
    EXPECT_EQ (editor->stepGrid.getBounds(), juce::Rectangle<int> (284, 617, 686, 97));
    EXPECT_TRUE (editor->stepGrid.isVisible());

    // The attachments follow the parameters both ways.
    processor.setParameterValue ("limiter", 0.0f);
    EXPECT_FALSE (editor->limiterButton.getToggleState());
    processor.setParameterValue ("limiter", 1.0f);
    EXPECT_TRUE (editor->limiterButton.getToggleState());
    editor->delayTimeBox.setSelectedItemIndex (5, juce::sendNotificationSync);
    EXPECT_EQ ((int) processor.parameters.getRawParameterValue ("dlyTime")->load(), 5);

    // A resize lays out again with the one scale.
    editor->setSize (2560, 1600);
    EXPECT_FLOAT_EQ (editor->scale, 2.0f);
    EXPECT_FLOAT_EQ (editor->lookAndFeel.scale, 2.0f);
    EXPECT_EQ (editor->kitBox.getBounds(), computeEditorLayout (2560, 1600).kitBox);
    EXPECT_FLOAT_EQ (editor->stepGrid.scale, 2.0f);
    EXPECT_EQ (editor->stepGrid.getBounds(), computeEditorLayout (2560, 1600).stepGrid);

    editor.reset();
    EXPECT_FALSE (processor.getActiveEditor() != nullptr);
}

TEST (EditorConstruction, FindsAnAcceptanceStoredSinceTheProcessorStarted)
{
    TestHome home (false);
    TarvonixLoopsProcessor processor;
    ASSERT_FALSE (processor.termsAccepted.load());

    home.writeTermsVersion ("1.0");
    TarvonixLoopsEditor editor (processor);
    EXPECT_TRUE (processor.termsAccepted.load());
}

TEST (EditorConstruction, CreateEditorGivesTheDesignedWindow)
{
    TestHome home (true);
    TarvonixLoopsProcessor processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    EXPECT_NE (dynamic_cast<TarvonixLoopsEditor*> (editor.get()), nullptr);
    editor.reset();
}

// The one interface face is chosen for the characters of the window's texts; a text
// holding one it was not chosen for could come out as a box or in another face.
TEST (EditorConstruction, EveryTextOfTheWindowUsesOnlyCharactersTheInterfaceFaceWasChosenFor)
{
    TestHome home (false);
    TarvonixLoopsProcessor processor;
    auto editor = std::make_unique<TarvonixLoopsEditor> (processor);
    editor->showAbout();

    juce::StringArray texts { editor->hintText };

    for (int language = 0; language < 4; ++language)
    {
        texts.add (termsText (language));
        editor->termsOverlay->applyLanguage (language);
        texts.add (editor->termsOverlay->title.getText());
        texts.add (editor->termsOverlay->subtitle.getText());
        texts.add (editor->termsOverlay->consentToggle.getButtonText());
        texts.add (editor->termsOverlay->acceptButton.getButtonText());
    }

    std::function<void (juce::Component&)> collect = [&] (juce::Component& c)
    {
        texts.add (c.getProperties()["hint"].toString());

        if (auto* button = dynamic_cast<juce::Button*> (&c))
            texts.add (button->getButtonText());
        else if (auto* label = dynamic_cast<juce::Label*> (&c))
            texts.add (label->getText());
        else if (auto* field = dynamic_cast<juce::TextEditor*> (&c))
            texts.add (field->getText());
        else if (auto* box = dynamic_cast<juce::ComboBox*> (&c))
            for (int i = 0; i < box->getNumItems(); ++i)
                texts.add (box->getItemText (i));

        for (auto* child : c.getChildren())
            collect (*child);
    };
    collect (*editor);

    for (const auto& text : texts)
        for (auto t = text.getCharPointer(); ! t.isEmpty();)
            if (const auto c = t.getAndAdvance(); c >= 0x80)
            {
                EXPECT_TRUE (interfaceCharacters().containsChar (c))
                    << "U+" << juce::String::toHexString ((int) c) << " in: " << text.substring (0, 80);
            }
}
