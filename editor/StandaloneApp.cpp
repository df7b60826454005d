// The standalone application: JUCE's own, but with its settings (audio device, MIDI inputs, the
// last sound) read through the guarded reader and written whole, as every other file is. JUCE's
// properties file would hand the file to its own parser, which input made to hurt it can hang.

#include "editor/SettingsFile.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

namespace
{

// Written a few seconds after a change, as JUCE's properties file does, and when the app quits.
class StandaloneSettings : public tesk::kaldro::SettingsFile, private juce::Timer
{
public:
    using SettingsFile::SettingsFile;
    ~StandaloneSettings() override { stopTimer(); }

private:
    void propertyChanged() override
    {
        SettingsFile::propertyChanged();
        startTimer (3000);
    }

    void timerCallback() override
    {
        stopTimer();
        saveIfNeeded();
    }
};

juce::File settingsFileOf (const juce::String& applicationName)
{
    // Where JUCE's standalone keeps them, so the settings a user already has stay theirs.
    juce::PropertiesFile::Options options;
    options.applicationName = applicationName;
    options.filenameSuffix = ".settings";
    options.folderName = "~/.config";
    return options.getDefaultFile();
}

class StandaloneApp : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override           { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override        { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override                  { return true; }
    void anotherInstanceStarted (const juce::String&) override  {}

    void initialise (const juce::String&) override
    {
        settings = std::make_unique<StandaloneSettings> (settingsFileOf (getApplicationName()));
        window = std::make_unique<juce::StandaloneFilterWindow> (
            getApplicationName(),
            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
            settings.get(), false);
        window->setVisible (true);
    }

    void shutdown() override
    {
        window = nullptr;
        settings = nullptr;     // writes what changed
    }

    void systemRequestedQuit() override
    {
        if (window != nullptr)
            window->pluginHolder->savePluginState();

        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay (100, []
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
    std::unique_ptr<StandaloneSettings> settings;
    std::unique_ptr<juce::StandaloneFilterWindow> window;
};

} // namespace

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication() { return new StandaloneApp(); }
