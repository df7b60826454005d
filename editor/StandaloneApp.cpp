// The standalone application: JUCE's own, but with its settings (audio device, MIDI inputs, the
// last sound) read through the guarded reader and written whole, as every other file is. JUCE's
// properties file would hand the file to its own parser, which input made to hurt it can hang.

#include "editor/PluginEditor.h"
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

    std::function<void (const juce::String&)> onNotSaved;

private:
    void propertyChanged() override
    {
        SettingsFile::propertyChanged();
        startTimer (3000);
    }

    void timerCallback() override
    {
        stopTimer();

        if (const auto saved = saveIfNeeded(); saved.failed() && onNotSaved)
            onNotSaved (saved.getErrorMessage());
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

// JUCE's window, whose close button first asks whether the app may go.
class StandaloneWindow : public juce::StandaloneFilterWindow
{
public:
    using StandaloneFilterWindow::StandaloneFilterWindow;

    std::function<bool()> mayClose;

    void closeButtonPressed() override
    {
        if (mayClose == nullptr || mayClose())
            StandaloneFilterWindow::closeButtonPressed();
    }
};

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
        window = std::make_unique<StandaloneWindow> (
            getApplicationName(),
            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
            settings.get(), false);
        window->setVisible (true);
        window->mayClose = [this] { return settingsSavedOrTold(); };
        settings->onNotSaved = [this] (const juce::String& why) { tellNotSaved (why); };

        if (const auto note = tesk::kaldro::keptNote (*settings); note.isNotEmpty())
            if (auto* editor = activeEditor())
                editor->showStatus (note);
    }

    void shutdown() override
    {
        window = nullptr;
        settings = nullptr;     // writes what changed
    }

    void systemRequestedQuit() override
    {
        if (! settingsSavedOrTold())
            return;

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
    // The settings are written as the app goes, while the user can still be told: the last sound
    // lives in them. A failure holds a request to quit and says so; the next one goes, unless the
    // user worked on since: then there is more to lose, and they are told again.
    bool settingsSavedOrTold()
    {
        if (window != nullptr)
            window->pluginHolder->savePluginState();

        const auto saved = settings->saveIfNeeded();
        const auto unsaved = saved.failed() ? settings->getAllProperties().getDescription() : juce::String();

        if (saved.wasOk() || unsaved == warnedFor)
            return true;

        warnedFor = unsaved;
        tellNotSaved (saved.getErrorMessage() + "  |  QUIT AGAIN TO QUIT WITHOUT THEM");
        return false;
    }

    TeskKaldroEditor* activeEditor() const
    {
        return window != nullptr ? TeskKaldroEditor::within (window->getAudioProcessor()->getActiveEditor()) : nullptr;
    }

    void tellNotSaved (const juce::String& why) const
    {
        if (auto* editor = activeEditor())
            editor->showStatus ("NOT SAVED  |  SETTINGS  |  " + why);
    }

    juce::String warnedFor;     // the settings the last warning at a quit was about
    std::unique_ptr<StandaloneSettings> settings;
    std::unique_ptr<StandaloneWindow> window;
};

} // namespace

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication() { return new StandaloneApp(); }
