/*
 * Builds the editor on a real processor and checks what its constructor leaves behind: control
 * counts, texts, colours, radio groups, bounds, size limits and parameter attachments. TestHome
 * comes first in each test because it decides whether an acceptance of the terms is stored when
 * the processor starts. The processor is declared before the editor, and so outlives it. The last
 * test gathers the window's texts and checks them against the character set of the interface face.
 */
#include "editor/TarvonixLoopsEditor.h"
#include "plugin/TestHome.h"
#include "ui/LoopsLookAndFeel.h"
#include "support/EditorTestAccess.h"

#include <functional>

#include <gtest/gtest.h>

TEST (EditorConstruction, BuildsTheControlsAtTheDefaultSize)
{
    TestHome home (true);
    TarvonixLoopsProcessor processor;
    // Held by pointer so that the test can destroy the editor at a chosen moment, while the
    // processor is still alive.
    auto editor = std::make_unique<TarvonixLoopsEditor> (processor);

    EXPECT_EQ (editor->getWidth(), 1280);
    EXPECT_EQ (editor->getHeight(), 800);
    // 1280 by 800 is the size at which the scale is 1, and the look and feel has to carry the same
    // value as the editor.
    EXPECT_FLOAT_EQ (EditorTestAccess::scale (*editor), 1.0f);
    EXPECT_FLOAT_EQ (EditorTestAccess::lookAndFeel (*editor).scale, 1.0f);
    EXPECT_EQ (&editor->getLookAndFeel(), &EditorTestAccess::lookAndFeel (*editor));

    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_EQ (constrainer->getMinimumWidth(), 1000);
    EXPECT_EQ (constrainer->getMinimumHeight(), 640);
    EXPECT_EQ (constrainer->getMaximumWidth(), 2560);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1600);

    EXPECT_EQ (EditorTestAccess::sceneButtons (*editor).size(), 8);
    EXPECT_EQ (EditorTestAccess::modeButtons (*editor).size(), 2);
    EXPECT_EQ (EditorTestAccess::stretchButtons (*editor).size(), 2);
    EXPECT_EQ (EditorTestAccess::slicingButtons (*editor).size(), 4);
    EXPECT_EQ (EditorTestAccess::patternButtons (*editor).size(), 8);
    EXPECT_EQ (EditorTestAccess::stepCountButtons (*editor).size(), 2);
    ASSERT_EQ (EditorTestAccess::variationButtons (*editor).size(), 10);

    // In JUCE, sibling buttons with the same nonzero radio group id switch each other off. An id
    // of 0 means no group, so the scene buttons do not exclude one another this way.
    EXPECT_EQ (EditorTestAccess::modeButtons (*editor)[1]->getRadioGroupId(), 101);
    EXPECT_EQ (EditorTestAccess::slicingButtons (*editor)[2]->getRadioGroupId(), 103);
    EXPECT_EQ (EditorTestAccess::stepCountButtons (*editor)[0]->getRadioGroupId(), 105);
    EXPECT_EQ (EditorTestAccess::sceneButtons (*editor)[0]->getRadioGroupId(), 0);
    // A click does not flip a pattern button by itself, so its lit state has to be set by code;
    // the song button does flip on a click.
    EXPECT_FALSE (EditorTestAccess::patternButtons (*editor)[0]->getClickingTogglesState());
    EXPECT_TRUE (EditorTestAccess::songButton (*editor).getClickingTogglesState());

    EXPECT_EQ (EditorTestAccess::variationButtons (*editor)[0]->getButtonText(), "VARIAR");
    EXPECT_EQ (accentOf (*EditorTestAccess::variationButtons (*editor)[0]), palette::cream);
    // The last variation button, the one that restores the original order, stands apart in gold.
    EXPECT_EQ (accentOf (*EditorTestAccess::variationButtons (*editor)[9]), palette::gold);
    EXPECT_EQ (EditorTestAccess::variationButtons (*editor)[9]->getProperties()["hint"].toString(),
               juce::String::fromUTF8 ("Volta o padrão à ordem original das fatias"));
    EXPECT_EQ (EditorTestAccess::sceneButtons (*editor)[2]->getProperties()["hint"].toString(),
               juce::String::fromUTF8 ("Cena C: troca o padrão de todas as faixas de uma vez"));

    EXPECT_EQ (EditorTestAccess::kitBox (*editor).getNumItems(), processor.getNumPrograms());
    EXPECT_EQ (EditorTestAccess::kitBox (*editor).getItemText (0), processor.getProgramName (0));
    // Ids run one ahead of the index, since JUCE's ComboBox keeps id 0 for "nothing selected";
    // item 9 therefore has id 10.
    EXPECT_EQ (EditorTestAccess::kitBox (*editor).getItemId (9), 10);
    EXPECT_EQ (EditorTestAccess::synthBox (*editor).getItemText (0), juce::String::fromUTF8 ("Piano elétrico"));
    EXPECT_FALSE (EditorTestAccess::synthBox (*editor).isVisible());
    EXPECT_EQ (EditorTestAccess::delayTimeBox (*editor).getNumItems(), 8);

    // Children sit where the layout puts them.
    const auto layout = computeEditorLayout (1280, 800);
    EXPECT_EQ (EditorTestAccess::variationButtons (*editor)[9]->getBounds(), layout.variationButtons[9]);
    EXPECT_EQ (EditorTestAccess::sensitivitySlider (*editor).getBounds(), layout.sensitivitySlider);
    EXPECT_EQ (EditorTestAccess::limiterButton (*editor).getBounds(), layout.limiterButton);
    EXPECT_EQ (EditorTestAccess::hintArea (*editor), layout.hintArea);
    // Written out in numbers, unlike the checks above, which compare with computeEditorLayout()
    // itself and would still pass if the layout moved. A deliberate change to the layout has to
    // update this rectangle.
    EXPECT_EQ (EditorTestAccess::stepGrid (*editor).getBounds(), juce::Rectangle<int> (284, 617, 686, 97));
    EXPECT_TRUE (EditorTestAccess::stepGrid (*editor).isVisible());

    // The attachments follow the parameters both ways.
    processor.setParameterValue ("limiter", 0.0f);
    EXPECT_FALSE (EditorTestAccess::limiterButton (*editor).getToggleState());
    processor.setParameterValue ("limiter", 1.0f);
    EXPECT_TRUE (EditorTestAccess::limiterButton (*editor).getToggleState());
    // From control to parameter. The synchronous notification makes the attachment write before
    // the next line reads, and dlyTime then holds the index of the item, 5.
    EditorTestAccess::delayTimeBox (*editor).setSelectedItemIndex (5, juce::sendNotificationSync);
    EXPECT_EQ ((int) processor.getValueTreeState().getRawParameterValue ("dlyTime")->load(), 5);

    // A resize lays out again with the one scale.
    editor->setSize (2560, 1600);
    EXPECT_FLOAT_EQ (EditorTestAccess::scale (*editor), 2.0f);
    EXPECT_FLOAT_EQ (EditorTestAccess::lookAndFeel (*editor).scale, 2.0f);
    EXPECT_EQ (EditorTestAccess::kitBox (*editor).getBounds(), computeEditorLayout (2560, 1600).kitBox);
    EXPECT_FLOAT_EQ (EditorTestAccess::stepGrid (*editor).scale, 2.0f);
    EXPECT_EQ (EditorTestAccess::stepGrid (*editor).getBounds(), computeEditorLayout (2560, 1600).stepGrid);

    editor.reset();
    EXPECT_FALSE (processor.getActiveEditor() != nullptr);
}

TEST (EditorConstruction, FindsAnAcceptanceStoredSinceTheProcessorStarted)
{
    TestHome home (false);
    TarvonixLoopsProcessor processor;
    // Shows that the processor started without an acceptance, so the one found below can only come
    // from what is written next.
    ASSERT_FALSE (processor.areTermsAccepted());

    // Written after the processor was built and before the editor: the editor's constructor has to
    // look again, or a window opened later would still ask for consent.
    home.writeTermsVersion ("1.0");
    TarvonixLoopsEditor editor (processor);
    EXPECT_TRUE (processor.areTermsAccepted());
}

TEST (EditorConstruction, CreateEditorGivesTheDesignedWindow)
{
    TestHome home (true);
    TarvonixLoopsProcessor processor;
    // createEditorIfNeeded() hands ownership to the caller, so the editor is released here, before
    // the processor goes.
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    EXPECT_NE (dynamic_cast<TarvonixLoopsEditor*> (editor.get()), nullptr);
    editor.reset();
}

// The one interface face is chosen for the characters of the window's texts; a text
// holding one it was not chosen for could come out as a box or in another face.
TEST (EditorConstruction, EveryTextOfTheWindowUsesOnlyCharactersTheInterfaceFaceWasChosenFor)
{
    // The terms are left unaccepted so that the terms overlay exists and its texts can be read;
    // showAbout() then brings in the about texts as well.
    TestHome home (false);
    TarvonixLoopsProcessor processor;
    auto editor = std::make_unique<TarvonixLoopsEditor> (processor);
    editor->showAbout();

    juce::StringArray texts { EditorTestAccess::hintText (*editor) };

    for (int language = 0; language < 4; ++language)
    {
        texts.add (termsText (language));
        // The overlay holds one language at a time, so its texts are collected right after each
        // switch.
        EditorTestAccess::termsOverlay (*editor)->applyLanguage (language);
        texts.add (EditorTestAccess::termsOverlay (*editor)->title.getText());
        texts.add (EditorTestAccess::termsOverlay (*editor)->subtitle.getText());
        texts.add (EditorTestAccess::termsOverlay (*editor)->consentToggle.getButtonText());
        texts.add (EditorTestAccess::termsOverlay (*editor)->acceptButton.getButtonText());
    }

    // A std::function rather than a plain lambda, because it calls itself by name for the
    // children.
    std::function<void (juce::Component&)> collect = [&] (juce::Component& c)
    {
        // A component without a hint adds an empty string, which the check below passes over.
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

        // getChildren() includes hidden components, so texts that only show later, such as the
        // synth box's items, are checked too.
        for (auto* child : c.getChildren())
            collect (*child);
    };
    collect (*editor);

    // Walks whole characters, not UTF-8 bytes. Those below 0x80 are skipped; the "ã" of "padrão",
    // U+00E3, is looked up.
    for (const auto& text : texts)
        for (auto t = text.getCharPointer(); ! t.isEmpty();)
            if (const auto c = t.getAndAdvance(); c >= 0x80)
            {
                EXPECT_TRUE (interfaceCharacters().containsChar (c))
                    << "U+" << juce::String::toHexString ((int) c) << " in: " << text.substring (0, 80);
            }
}
