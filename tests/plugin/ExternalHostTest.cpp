// The built VST3, loaded the way a host loads it (JUCE's VST3 hosting), not the class itself:
// a state saved from one instance restores into a fresh one, at several rates and block sizes,
// with random parameters and drum notes, and every sample it plays is a finite number.

#include "tests/plugin/HostStateTestKit.h"
#include "tests/LargeXml.h"
#include "base/XmlGuard.h"
#include "processor/MidiMap.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdlib>

using namespace tesk::test;

namespace
{

/** The loaded plug-in keeps its MIDI map in the user's Music folder: while it lives, the home
    folder is a scratch one, so the test never writes the user's own map. */
class ScratchHome
{
public:
    ScratchHome()
    {
        if (const char* home = std::getenv ("HOME"))
            saved = home;

        setenv ("HOME", scratch.folder.getFullPathName().toRawUTF8(), 1);
    }

    ~ScratchHome()
    {
        if (saved.isNotEmpty())
            setenv ("HOME", saved.toRawUTF8(), 1);
        else
            unsetenv ("HOME");
    }

    ScratchFolder scratch;

private:
    juce::String saved;
};

/** Our own state block inside the host's VST3 state: the component's chunk starts with it. */
juce::ValueTree innerState (const juce::MemoryBlock& hostState)
{
    const auto head = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());

    if (head == nullptr)
        return {};

    const auto* component = head->getChildByName ("IComponent");

    if (component == nullptr)
        return {};

    juce::MemoryBlock chunk;
    chunk.fromBase64Encoding (component->getAllSubText());

    if (auto xml = juce::AudioProcessor::getXmlFromBinary (chunk.getData(), (int) chunk.getSize()))
        return juce::ValueTree::fromXml (*xml);

    return {};
}

/** The host's VST3 state with our own state block inside it replaced by `inner`; whatever the
    wrapper keeps after our block stays. */
juce::MemoryBlock withInnerState (const juce::MemoryBlock& hostState, const juce::ValueTree& inner)
{
    auto head = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    auto* component = head != nullptr ? head->getChildByName ("IComponent") : nullptr;

    if (component == nullptr)
        return {};

    juce::MemoryBlock chunk;
    chunk.fromBase64Encoding (component->getAllSubText());

    // Our block: magic, text length, the text and its closing zero.
    const auto ours = (size_t) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (chunk.getData(), 4)) + 9;

    juce::MemoryBlock replaced;
    if (auto xml = inner.createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, replaced);

    replaced.append (juce::addBytesToPointer (chunk.getData(), ours), chunk.getSize() - ours);

    component->deleteAllTextElements();
    component->addTextElement (replaced.toBase64Encoding());

    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary (*head, result);
    return result;
}

/** Parameter id -> value text of a state tree. */
std::map<juce::String, juce::String> paramValues (const juce::ValueTree& state)
{
    std::map<juce::String, juce::String> result;

    for (const auto& child : state)
        if (child.hasType ("PARAM"))
            result[child["id"].toString()] = child["value"].toString();

    return result;
}

struct Run
{
    int blocks = 0;
    bool finite = true;
    double energy = 0.0;
};

/** Plays `numBlocks` blocks with random drum notes into the instance. */
Run play (juce::AudioPluginInstance& plugin, int blockSize, int numBlocks, juce::Random& random)
{
    const int channels = juce::jmax (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
    juce::AudioBuffer<float> buffer (channels, blockSize);
    Run run;

    for (int b = 0; b < numBlocks; ++b)
    {
        juce::MidiBuffer midi;
        for (int n = random.nextInt (4); --n >= 0;)
            midi.addEvent (juce::MidiMessage::noteOn (1, 35 + random.nextInt (25), (juce::uint8) (1 + random.nextInt (127))),
                           random.nextInt (blockSize));

        buffer.clear();
        plugin.processBlock (buffer, midi);
        ++run.blocks;

        for (int ch = 0; ch < channels; ++ch)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const auto s = buffer.getSample (ch, i);
                run.finite = run.finite && std::isfinite (s);
                run.energy += run.finite ? (double) s * s : 0.0;
            }
        }
    }

    return run;
}

/** The built VST3, found the way a host finds it, in a scratch home. */
class ExternalHost : public ::testing::Test
{
protected:
    void SetUp() override
    {
        format.findAllTypesForFile (types, KALDRO_VST3_PATH);
        ASSERT_EQ (types.size(), 1) << KALDRO_VST3_PATH;
    }

    std::unique_ptr<juce::AudioPluginInstance> instance (double rate, int block)
    {
        juce::String error;
        auto made = format.createInstanceFromDescription (*types[0], rate, block, error);
        EXPECT_NE (made, nullptr) << error;
        return made;
    }

    ScratchHome home;
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> types;
};

TEST_F (ExternalHost, Vst3StateRoundTripAtSeveralRatesAndBlockSizes)
{
    EXPECT_EQ (types[0]->name, "TESK KALDRO");
    EXPECT_TRUE (types[0]->isInstrument);

    struct Setup { double rate; int block; };
    const Setup setups[] = { { 44100.0, 64 }, { 48000.0, 512 }, { 96000.0, 1024 }, { 22050.0, 37 } };

    // Our own processor, for the parameter order, names and ranges.
    TeskKaldroProcessor reference (home.scratch.file ("reference map.xml"));

    double energy = 0.0;
    int seed = 1;
    for (const auto& setup : setups)
    {
        SCOPED_TRACE (juce::String (setup.rate) + " Hz, " + juce::String (setup.block) + " samples");
        juce::Random random (seed++);

        auto first = instance (setup.rate, setup.block);
        ASSERT_NE (first, nullptr);
        first->prepareToPlay (setup.rate, setup.block);

        // The instrument's own parameters (the wrapper may add a bypass and a program one).
        auto& parameters = first->getParameters();
        ASSERT_GE (parameters.size(), TeskKaldroProcessor::numHostParams);
        EXPECT_EQ (parameters[7]->getName (100), "TEMPO");

        for (int i = 0; i < TeskKaldroProcessor::numHostParams; ++i)
            parameters[i]->setValueNotifyingHost (random.nextFloat());

        const auto before = play (*first, setup.block, 40, random);
        EXPECT_TRUE (before.finite);

        juce::MemoryBlock saved;
        first->getStateInformation (saved);
        const auto state = innerState (saved);
        ASSERT_TRUE (state.hasType ("TESK_KALDRO"));

        // A fresh instance takes the state over: the same values and names, saved again.
        auto second = instance (setup.rate, setup.block);
        ASSERT_NE (second, nullptr);
        second->prepareToPlay (setup.rate, setup.block);
        second->setStateInformation (saved.getData(), (int) saved.getSize());

        juce::MemoryBlock again;
        second->getStateInformation (again);
        const auto restored = innerState (again);
        ASSERT_TRUE (restored.hasType ("TESK_KALDRO"));

        EXPECT_EQ (paramValues (restored), paramValues (state));
        EXPECT_EQ (paramValues (state).size(), (size_t) TeskKaldroProcessor::numHostParams);
        for (auto* name : { "presetName", "factory", "kitName", "sequenceName", "version" })
            EXPECT_EQ (restored[name].toString(), state[name].toString()) << name;
        EXPECT_EQ (restored.getChildWithName ("MIDI_SETTINGS").toXmlString(), state.getChildWithName ("MIDI_SETTINGS").toXmlString());
        EXPECT_EQ (restored.getChildWithName ("OUTS").toXmlString(), state.getChildWithName ("OUTS").toXmlString());

        // What the host sees of the fresh instance's parameters is what the state holds (the
        // first instance's pad has moved its targets since the host set them).
        const auto values = paramValues (state);
        for (int i = 0; i < TeskKaldroProcessor::numHostParams; ++i)
        {
            auto* ours = dynamic_cast<juce::RangedAudioParameter*> (reference.getParameters()[i]);
            auto* theirs = second->getParameters()[i];
            ASSERT_EQ (theirs->getName (100), ours->getName (100)) << i;

            const auto stored = values.find (ours->getParameterID());
            ASSERT_NE (stored, values.end()) << ours->getParameterID();
            EXPECT_NEAR (theirs->getValue(), ours->convertTo0to1 (stored->second.getFloatValue()), 1.0e-5f)
                << ours->getParameterID();
        }

        const auto after = play (*second, setup.block, 40, random);
        EXPECT_TRUE (after.finite);
        energy += before.energy + after.energy;

        second->releaseResources();
        first->releaseResources();
    }

    EXPECT_GT (energy, 0.0);   // it did play

    // The state's MIDI map went to the scratch home, not to the user's.
    EXPECT_TRUE (home.scratch.folder.findChildFiles (juce::File::findFiles, true, "MIDI Map.xml").size() == 1);
}

TEST_F (ExternalHost, Vst3RestoreAndSaveGiveBackTheValuesExactly)
{
    auto first = instance (48000.0, 512);
    ASSERT_NE (first, nullptr);

    juce::MemoryBlock saved;
    first->getStateInformation (saved);
    auto state = innerState (saved);
    ASSERT_TRUE (state.hasType ("TESK_KALDRO"));

    TeskKaldroProcessor reference (home.scratch.file ("reference map.xml"));
    juce::Random random (23);
    const auto written = writeLegalValues (reference, state, random);

    auto second = instance (48000.0, 512);
    ASSERT_NE (second, nullptr);
    const auto block = withInnerState (saved, state);
    ASSERT_FALSE (block.isEmpty());
    second->setStateInformation (block.getData(), (int) block.getSize());

    juce::MemoryBlock again;
    second->getStateInformation (again);
    const auto restored = innerState (again);
    ASSERT_TRUE (restored.hasType ("TESK_KALDRO"));

    for (const auto& [id, value] : written)
        EXPECT_EQ ((float) restored.getChildWithProperty ("id", id)["value"], value) << id;
}

// The fullest MIDI map file the plug-in reads, carried parts at every limit of its reader, never
// keeps a project from reopening: the state holds the map's own links and reads back whole.
TEST_F (ExternalHost, Vst3ProjectReopensWholeBesideTheFullestMapFile)
{
    TeskKaldroProcessor reference (home.scratch.file ("reference map.xml"));
    std::vector<std::string> ids;
    for (auto* param : reference.getParameters())
        ids.push_back (dynamic_cast<juce::RangedAudioParameter*> (param)->getParameterID().toStdString());

    const auto mapFile = tesk::MidiMap::getUserFile ("TESK KALDRO");
    ASSERT_TRUE (mapFile.isAChildOf (home.scratch.folder));
    ASSERT_TRUE (mapFile.getParentDirectory().createDirectory());
    const auto fullest = tesk::test::large::fullestMap (ids, tesk::xml::maxDepth, tesk::xml::maxNames, tesk::xml::maxElements);
    ASSERT_TRUE (mapFile.replaceWithData (fullest.data(), fullest.size()));

    auto first = instance (48000.0, 512);
    ASSERT_NE (first, nullptr);
    juce::Random random (31);
    for (int i = 0; i < TeskKaldroProcessor::numHostParams; ++i)
        first->getParameters()[i]->setValueNotifyingHost (random.nextFloat());

    juce::MemoryBlock saved;
    first->getStateInformation (saved);
    const auto state = innerState (saved);
    ASSERT_TRUE (state.hasType ("TESK_KALDRO"));
    EXPECT_EQ (state.getChildWithName ("MIDI_MAP").getNumChildren(), tesk::MidiMap::numSlots);

    auto second = instance (48000.0, 512);
    ASSERT_NE (second, nullptr);
    second->setStateInformation (saved.getData(), (int) saved.getSize());

    juce::MemoryBlock again;
    second->getStateInformation (again);
    const auto restored = innerState (again);
    ASSERT_TRUE (restored.hasType ("TESK_KALDRO"));

    const auto stated = paramValues (state), came = paramValues (restored);
    int atDefault = 0;
    for (const auto& [id, value] : stated)
        atDefault += came.count (id) != 0 && came.at (id) == value ? 0 : 1;

    EXPECT_EQ (atDefault, 0) << "of " << stated.size();
    EXPECT_TRUE (restored.getChildWithName ("MIDI_MAP").isEquivalentTo (state.getChildWithName ("MIDI_MAP")));

    // The carried parts stayed in the user's file, as they were.
    juce::MemoryBlock file;
    ASSERT_TRUE (mapFile.loadFileAsData (file));
    EXPECT_TRUE (file.matches (fullest.data(), fullest.size()));
}

} // namespace
