#include "editor/PluginEntry.h"

// The plug-in as the formats see it: the processor and its editor. The editor is the top layer,
// so the processor's one link to it lives here.
juce::AudioProcessorEditor* TeskKaldroProcessor::createEditor()
{
    return new TeskKaldroPluginEditor (*this);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new TeskKaldroProcessor();
}
