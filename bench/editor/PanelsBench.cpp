// What one paint of the pad panel and of the chip dock costs, and one tick of the pad panel,
// against a real processor, with the editor's look installed.

#include "ui/PadPanel.h"
#include "processor/PluginProcessor.h"
#include "ui/LookAndFeel.h"
#include "ui/RandomDock.h"

#include <benchmark/benchmark.h>

namespace
{
    // Members are built in order and destroyed in reverse: JUCE starts first and stops last, and
    // the map file exists before the processor that takes its path and is removed after it.
    struct Scene
    {
        Scene()
        {
            juce::LookAndFeel::setDefaultLookAndFeel (&look);
        }

        ~Scene()
        {
            juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        }

        juce::ScopedJuceInitialiser_GUI gui;
        juce::TemporaryFile mapFile { ".xml" };
        TeskKaldroProcessor processor { mapFile.getFile() };
        tesk::kaldro::LookAndFeel look;
    };

    // Built on the first call and kept until the program exits. The benchmarks share this one
    // processor, so what one sets on it is still there for the next.
    Scene& scene()
    {
        static Scene s;
        return s;
    }

    tesk::pad::Style style()
    {
        const auto& p = tesk::kaldro::getPalette (tesk::kaldro::currentSkin());
        tesk::pad::Style s;
        s.title = "WXYZ";
        // The colours are picked once, when the style is made: a light palette gives c4 and c5
        // where another gives c0 and c6.
        s.colours = { p.light ? p.c4 : p.c0, p.c3, p.text, tesk::legible::reach (p.dim, p.c3, 5.0f), p.c9,
                      p.light ? p.c5 : p.c6 };
        s.font = [] (float h) { return tesk::kaldro::LookAndFeel::font (h); };
        // Looks up the palette at each call, so the frame follows a later change of skin while the
        // colours above stay as they were.
        s.frame = [] (juce::Graphics& g, juce::Rectangle<float> r, const juce::String& title)
        {
            tesk::kaldro::LookAndFeel::drawPanel (g, r, title, true, tesk::kaldro::getPalette (tesk::kaldro::currentSkin()));
        };
        return s;
    }

    void paintInto (juce::Component& c, benchmark::State& state)
    {
        juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);

        for (auto _ : state)
        {
            juce::Graphics g (image);
            // True ignores the component's own alpha level, so it is painted as if opaque.
            c.paintEntireComponent (g, true);
            benchmark::DoNotOptimize (image.getPixelData());
        }
    }

    void padPanelPaint (benchmark::State& state)
    {
        auto& engine = scene().processor.pad();
        engine.set ("corners", state.range (0) == 1);
        engine.setDrive (true);
        tesk::pad::Panel panel (engine, style(), nullptr, nullptr);
        panel.setBounds (0, 0, 700, 300);

        // Moves the first pad parameter from 0 to 31/32 with a tick after each step, so the panel
        // has followed a moving value before the timed paints start.
        for (int i = 0; i < 32; ++i)
        {
            engine.padParameter (0)->setValue ((float) i / 32.0f);
            panel.timerCallback();
        }

        paintInto (panel, state);
        // The engine belongs to the shared scene, so the drive is switched off again for whatever
        // runs next.
        engine.setDrive (false);
    }

    void padPanelTick (benchmark::State& state)
    {
        tesk::pad::Panel panel (scene().processor.pad(), style(), nullptr, nullptr);
        panel.setBounds (0, 0, 700, 300);
        // The first tick is taken outside the loop, which then times only later ones.
        panel.timerCallback();
        float x = 0.0f;

        for (auto _ : state)
        {
            // Climbs by 0.01 and starts again from 0 once past 0.99, for example 0.50 to 0.51, so
            // each tick finds a changed value within the parameter's 0 to 1 range.
            x = x > 0.99f ? 0.0f : x + 0.01f;
            scene().processor.pad().padParameter (0)->setValue (x);
            panel.timerCallback();
        }
    }

    void dockPaint (benchmark::State& state)
    {
        // Called only for its effect: JUCE and the default look must be in place before the dock
        // is made.
        scene();
        std::vector<tesk::kaldro::ui::RandomDock::Chip> chips;

        for (const auto* name : { "KICK", "SNARE", "CLAP", "RIM", "TOM", "HATS", "METAL", "GROOVE", "BELLOWS", "PATTERN" })
            chips.push_back ({ name, name });

        tesk::kaldro::ui::RandomDock dock (chips, { { "ALL", {} } }, { "KICK", "SNARE", "HATS" },
                                           tesk::kaldro::ui::RandomDock::Words {});
        dock.setBounds (0, 0, 600, 176);
        dock.setOriginal (true, false);
        paintInto (dock, state);
    }
}

BENCHMARK (padPanelPaint)->Arg (0)->Arg (1)->ArgName ("corners")->Unit (benchmark::kMicrosecond);
BENCHMARK (padPanelTick)->Unit (benchmark::kMicrosecond);
BENCHMARK (dockPaint)->Unit (benchmark::kMicrosecond);
