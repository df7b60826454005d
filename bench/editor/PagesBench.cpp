// The two full-size pages: one paint of the boxes page (every tick while it shows) and one of the
// credits page (every 33 or 66 ms while it is open), once all its names are in.

#include "engine/Boxes.h"
#include "ui/BoxesView.h"
#include "ui/Credits.h"
#include "ui/LookAndFeel.h"

#include <benchmark/benchmark.h>

namespace
{
    // Takes a component that already has its size, since the image is allocated from it once,
    // before timing. Later passes paint over the earlier picture, as nothing clears the image in
    // between.
    template <typename Page>
    void paintInto (benchmark::State& state, Page& page)
    {
        juce::Image image (juce::Image::ARGB, page.getWidth(), page.getHeight(), true);
        for (auto _ : state)
        {
            juce::Graphics g (image);
            page.paintEntireComponent (g, false);
            benchmark::DoNotOptimize (image.getPixelAt (page.getWidth() / 2, page.getHeight() / 2));
        }
    }

    void boxesPagePaint (benchmark::State& state)
    {
        tesk::kaldro::LookAndFeel look;
        // Assigned through a returned reference, so the skin outlives this run; each run sets its
        // own first.
        tesk::kaldro::currentSkin() = (tesk::kaldro::Skin) state.range (0);
        tesk::kaldro::ui::BoxesView page;
        page.setLookAndFeel (&look);
        page.setSize (952, 776);
        tesk::kaldro::View view;
        view.flash[0] = 0.8f;
        page.setView (view, tesk::kaldro::oneOfEachBoxes);
        paintInto (state, page);
        // The page keeps only a pointer to the look, so it is detached before either is destroyed.
        page.setLookAndFeel (nullptr);
    }

    void creditsPagePaint (benchmark::State& state)
    {
        tesk::kaldro::LookAndFeel look;
        juce::LookAndFeel::setDefaultLookAndFeel (&look);
        {
            juce::Component host;
            host.setSize (1000, 864);
            tesk::thanks::Page page ("TESK KALDRO");
            page.showOver (host);
            // No message loop runs here to deliver timer callbacks, so they are called by hand:
            // 120 at 33 ms stand for about four seconds.
            for (int i = 0; i < 120; ++i)
                page.timerCallback();
            page.stopTimer();
            paintInto (state, page);
            host.removeChildComponent (&page);
        }
        // Cleared after the inner block has destroyed the components, and before the look itself
        // goes.
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }
}

BENCHMARK (boxesPagePaint)->Arg (0)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);
BENCHMARK (creditsPagePaint)->Unit (benchmark::kMillisecond);
