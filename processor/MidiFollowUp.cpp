#include "processor/PluginProcessor.h"

void TeskKaldroProcessor::timerCallback()
{
    auto* messages = juce::MessageManager::getInstanceWithoutCreating();

    if (messages != nullptr && messages->isThisTheMessageThread())
    {
        settleUndo();   // the parameter tree's flush happens here (named edit steps)
        runMidi();
    }
}

void TeskKaldroProcessor::runMidi()
{
    auto& map = *midiMap;
    const int learned = map.learnedSlot.exchange (0);

    if (learned >= 1 && learned <= tesk::MidiMap::numSlots)
    {
        const int index = learned - 1;
        const int target = map.slot[(size_t) index].load() - 1;
        map.saveDefault();

        if (onStatus)
            onStatus ("MIDI  |  " + describeMidiTarget (target)
                      + "  <  CC " + juce::String (index % tesk::MidiMap::numControllers)
                      + ", CHANNEL " + juce::String (index / tesk::MidiMap::numControllers + 1));
    }

    // Program change, then action (named edit steps and actions); only the last of each since
    // the previous tick is left in the mailboxes.
    const int action = map.pendingAction.exchange (-1);
    const int program = map.pendingProgram.exchange (-1);
    runMidiProgram (program);
    runMidiAction (action);
}
