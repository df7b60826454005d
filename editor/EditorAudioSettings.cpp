#include "editor/EditorMenus.h"

// The standalone application's window and its device settings are JUCE's own, compiled into the
// standalone wrapper; this shared code only looks for that window, and finds none in a host.
#if JucePlugin_Build_Standalone
 #include <juce_audio_utils/juce_audio_utils.h>
 #include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>
#endif

bool tesk::kaldro::ui::openStandalonePorts()
{
   #if JucePlugin_Build_Standalone
    if (auto* holder = juce::StandalonePluginHolder::getInstance())
    {
        holder->showAudioSettingsDialog();
        return true;
    }
   #endif
    return false;
}

bool tesk::kaldro::ui::standaloneSilent()
{
   #if JucePlugin_Build_Standalone
    if (auto* holder = juce::StandalonePluginHolder::getInstance())
        return holder->deviceManager.getCurrentAudioDevice() == nullptr;
   #endif
    return false;
}
