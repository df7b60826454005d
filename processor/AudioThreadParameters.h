#pragma once

namespace juce { class AudioProcessorParameter; }

namespace tesk
{

/** A processor that takes a host's parameter value on the audio thread without waiting. A
    wrapper that finds it on its processor hands host values here instead of to the parameter,
    whose listeners are told under locks the message thread may hold. */
class AudioThreadParameters
{
public:
    virtual ~AudioThreadParameters() = default;

    /** Audio thread: what the processor plays of `parameter` becomes `normalised` (0..1) at once;
        the parameter, and its listeners with it, follow on the message thread. Never allocates,
        locks, waits or calls the system. False for a parameter it does not take this way. */
    virtual bool setFromAudioThread (juce::AudioProcessorParameter& parameter, float normalised) noexcept = 0;
};

} // namespace tesk
