// Two instances of the instrument in two processes share the user's MIDI map file: learning and
// saving at the same moments, neither loses a link of the other's, and neither is refused.

#include "processor/MidiMap.h"
#include "processor/PluginProcessor.h"

#include "ProcessorProbe.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>

namespace
{

using Link = std::tuple<int, int, int>;     // channel, controller, target

TEST (SharedFiles, TwoProcessesLearningAtOnceLoseNoLink)
{
    tesk::test::TempFolder home { "kaldro-shared" };
    constexpr int learns = 200;

    const auto command = [&home] (int who)
    {
        return juce::StringArray { "env", "HOME=" + home.dir.getFullPathName(),
                                   "XDG_CONFIG_HOME=" + home.dir.getChildFile (".config").getFullPathName(),
                                   KALDRO_SAVE_CHILD, "learn", juce::String (who), juce::String (learns) };
    };

    juce::ChildProcess first, second;
    ASSERT_TRUE (first.start (command (0), juce::ChildProcess::wantStdOut));
    ASSERT_TRUE (second.start (command (1), juce::ChildProcess::wantStdOut));

    // What each ended with of its own in memory (the first learns on channels 1 to 8, the second
    // on 9 to 16; each also has what the other had saved when it started); together, what the
    // file must hold.
    const auto owns = [&first] (const juce::ChildProcess* child, int channel) { return (child == &first) == (channel <= 8); };
    std::set<Link> expected;
    juce::StringArray said;

    for (auto* child : { &first, &second })
    {
        const auto lines = juce::StringArray::fromLines (child->readAllProcessOutput());
        child->waitForProcessToFinish (-1);
        EXPECT_EQ (child->getExitCode(), 0u);

        for (const auto& line : lines)
        {
            if (line.startsWith ("SAID "))
                said.add (line);
            else if (const auto n = juce::StringArray::fromTokens (line, " ", ""); n.size() == 3 && owns (child, n[0].getIntValue()))
                expected.emplace (n[0].getIntValue(), n[1].getIntValue(), n[2].getIntValue());
        }
    }

    // Each learned its 101 targets, each target's last learn standing.
    EXPECT_EQ (expected.size(), 202u);
    EXPECT_TRUE (said.isEmpty()) << said.joinIntoString ("\n");

    const auto mapFile = home.dir.getChildFile ("Music/Pavikor/TESK KALDRO/MIDI Map.xml");
    ASSERT_TRUE (mapFile.existsAsFile());
    TeskKaldroProcessor reference (home.dir.getChildFile ("reference map.xml"));
    tesk::MidiMap inFile (tesk::test::Probe::midiMap (reference).params, "TESK KALDRO", mapFile);
    ASSERT_TRUE (inFile.loadProblem().isEmpty()) << inFile.loadProblem();

    std::set<Link> found;
    for (const auto& link : inFile.getLinks())
        found.emplace (link.channel, link.cc, link.target);

    EXPECT_EQ (found, expected) << found.size() << " links in the file";
}

} // namespace
