// What one paint of the scope strip and of the step grid costs, at the editor's 1:1 size, into a
// software image. The scopes hold the eight drums' finished 128-column captures from the engine
// (with and without three older hits behind each); the grid shows a busy pattern with the
// playhead running.

#include "engine/Boxes.h"
#include "engine/Values.h"
#include "processor/PluginProcessor.h"
#include "tests/engine/EngineTestKit.h"
#include "ui/LookAndFeel.h"
#include "ui/ScopeBank.h"
#include "ui/StepGrid.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>

namespace
{
    namespace tk = tesk::kaldro;

    /** JUCE's message manager and the editor's look (its typeface) for the whole run. */
    struct Gui
    {
        juce::ScopedJuceInitialiser_GUI juce;
        tk::LookAndFeel look;

        Gui()  { juce::LookAndFeel::setDefaultLookAndFeel (&look); }
        ~Gui() { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

        static Gui& get()
        {
            static Gui gui;
            return gui;
        }
    };

    /** The eight drums' captures as the engine makes them: each drum hit once at full velocity
        from the table defaults, rendered until every capture is complete. */
    std::array<tesk::scope::Trace, 8> engineTraces()
    {
        auto engine = tesk::test::makeEngine (48000.0);
        const auto values = tesk::test::emptyKit();
        const auto clock = tesk::test::ownClock (false);
        juce::AudioBuffer<float> buffer (2, 512);
        tk::Hit hits[8];

        for (int v = 0; v < 8; ++v)
            hits[v] = { 0, v, 1.0f, 0.0f };

        engine->process (values, buffer, clock, hits, 8, nullptr);

        for (int block = 0; block < 400; ++block)
            engine->process (values, buffer, clock, nullptr, 0, nullptr);

        std::array<tesk::scope::Trace, 8> traces;
        const auto view = engine->snapshot();
        std::copy (std::begin (view.scopes), std::end (view.scopes), traces.begin());
        return traces;
    }

    void paintScopes (benchmark::State& state)
    {
        auto& gui = Gui::get();
        const int older = (int) state.range (0);

        tesk::scope::Bank bank;
        bank.setLookAndFeel (&gui.look);
        bank.setSize (928, 90);
        bank.count = 8;
        bank.style = [&bank]
        {
            const auto& p = tk::paletteOf (bank);
            return tesk::scope::Style { p.c3, p.light ? p.c2 : p.c6, p.text.withAlpha ((juce::uint8) 0x21),
                                        p.light ? p.text : p.c9, p.text, tesk::legible::reach (p.dim, p.c3, 5.0f),
                                        tk::LookAndFeel::font (10.0f), tk::LookAndFeel::data (9.0f).withHorizontalScale (0.86f) };
        };

        const auto traces = engineTraces();

        for (int v = 0; v < 8; ++v)
        {
            bank.channels[(size_t) v] = { tk::voiceNames[(size_t) v], "1996", false, traces[(size_t) v] };
            bank.olderCount[(size_t) v] = older;
            bank.older[(size_t) v].fill (traces[(size_t) v]);
            bank.flash[(size_t) v] = 0.5f;
        }

        for (const auto& t : traces)
            if (t.columns != 128)
                state.SkipWithError ("a capture did not finish");

        juce::Image image (juce::Image::ARGB, bank.getWidth(), bank.getHeight(), true);
        juce::Graphics g (image);

        for (auto _ : state)
            bank.paint (g);

        bank.setLookAndFeel (nullptr);
    }

    void paintGrid (benchmark::State& state)
    {
        auto& gui = Gui::get();
        const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getChildFile ("kaldro-bench-" + juce::Uuid().toString());
        folder.createDirectory();

        {
            TeskKaldroProcessor processor (folder.getChildFile ("MIDI Map.xml"));
            processor.loadBasic (3);

            tk::ui::StepGrid grid (processor);
            grid.setLookAndFeel (&gui.look);
            grid.setSize (742, 216);
            grid.view.running = true;
            grid.view.step = 6;
            grid.view.flash[0] = 0.8f;

            juce::Image image (juce::Image::ARGB, grid.getWidth(), grid.getHeight(), true);
            juce::Graphics g (image);

            for (auto _ : state)
                grid.paint (g);

            grid.setLookAndFeel (nullptr);
        }

        folder.deleteRecursively();
    }
} // namespace

BENCHMARK (paintScopes)->ArgName ("older")->Arg (0)->Arg (3)->Unit (benchmark::kMicrosecond);
BENCHMARK (paintGrid)->Unit (benchmark::kMicrosecond);
