#include "processor/PluginProcessor.h"

#include "engine/FactoryPresets.h"
#include "base/UndoNames.h"


void TeskKaldroProcessor::runMidiProgram (int program)
{
    const int count = (int) tesk::kaldro::getFactoryPresets().size();

    if (program < 0 || program >= count)
        return;

    loadFactoryPreset (program);

    if (onStatus)
        onStatus ("MIDI  |  PROGRAM " + juce::String (program) + "  |  " + current.presetName.toUpperCase());
}

void TeskKaldroProcessor::runMidiAction (int action)
{
    const int count = (int) tesk::kaldro::getFactoryPresets().size();

    auto post = [this] (const juce::String& text)
    {
        if (onStatus)
            onStatus (text);
    };

    switch (action)
    {
        case 0:     // RANDOM: the editor rolls with the dock's parts and amount, as its own step
            randomRequest = true;
            break;

        case 1:     // NEXT PRESET
        case 2:     // PREVIOUS PRESET
        {
            const int step = action == 1 ? 1 : count - 1;
            loadFactoryPreset (((current.factory + step) % count + count) % count);
            post ("MIDI  |  " + current.presetName.toUpperCase());
            break;
        }

        case 3:     // PLAY / STOP
        {
            if (wrapperType == wrapperType_Standalone)
            {
                const bool now = ! playing.load();
                playing.store (now);
                post (now ? "MIDI  |  PLAY" : "MIDI  |  STOP");
            }
            else
            {
                // In a host the transport is the host's: flip the sequencer switch instead, in a
                // transaction of its own so it never rides along with another step.
                const float on = raw[(size_t) tesk::kaldro::seqOnIndex]->load() > 0.5f ? 0.0f : 1.0f;
                beginEdit();
                setParameterInGesture (tesk::kaldro::seqOnIndex, on);
                settleUndo();
            }

            break;
        }

        case 4: case 5: case 6: case 7: case 8:     // PLAY A, B, C, D, SONG
        {
            static constexpr int choiceOf[] = { 0, 1, 4, 5, 6 };
            const int choice = choiceOf[action - 4];
            const auto name = tesk::kaldro::getParamSpec (tesk::kaldro::playIndex).choices[choice];

            beginEdit (tesk::undo::name ("PLAY  " + name));
            setParameterInGesture (tesk::kaldro::playIndex, (float) choice);
            settleUndo();
            post ("MIDI  |  PLAY " + name);
            break;
        }

        default:
            break;
    }
}
