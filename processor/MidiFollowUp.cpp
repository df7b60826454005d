#include "processor/PluginProcessor.h"

void TeskKaldroProcessor::timerCallback()
{
    auto* messages = juce::MessageManager::getInstanceWithoutCreating();

    if (messages != nullptr && messages->isThisTheMessageThread())
    {
        if (handOverControllers())
            moveFollower.follow();

        settleUndo();   // the parameter tree's flush happens here (named edit steps)
        releaseHeldProgram();
        runMidi();

        // The pad's tick sleeps while it has nothing to do; moves of its axes from a host's
        // thread wake it here.
        if (padEngine != nullptr)
            padEngine->wakeIfPending();

        // What host threads may read without touching the tree or the names.
        hostProgram = current.factory;
        keepSnapshot();
    }
}

void TeskKaldroProcessor::runMidi()
{
    auto& map = *links;

    // A map file refused at the start is told once, as soon as someone listens.
    if (onStatus && ! mapProblemReported && map.loadProblem().isNotEmpty())
    {
        mapProblemReported = true;
        onStatus (map.loadProblem());
    }

    if (onStatus && heldNews.isNotEmpty())
        onStatus (std::exchange (heldNews, {}));

    const int learned = map.learnedSlot.exchange (0);

    if (learned >= 1 && learned <= tesk::MidiMap::numSlots)
    {
        const int index = learned - 1;
        const int target = map.slot[(size_t) index].load() - 1;
        const auto saved = map.saveDefault();

        if (onStatus)
        {
            onStatus ("MIDI  |  " + describeMidiTarget (target)
                      + "  <  CC " + juce::String (index % tesk::MidiMap::numControllers)
                      + ", CHANNEL " + juce::String (index / tesk::MidiMap::numControllers + 1));

            // The link works, but it will not be there next time: that is the news that stays.
            if (saved.failed())
                onStatus (saved.getErrorMessage());
        }
    }

    // Program change, then action (named edit steps and actions); only the last of each since
    // the previous tick is left in the mailboxes.
    const int action = map.pendingAction.exchange (-1);
    const int program = map.pendingProgram.exchange (-1);
    runMidiProgram (program);
    runMidiAction (action);
}

void TeskKaldroProcessor::tell (const juce::String& news)
{
    if (onStatus)
        onStatus (news);
    else
        heldNews = news;
}

bool TeskKaldroProcessor::handOverControllers()
{
    return links->handOver ([this] (juce::RangedAudioParameter& parameter, float normalised)
    {
        valueWatch.handing = &parameter;
        parameter.setValueNotifyingHost (normalised);
        valueWatch.handing = nullptr;
    });
}

void TeskKaldroProcessor::MoveFollower::follow()
{
    quietTicks = 0;

    if (! isTimerRunning())
        startTimer (followMs);
}

void TeskKaldroProcessor::MoveFollower::timerCallback()
{
    if (processor.handOverControllers())
        quietTicks = 0;
    else if (++quietTicks * followMs >= settledMs)
        stopTimer();
}
