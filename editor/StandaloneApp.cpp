// The standalone program: JUCE's standalone window around the plug-in, with the
// same settings file as JUCE's own standalone application (the plug-in's state is
// saved there when the window closes), and a plain refusal when there is no display.
#include "editor/TarvonixLoopsEditor.h"

#include <BinaryData.h>
#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

// The window header defines helpers this program does not call.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wunused-function")
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <iostream>

namespace
{
/** The program's icon, drawn from its embedded picture; invalid when that is missing. */
juce::Image programIcon()
{
    int size = 0;
    const char* data = BinaryData::getNamedResource ("tarvonixzovad_svg", size);
    const auto drawable = data != nullptr ? juce::Drawable::createFromImageData (data, (size_t) size) : nullptr;

    if (drawable == nullptr)
        return {};

    constexpr int side = 256; // the picture's own size
    juce::Image icon (juce::Image::ARGB, side, side, true);
    juce::Graphics g (icon);
    drawable->drawWithin (g, { 0.0f, 0.0f, (float) side, (float) side }, juce::RectanglePlacement::centred, 1.0f);
    return icon;
}

/** Shrinks the first window, keeping the editor's proportions and limits, until it
    fits the usable area of its display (at a desktop scale of 2 the editor's own
    size is larger than many screens), centred there. */
void fitToDisplay (juce::DocumentWindow& window, juce::AudioProcessorEditor& editor)
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (window.getScreenBounds());

    if (display == nullptr)
        return;

    const auto area = display->userArea;
    const int frameWidth = window.getWidth() - editor.getWidth();
    const int frameHeight = window.getHeight() - editor.getHeight();
    const double shrink = juce::jmin (1.0, (double) (area.getWidth() - frameWidth) / editor.getWidth(),
                                      (double) (area.getHeight() - frameHeight) / editor.getHeight());

    // A window that fits keeps the place the framework gave it (the last run's, if any).
    if (shrink >= 1.0)
        return;

    int width = juce::roundToInt (editor.getWidth() * shrink);
    int height = juce::roundToInt (editor.getHeight() * shrink);

    if (auto* limits = editor.getConstrainer())
    {
        width = juce::jmax (width, limits->getMinimumWidth());
        height = juce::jmax (height, limits->getMinimumHeight());
    }

    editor.setSize (width, height);
    window.setBounds (window.getBounds().withCentre (area.getCentre()).constrainedWithin (area));
}

class StandaloneApp final : public juce::JUCEApplication
{
public:
    StandaloneApp()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.osxLibrarySubFolder = "Application Support";
#if JUCE_LINUX || JUCE_BSD
        options.folderName = "~/.config";
#endif
        appProperties.setStorageParameters (options);
    }

    const juce::String getApplicationName() override
    {
        return juce::CharPointer_UTF8 (JucePlugin_Name);
    }
    const juce::String getApplicationVersion() override
    {
        return JucePlugin_VersionString;
    }
    bool moreThanOneInstanceAllowed() override
    {
        return true;
    }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String& commandLine) override
    {
        const auto arguments = juce::StringArray::fromTokens (commandLine, true);

        if (arguments.contains ("--help") || arguments.contains ("-h"))
        {
            std::cout << juce::String::fromUTF8 (
                             "Uso: tarvonix-zovad [--help | --version]. Sem opções, abre a janela do ")
                             .toStdString()
                      << JucePlugin_Name << "." << std::endl;
            quit();
            return;
        }

        if (arguments.contains ("--version"))
        {
            std::cout << JucePlugin_Name << " " << JucePlugin_VersionString << std::endl;
            quit();
            return;
        }

        // Without a display JUCE's window cannot be built; say so instead of crashing.
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        {
            std::cerr << JucePlugin_Name << ": no display found; the program needs a graphical desktop." << std::endl;
            setApplicationReturnValue (1);
            quit();
            return;
        }

        mainWindow = std::make_unique<juce::StandaloneFilterWindow> (
            getApplicationName(),
            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
            appProperties.getUserSettings(), false);

        if (const auto icon = programIcon(); icon.isValid())
            mainWindow->setIcon (icon);

        if (auto* processor = mainWindow->getAudioProcessor())
            if (auto* editor = processor->getActiveEditor())
            {
                fitToDisplay (*mainWindow, *editor);

                if (auto* loops = dynamic_cast<TarvonixLoopsEditor*> (editor))
                    loops->watchAudioOutput ([&devices = mainWindow->getDeviceManager()]
                                             { return devices.getCurrentAudioDevice() != nullptr; });
            }

        mainWindow->setVisible (true);
    }

    void shutdown() override
    {
        mainWindow = nullptr;
        appProperties.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (mainWindow != nullptr)
            mainWindow->pluginHolder->savePluginState();

        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay (100,
                                         []
                                         {
                                             if (auto* app = juce::JUCEApplicationBase::getInstance())
                                                 app->systemRequestedQuit();
                                         });
        }
        else
        {
            quit();
        }
    }

private:
    juce::ApplicationProperties appProperties;
    std::unique_ptr<juce::StandaloneFilterWindow> mainWindow;
};
} // namespace

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new StandaloneApp();
}
