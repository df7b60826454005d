// Every reader of outside input, in the shapes that cost a careless reader the square of its
// input, each at N and 4N: a reader that grows with its input takes about 4 times as long at 4N
// (compare the two rows of a shape). The last rows are the worst documents at the size limit,
// which are refused.

#include "LargeXml.h"

#include "base/SafeSave.h"
#include "base/XmlGuard.h"
#include "editor/SettingsFile.h"
#include "pad/PadTemplates.h"
#include "processor/PluginProcessor.h"
#include "tests/plugin/ProcessorProbe.h"

#include <benchmark/benchmark.h>

#include <functional>

namespace
{

namespace large = tesk::test::large;

juce::File scratch()
{
    static const auto folder = []
    {
        auto f = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("kaldro-reader-bench-" + juce::Uuid().toString());
        f.createDirectory();
        return f;
    }();
    return folder;
}

juce::File written (const juce::String& name, const std::string& text)
{
    auto f = scratch().getChildFile (name);
    f.replaceWithData (text.data(), text.size());
    return f;
}

TeskKaldroProcessor& processor()
{
    static auto p = std::make_unique<TeskKaldroProcessor> (scratch().getChildFile ("MIDI Map.xml"));
    return *p;
}

std::string manyAttributes (size_t elements)
{
    std::string item = "<b";
    for (int i = 0; i < tesk::xml::maxAttributes; ++i)
        item += " a" + std::to_string (i) + "=\"1\"";
    return large::repeated ("a", item + "/>", elements);
}

using Shape = std::function<std::string (size_t)>;

void parse (benchmark::State& state, const Shape& shape)
{
    const auto text = shape ((size_t) state.range (0));
    for (auto _ : state)
        benchmark::DoNotOptimize (tesk::xml::parse (text.data(), text.size()));
    state.SetBytesProcessed (state.iterations() * (int64_t) text.size());
}

void hostState (benchmark::State& state)
{
    const auto text = large::sameParameter ((size_t) state.range (0));
    juce::MemoryOutputStream block;
    block.writeInt (0x21324356);
    block.writeInt ((int) text.size());
    block.write (text.data(), text.size());
    block.writeByte (0);

    auto& p = processor();
    for (auto _ : state)
        p.setStateInformation (block.getData(), (int) block.getDataSize());   // no message loop: applied at once
    state.SetBytesProcessed (state.iterations() * (int64_t) text.size());
}

void presetFile (benchmark::State& state)
{
    const auto file = written ("SAME.kaldro", large::sameParameter ((size_t) state.range (0)));
    auto values = tesk::kaldro::getDefaultValues();
    for (auto _ : state)
        benchmark::DoNotOptimize (processor().readPresetFile (file, values));
}

void midiMap (benchmark::State& state)
{
    const auto text = large::repeated ("MIDI_MAP", "<LINK channel=\"1\" cc=\"7\" param=\"tempo\"/>", (size_t) state.range (0));
    const auto doc = tesk::xml::parse (text.data(), text.size());
    const auto tree = juce::ValueTree::fromXml (*doc.root);
    for (auto _ : state)
        benchmark::DoNotOptimize (tesk::test::Probe::midiMap (processor()).fromTree (tree, false));
}

// A later version's links on a controller a link of ours takes, each after a comment: all carried
// through, then dropped at once, and the map written with its comments.
void midiMapCarried (benchmark::State& state)
{
    const auto text = large::repeated ("MIDI_MAP", "<!-- # --><LINK channel=\"1\" cc=\"7\" param=\"later#\"/>", (size_t) state.range (0))
                          .insert (10, "<LINK channel=\"1\" cc=\"7\" param=\"tempo\"/>");
    const auto doc = tesk::xml::parse (text.data(), text.size());
    const auto tree = juce::ValueTree::fromXml (*doc.root);
    auto& map = tesk::test::Probe::midiMap (processor());
    const auto file = written ("carried.xml", "");
    for (auto _ : state)
    {
        map.fromTree (tree, false);
        const auto saved = map.toTree().createXml();
        benchmark::DoNotOptimize (tesk::files::writeWhole (*saved, file));
    }
}

void padTemplates (benchmark::State& state)
{
    const auto file = written ("Pad Templates.xml",
                               large::repeated ("PADTEMPLATES", "<TEMPLATE name=\"N#\" corners=\"1\" t0=\"kick_tune\"/>", (size_t) state.range (0)));
    for (auto _ : state)
        benchmark::DoNotOptimize (tesk::pad::readTemplateFile (file));
}

// Up to the 4,096 values a settings file may hold; more are kept aside as not ours.
void settings (benchmark::State& state)
{
    const auto file = written ("values.settings", large::settingsValues ((size_t) state.range (0)));
    for (auto _ : state)
    {
        tesk::kaldro::SettingsFile s (file);
        benchmark::DoNotOptimize (s.getAllProperties().size());
    }
}

void salvage (benchmark::State& state)
{
    // Cut before its end: nothing parses, and the values are salvaged one by one.
    const auto text = large::settingsValues ((size_t) state.range (0));
    juce::MemoryBlock bytes (text.data(), text.size() - 20);
    for (auto _ : state)
        benchmark::DoNotOptimize (tesk::kaldro::salvageSettings (bytes));
}

void unendedSalvage (benchmark::State& state)
{
    const auto text = large::unendedSettings ((size_t) state.range (0));
    juce::MemoryBlock bytes (text.data(), text.size());
    for (auto _ : state)
        benchmark::DoNotOptimize (tesk::kaldro::salvageSettings (bytes));
}

// A file of the largest size read, as UTF-16 text of CJK characters: half as long again in
// UTF-8, so it is refused as too big, after converting no more than the limit.
void utf16Refused (benchmark::State& state)
{
    std::string text ("\xff\xfe");
    text += std::string ("<\0a\0>\0", 6);
    while (text.size() + 2 <= tesk::xml::maxBytes)
        text += std::string ("\x13\x9f", 2);      // U+9F13

    const auto file = written ("wide.xml", text);
    for (auto _ : state)
        benchmark::DoNotOptimize (tesk::xml::read (file));
}

} // namespace

#define KALDRO_AT_N_AND_4N(n) ->Arg (n)->Arg (4 * (n))->Unit (benchmark::kMillisecond)

BENCHMARK_CAPTURE (parse, siblings, [] (size_t n) { return large::siblings ("a", n); }) KALDRO_AT_N_AND_4N (15000);
BENCHMARK_CAPTURE (parse, mostAttributes, manyAttributes) KALDRO_AT_N_AND_4N (250);
BENCHMARK_CAPTURE (parse, names, [] (size_t n) { return large::names ("a", n); }) KALDRO_AT_N_AND_4N (250);
BENCHMARK_CAPTURE (parse, references, [] (size_t n) { return large::references ("a", n); }) KALDRO_AT_N_AND_4N (100000);
BENCHMARK (hostState) KALDRO_AT_N_AND_4N (15000);
BENCHMARK (presetFile) KALDRO_AT_N_AND_4N (15000);
BENCHMARK (midiMap) KALDRO_AT_N_AND_4N (15000);
BENCHMARK (midiMapCarried) KALDRO_AT_N_AND_4N (7500);
BENCHMARK (padTemplates) KALDRO_AT_N_AND_4N (15000);
BENCHMARK (settings) KALDRO_AT_N_AND_4N (1000);
BENCHMARK (salvage) KALDRO_AT_N_AND_4N (500);
BENCHMARK (unendedSalvage) KALDRO_AT_N_AND_4N (200000);

// The worst documents at the size limit: refused as too big, in time with their size.
BENCHMARK_CAPTURE (parse, refusedMillionSiblings, [] (size_t) { return large::siblings ("a", 1000000); })->Arg (0)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (parse, refused300kAttributes, [] (size_t) { return large::attributes ("a", 300000); })->Arg (0)->Unit (benchmark::kMillisecond);
BENCHMARK (utf16Refused)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (parse, refused200kNames, [] (size_t) { return large::names ("a", 200000); })->Arg (0)->Unit (benchmark::kMillisecond);

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    scratch().deleteRecursively();
    return 0;
}
