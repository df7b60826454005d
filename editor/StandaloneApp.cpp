// The standalone application: JUCE's own, but with its settings (audio device, MIDI inputs, the
// last sound) read through the guarded reader and written whole, as every other file is. JUCE's
// properties file would hand the file to its own parser, which input made to hurt it can hang.

#include "editor/EditorMenus.h"
#include "editor/PluginEditor.h"
#include "editor/SettingsFile.h"
#include "processor/EditorModel.h"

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

private:
    enum MenuItem { audioSettings = 1, saveState, loadState, resetState };

    // JUCE's Options menu, item for item; the two that throw the session away ask first, as
    // neither can be undone: a loaded state starts a fresh history, and a reset makes a new
    // instrument with one of its own.
    void buttonClicked (juce::Button*) override
    {
        juce::PopupMenu m;
        m.addItem (audioSettings, TRANS ("Audio/MIDI Settings..."));
        m.addSeparator();
        m.addItem (saveState, TRANS ("Save current state..."));
        m.addItem (loadState, TRANS ("Load a saved state..."));
        m.addSeparator();
        m.addItem (resetState, TRANS ("Reset to default state"));

        m.showMenuAsync (juce::PopupMenu::Options(), [safe = juce::Component::SafePointer<StandaloneWindow> (this)] (int result)
        {
            if (safe == nullptr || result == 0)
                return;
            if (result == loadState || result == resetState)
                safe->askBeforeLosing (result);
            else
                safe->handleMenuResult (result);
        });
    }

    void askBeforeLosing (int item)
    {
        const bool reset = item == resetState;
        juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                          .withIconType (juce::MessageBoxIconType::WarningIcon)
                                          .withTitle (reset ? "RESET TO THE DEFAULT STATE?" : "LOAD A SAVED STATE?")
                                          .withMessage (juce::String (reset ? "A fresh start replaces" : "The state you choose replaces")
                                                        + " this session: the patterns, the song, the sound and the history."
                                                          " UNDO cannot bring them back.")
                                          .withButton (reset ? "RESET" : "CHOOSE THE STATE")
                                          .withButton ("CANCEL")
                                          .withAssociatedComponent (getContentComponent()),
                                      [safe = juce::Component::SafePointer<StandaloneWindow> (this), item] (int button)
                                      {
                                          if (safe != nullptr && button == 1)
                                              safe->handleMenuResult (item);
                                      });
    }
};

class StandaloneApp : public juce::JUCEApplication,
                      private juce::ChangeListener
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
        // The editor's code gets these two of the devices, and no way to the holder behind them.
        tesk::kaldro::ui::lendStandaloneDevices ({ [this] { if (window != nullptr) window->pluginHolder->showAudioSettingsDialog(); },
                                                   [this] { return silent(); } });
        window->setVisible (true);
        window->mayClose = [this] { return settingsSavedOrTold(); };
        settings->onNotSaved = [this] (const juce::String& why) { tellNotSaved (why); };

        if (const auto note = tesk::kaldro::keptNote (*settings); note.isNotEmpty())
            if (auto* editor = activeEditor())
                editor->showNote (note);

        window->getDeviceManager().addChangeListener (this);
        if (tellIfSilent())
            window->pluginHolder->showAudioSettingsDialog();
    }

    void shutdown() override
    {
        if (window != nullptr)
            window->getDeviceManager().removeChangeListener (this);
        tesk::kaldro::ui::lendStandaloneDevices ({});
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
        const auto unsaved = saved.failed() ? usersWork() : juce::String();

        if (saved.wasOk() || unsaved == warnedFor)
            return true;

        warnedFor = unsaved;
        tellNotSaved (saved.getErrorMessage() + "  |  QUIT AGAIN TO QUIT WITHOUT THEM");
        return false;
    }

    // What the user has done, as far as a held quit cares: the history both ways, an edit under
    // way, and the settings besides the sound. The sound itself moves with nobody's hand on it
    // (DRIVE, the sequencer, the pad springing back), so it would hold every quit.
    juce::String usersWork() const
    {
        auto others = settings->getAllProperties();
        others.remove ("filterState");
        auto work = others.getDescription();

        if (auto* model = window != nullptr ? dynamic_cast<tesk::kaldro::EditorModel*> (window->getAudioProcessor()) : nullptr)
        {
            auto& history = model->history();
            work << "\n" << history.undoNames().joinIntoString ("\n") << "\n|\n" << history.redoNames().joinIntoString ("\n")
                 << "\n|" << (int) history.openStepHoldsChanges();
        }

        return work;
    }

    // Without an audio device (no sound card, no JACK server, or the one in use gone) it plays
    // for nobody: the status line says so and where to choose one; at the start JUCE's settings
    // open to offer the devices there are. True when there is none.
    bool tellIfSilent()
    {
        const bool none = silent();
        if (none && ! toldSilent)
            if (auto* editor = activeEditor())
                editor->showStatus (tesk::kaldro::ui::noAudioDevice);
        toldSilent = none;
        return none;
    }

    bool silent() const
    {
        return window != nullptr && window->getDeviceManager().getCurrentAudioDevice() == nullptr;
    }

    void changeListenerCallback (juce::ChangeBroadcaster*) override
    {
        if (window != nullptr)
            tellIfSilent();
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

    bool toldSilent = false;    // the status line said there is no audio device, and there still is none
    juce::String warnedFor;     // the user's work the last warning at a quit was about
    std::unique_ptr<StandaloneSettings> settings;
    std::unique_ptr<StandaloneWindow> window;
};

} // namespace

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication() { return new StandaloneApp(); }
