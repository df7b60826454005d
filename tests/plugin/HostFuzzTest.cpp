// Randomised hostile input for the two readers: the host state block and the preset file.
// Real, richly filled states are mutated with fixed seeds; whatever comes out of a mutation,
// nothing may crash and the processor must stay in a state it can play and save.

#include "tests/plugin/HostStateTestKit.h"

#include "engine/FactoryPresets.h"
#include "ProcessorProbe.h"

using namespace tesk::test;

namespace
{

constexpr int numStateMutations = 1500;
constexpr int numFileMutations = 1500;

const char* const valueTokens[] = {
    "nan", "NaN", "inf", "-inf", "1e39", "-1e39", "1e999", "", " ", "abc", "0x10", "-0", "1e-45",
    "999999", "-999999", "2147483648", "-2147483649", "0.5", "1", "16", "&amp;", "&#0;", "\xc3\x84",
};

const char* const tagTokens[] = {
    "PARAM", "PAD", "MIDI_MAP", "MIDI_SETTINGS", "OUTS", "LINK", "TESK_KALDRO", "X", "", "!--", "?",
};

// Replaces the text between the quotes of the next attribute at or after `at`.
void replaceNextAttribute (std::string& s, size_t at, const std::string& with)
{
    const auto open = s.find ("=\"", at);

    if (open == std::string::npos)
        return;

    const auto close = s.find ('"', open + 2);

    if (close != std::string::npos)
        s.replace (open + 2, close - open - 2, with);
}

// Replaces the name of the next element at or after `at`.
void replaceNextTag (std::string& s, size_t at, const std::string& with)
{
    const auto open = s.find ('<', at);

    if (open == std::string::npos)
        return;

    auto end = open + 1;
    while (end < s.size() && (std::isalnum ((unsigned char) s[end]) || s[end] == '_'))
        ++end;

    s.replace (open + 1, end - open - 1, with);
}

std::string mutate (std::string s, juce::Random& random)
{
    const int edits = 1 + random.nextInt (6);

    for (int e = 0; e < edits; ++e)
    {
        if (s.empty())
        {
            s.push_back ('<');
            continue;
        }

        const auto at = (size_t) random.nextInt ((int) s.size());

        switch (random.nextInt (10))
        {
            case 0:  s[at] = (char) (s[at] ^ (1 << random.nextInt (8))); break;
            case 1:  s[at] = (char) random.nextInt (256); break;
            case 2:  s.erase (at, (size_t) random.nextInt (64)); break;
            case 3:  s.insert (at, s.substr ((size_t) random.nextInt ((int) s.size()), (size_t) random.nextInt (512))); break;
            case 4:  s.insert (at, 1, "<>/\"'=&;!?"[random.nextInt (10)]); break;
            case 5:  s.resize (at); break;
            case 6:
            case 7:  replaceNextAttribute (s, at, valueTokens[random.nextInt ((int) std::size (valueTokens))]); break;
            case 8:  replaceNextTag (s, at, tagTokens[random.nextInt ((int) std::size (tagTokens))]); break;
            default: s.insert (at, std::string ((size_t) random.nextInt (40), '<')); break;
        }
    }

    return s;
}

class HostFuzzTest : public tesk::test::ProcessorFixture
{
protected:
    /** What must hold after any restore, sensible or not. */
    static void expectPlayableAndSavable (TeskKaldroProcessor& p)
    {
        for (auto* param : p.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
            const auto value = ranged->convertFrom0to1 (ranged->getValue());
            const auto& range = ranged->getNormalisableRange();
            ASSERT_TRUE (std::isfinite (value)) << ranged->getParameterID();
            ASSERT_GE (value, range.start) << ranged->getParameterID();
            ASSERT_LE (value, range.end) << ranged->getParameterID();
        }

        ASSERT_TRUE (allFinite (p));
        ASSERT_GE (p.midiSettings().channel, 0);
        ASSERT_LE (p.midiSettings().channel, 16);
        ASSERT_GE (p.midiSettings().outChannel, 1);
        ASSERT_LE (p.midiSettings().outChannel, 16);
        ASSERT_EQ (p.ownOutputs() & ~0xff, 0);
        ASSERT_GE (p.names().factory, 0);
        ASSERT_LT (p.names().factory, (int) tesk::kaldro::getFactoryPresets().size());

        const auto saved = treeOf (stateOf (p));
        ASSERT_TRUE (saved.hasType ("TESK_KALDRO"));

        int midiMaps = 0;
        for (const auto& child : saved)
            midiMaps += child.hasType ("MIDI_MAP") ? 1 : 0;
        ASSERT_EQ (midiMaps, 1);

        for (auto* type : { "MIDI_MAP", "MIDI_SETTINGS", "OUTS" })
            ASSERT_FALSE (p.parameters().state.getChildWithName (type).isValid()) << type;
    }

    static void expectFiniteAudio (TeskKaldroProcessor& p, juce::Random& random)
    {
        juce::AudioBuffer<float> buffer (p.getTotalNumOutputChannels(), 256);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 35 + random.nextInt (25), (juce::uint8) 127), random.nextInt (256));

        for (int b = 0; b < 4; ++b)
        {
            buffer.clear();
            p.processBlock (buffer, midi);
            midi.clear();

            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
        }
    }
};

TEST_F (HostFuzzTest, MutatedStateBlocks)
{
    auto source = make();
    juce::Random fill (21);
    fillEverything (*source, fill);
    for (int c = 1; c <= 16; c += 3)
        tesk::test::Probe::midiMap (*source).slot[(size_t) tesk::MidiMap::slotIndex (c, c * 7)].store (c * 11);

    const auto block = stateOf (*source);
    const std::string text (static_cast<const char*> (block.getData()) + 8, block.getSize() - 9);
    const std::string raw (static_cast<const char*> (block.getData()), block.getSize());

    auto p = make();
    p->setRateAndBufferSizeDetails (48000.0, 256);
    p->prepareToPlay (48000.0, 256);

    int applied = 0;

    for (int seed = 1; seed <= numStateMutations; ++seed)
    {
        juce::Random random (seed);
        SCOPED_TRACE (seed);

        // Mostly the text inside an intact block, so that the parser gets far; now and then the
        // block's own bytes, header included.
        juce::MemoryBlock mutated;
        if (random.nextInt (5) != 0)
        {
            mutated = blockOfText (mutate (text, random));
        }
        else
        {
            const auto bytes = mutate (raw, random);
            mutated = juce::MemoryBlock (bytes.data(), bytes.size());
        }

        // Any restore that takes renames the sound, to its own name or INIT.
        p->nameSavedPreset ("BEFORE");
        restore (*p, mutated);
        applied += p->names().presetName != "BEFORE" ? 1 : 0;

        expectPlayableAndSavable (*p);

        if (seed % 50 == 0)
        {
            // The ticks (pad motion among them) read the restored tree too.
            p->timerCallback();
            tesk::test::Probe::padEngine (*p).timerCallback();
            runWaitingMessages();
            expectPlayableAndSavable (*p);
            expectFiniteAudio (*p, random);
        }

        if (HasFatalFailure())
            return;

        // Start again from the real state now and then, so mutations meet a filled processor.
        if (seed % 10 == 0)
            restore (*p, block);
    }

    // The mutations are not all rejected at the door: many reach the parameter tree.
    EXPECT_GT (applied, 0);
}

TEST_F (HostFuzzTest, MutatedPresetFiles)
{
    auto source = make();
    juce::Random fill (22);
    fillEverything (*source, fill);
    const auto text = source->makeStateTree().createXml()->toString().toStdString();

    auto p = make();
    int read = 0;

    for (int seed = 1; seed <= numFileMutations; ++seed)
    {
        juce::Random random (seed);
        SCOPED_TRACE (seed);

        const auto f = scratch.write ("fuzz.kaldro", mutate (text, random));
        tesk::kaldro::Values values;
        values.fill (-12345.0f);

        if (p->readPresetFile (f, values))
        {
            ++read;
            for (auto v : values)
                ASSERT_TRUE (std::isfinite (v));
        }
        else
        {
            for (auto v : values)
                ASSERT_EQ (v, -12345.0f);
        }
    }

    EXPECT_GT (read, 0);
    EXPECT_LT (read, numFileMutations);
}

} // namespace
