/*
 * Carries out on the message thread what MIDI asked for on the audio side: a program change loads
 * a factory preset, an action steps presets, toggles play or picks a play choice. The processor's
 * timer empties the map's two mailboxes and calls both methods on each tick, the program first, so
 * a preset step in the same tick starts from what the program left.
 */
#include "processor/PluginProcessor.h"

#include "engine/FactoryPresets.h"
#include "base/Capitals.h"
#include "base/UndoNames.h"
#include "processor/MidiMap.h"


void TeskKaldroProcessor::runMidiProgram (int program)
{
    const int count = (int) tesk::kaldro::getFactoryPresets().size();

    // An empty mailbox gives -1 and ends here. Programs past the last preset are ignored, not
    // wrapped: with 40 presets, 40 to 127 do nothing.
    if (program < 0 || program >= count)
        return;

    loadFactoryPreset (program);

    if (onStatus)
        onStatus ("MIDI  |  PROGRAM " + juce::String (program) + "  |  " + tesk::capitals (current.presetName));
}

void TeskKaldroProcessor::runMidiAction (int action)
{
    const int count = (int) tesk::kaldro::getFactoryPresets().size();

    auto post = [this] (const juce::String& text)
    {
        if (onStatus)
            onStatus (text);
    };

    using tesk::MidiMap;

    switch (action)
    {
        case MidiMap::actionRandom:     // the editor rolls with the dock's parts and amount, as its own step
            randomRequest = true;
            break;

        case MidiMap::actionNextPreset:
        case MidiMap::actionPreviousPreset:
        {
            // Back is a step of count - 1 forward: with 10 presets, from 0 it gives 9. The second
            // modulo on the next line keeps the index in range should the sum be negative.
            const int step = action == MidiMap::actionNextPreset ? 1 : count - 1;
            loadFactoryPreset (((current.factory + step) % count + count) % count);
            post ("MIDI  |  " + tesk::capitals (current.presetName));
            break;
        }

        case MidiMap::actionPlayStop:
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
                const float on = tesk::kaldro::toggledOn (raw[(size_t) tesk::kaldro::seqOnIndex]->load()) ? 0.0f : 1.0f;
                beginEdit();
                setParameterInGesture (tesk::kaldro::seqOnIndex, on);
                settleUndo();
            }

            break;
        }

        case MidiMap::actionPlayA:
        case MidiMap::actionPlayB:
        case MidiMap::actionPlayC:
        case MidiMap::actionPlayD:
        case MidiMap::actionPlaySong:
        {
            namespace tk = tesk::kaldro;
            // Indexed by distance from actionPlayA, so the five actions must stay consecutive and
            // in this order: actionPlayC is 2 further and picks playC.
            static constexpr int choiceOf[] = { tk::playA, tk::playB, tk::playC, tk::playD, tk::playSong };
            const int choice = choiceOf[action - MidiMap::actionPlayA];
            const auto name = tk::getParamSpec (tk::playIndex).choices[choice];

            beginEdit (tesk::undo::name ("PLAY  " + name));
            setParameterInGesture (tk::playIndex, (float) choice);
            settleUndo();
            post ("MIDI  |  PLAY " + name);
            break;
        }

        // Ticks with no action pending arrive here with -1.
        default:
            break;
    }
}
