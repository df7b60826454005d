// A quiet editor paints nothing: ticks with nothing changed ask for no part of the page to be
// painted again, and a hit that moves the OUT meter and the title's glow asks for both.

#include "EditorKit.h"
#include "RepaintRecorder.h"
#include "ProcessorProbe.h"

#include <gtest/gtest.h>

using namespace tesk::test;

namespace
{

// An editor with a recorder on its page, settled after its first ticks, and a processor ready
// to play a hit.
class EditorIdlePaint : public ::testing::Test
{
protected:
    EditorIdlePaint()
    {
        rig.processor->setRateAndBufferSizeDetails (48000.0, 512);
        rig.processor->prepareToPlay (48000.0, 512);
        rig.editor->page().setCachedComponentImage (recorder);
        for (int i = 0; i < 3; ++i)
            rig.tick();
        recorder->asked.clear();
    }

    ~EditorIdlePaint() override { rig.editor->page().setCachedComponentImage (nullptr); }

    /** One block with a hit of `note` (GM drum map), then a tick. */
    void hit (int note)
    {
        juce::AudioBuffer<float> buffer (rig.processor->getTotalNumOutputChannels(), 512);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (10, note, (juce::uint8) 127), 0);
        rig.processor->processBlock (buffer, midi);
        rig.tick();
    }

    /** The page painted at `scale`, onto a fresh picture or, within `areas`, over `onto`. */
    juce::Image page (float scale, const juce::RectangleList<int>* areas = nullptr, juce::Image onto = {})
    {
        auto& content = rig.editor->page();
        if (onto.isNull())
            onto = juce::Image (juce::Image::ARGB, (int) std::ceil ((float) content.getWidth() * scale),
                                (int) std::ceil ((float) content.getHeight() * scale), true);
        juce::Graphics g (onto);
        g.addTransform (juce::AffineTransform::scale (scale));
        if (areas != nullptr)
            g.reduceClipRegion (*areas);
        content.paintEntireComponent (g, false);
        return onto;
    }

    // A dark skin of its own: a light look's name does not glow.
    EditorRig rig { {}, []
    {
        juce::StringPairArray s;
        s.set ("boxesSeen", "1");
        s.set ("skinFollowsBox", "0");
        s.set ("skin", "0");
        return s;
    }() };
    RepaintRecorder* recorder = new RepaintRecorder();     // the page owns it
};

TEST_F (EditorIdlePaint, TicksWithNothingChangedPaintNothingAndAHitPaintsTheMeter)
{
    for (int i = 0; i < 10; ++i)
        rig.tick();
    EXPECT_TRUE (recorder->asked.isEmpty()) << recorder->asked.getBounds().toString();

    // A hit: the peak moves, and the title and the OUT meter show it.
    hit (36);
    EXPECT_TRUE (recorder->asked.intersectsRectangle ({ 100, 20, 40, 20 }));     // "KALDRO"
    EXPECT_TRUE (recorder->asked.intersectsRectangle ({ 40, 806, 100, 3 }));     // the OUT meter
}

// A hit of one drum paints its own scope again, not its neighbours'.
TEST_F (EditorIdlePaint, AHitPaintsOnlyItsOwnScope)
{
    auto& e = *rig.editor;
    auto& bank = e.scopesSection().bank();
    const auto onPage = [&] (int column) { return e.page().getLocalArea (&bank, bank.columnArea (column)); };

    hit (38);   // the snare
    EXPECT_TRUE (recorder->asked.intersectsRectangle (onPage (tesk::kaldro::snare).reduced (4)));
    for (const int other : { tesk::kaldro::kick, tesk::kaldro::clap, tesk::kaldro::metal })
        EXPECT_FALSE (recorder->asked.intersectsRectangle (onPage (other).reduced (4))) << other;
}

// The playing step moves: the grid paints the column it leaves and the one it enters, and a
// flashing name only its own name; the rest of the grid stays as painted.
TEST_F (EditorIdlePaint, TheStepGridPaintsOnlyWhatTheSnapshotMoves)
{
    auto& e = *rig.editor;
    auto& grid = e.patternSection().grid();
    const auto onPage = [&] (juce::Rectangle<float> r) { return e.page().getLocalArea (&grid, r.reduced (2.0f).getSmallestIntegerContainer()); };
    const auto asked = [&] (juce::Rectangle<float> r) { return recorder->asked.intersectsRectangle (onPage (r)); };

    auto view = grid.view;
    view.running = true;
    view.pattern = grid.editPattern;
    view.step = 3;
    grid.show (view);
    recorder->asked.clear();

    view.step = 4;
    grid.show (view);
    EXPECT_TRUE (asked (grid.columnArea (3)));
    EXPECT_TRUE (asked (grid.columnArea (4)));
    for (const int other : { 0, 2, 5, 15 })
        EXPECT_FALSE (asked (grid.columnArea (other))) << other;
    for (int v = 0; v < tesk::kaldro::numVoices; ++v)
        EXPECT_FALSE (asked (grid.nameArea (v))) << v;

    recorder->asked.clear();
    view.flash[2] = 1.0f;
    grid.show (view);
    EXPECT_TRUE (asked (grid.nameArea (2)));
    EXPECT_FALSE (asked (grid.nameArea (1)));
    EXPECT_FALSE (asked (grid.columnArea (4)));

    // Another pattern playing shows no step on this one.
    recorder->asked.clear();
    view.pattern = (grid.editPattern + 1) % 4;
    grid.show (view);
    recorder->asked.clear();
    view.step = 5;
    grid.show (view);
    EXPECT_TRUE (recorder->asked.isEmpty()) << recorder->asked.getBounds().toString();
}

// Whatever a tick with a hit changes on the page lies inside the areas it marks: the title's
// glow, the OUT meter, the drum's scope and its name in the grid. Painted there over the page
// before, the page equals a full paint.
TEST_F (EditorIdlePaint, ATickWithAHitMarksAllItChanges)
{
    for (const float scale : { 1.0f, 0.75f })
    {
        SCOPED_TRACE (scale);
        auto incremental = page (scale);
        recorder->asked.clear();
        hit (36);
        const auto asked = recorder->asked;
        ASSERT_FALSE (asked.isEmpty());

        page (scale, &asked, incremental);
        // The scope's clip edges cut translucent fills a few levels apart (as in its own test).
        const auto d = tesk::test::differences (incremental, page (scale), 4);
        EXPECT_EQ (d.count, 0) << "at " << d.where.toString() << " (device pixels); marked: " << tesk::test::describe (asked);
    }
}

// The transport line sits right-aligned in the scopes' wide head. A step, a tempo or a stop
// paints it again only where its old and its new words lie, and painting the page there over the
// old picture gives what a full paint of the new line gives.
TEST_F (EditorIdlePaint, TheTransportLinePaintsOnlyWhereItsWordsLie)
{
    auto& e = *rig.editor;
    const auto zone = tesk::kaldro::ScopesSection::zone;

    struct Change
    {
        const char* what;
        int stepBefore, stepAfter;
        double bpmAfter;
        bool runningAfter;
    };
    const Change changes[] {
        { "a step", 3, 4, 120.0, true },
        { "a step with one more figure", 8, 9, 120.0, true },
        { "a tempo", 5, 5, 87.5, true },
        { "a stop", 12, -1, 120.0, false },
    };

    for (const float scale : { 1.0f, 0.75f })
        for (const auto& change : changes)
        {
            SCOPED_TRACE (juce::String (change.what) + " at " + juce::String (scale));
            tesk::kaldro::View view;
            view.running = true;
            view.step = change.stepBefore;
            view.bpm = 120.0;
            e.scopesSection().showTransport (view, true, {});

            auto incremental = page (scale);

            recorder->asked.clear();
            view.step = change.stepAfter;
            view.bpm = change.bpmAfter;
            view.running = change.runningAfter;
            e.scopesSection().showTransport (view, true, {});
            const auto asked = recorder->asked;
            ASSERT_FALSE (asked.isEmpty());
            EXPECT_TRUE (zone.contains (asked.getBounds()));
            if (change.runningAfter)
            {
                EXPECT_LT (asked.getBounds().getWidth(), zone.getWidth() / 3) << tesk::test::describe (asked);
            }

            page (scale, &asked, incremental);
            const auto d = tesk::test::differences (incremental, page (scale), 0);
            EXPECT_EQ (d.count, 0) << "at " << d.where.toString() << " (device pixels); marked: " << tesk::test::describe (asked);
        }
}

} // namespace

// What stays put on the page is kept as one picture. After each change the editor's page must
// look exactly like the page of an editor opened afresh on the same state: a change the picture
// does not know of would leave it showing the state before.
TEST (EditorFixedPicture, FollowsEveryChangeOfWhatItShows)
{
    namespace tk = tesk::kaldro;
    EditorRig rig { {}, []
    {
        juce::StringPairArray s;
        s.set ("boxesSeen", "1");
        return s;
    }() };
    rig.processor->setRateAndBufferSizeDetails (48000.0, 512);
    rig.processor->prepareToPlay (48000.0, 512);

    const auto page = [] (TeskKaldroEditor& e)
    {
        for (int i = 0; i < 3; ++i)
            e.timerCallback();
        return e.page().createComponentSnapshot (e.page().getLocalBounds(), true, 1.0f);
    };
    page (*rig.editor);

    const std::pair<const char*, std::function<void()>> changes[] {
        { "a muted drum", [&] { rig.setValue (tk::voiceIndex (tk::snare, tk::slotMute), 1.0f); } },
        { "the sequencer off", [&] { rig.setValue (tk::seqOnIndex, 0.0f); } },
        { "a drum on another box", [&] { rig.setValue (tk::modelIndex (tk::clap), 4.0f); } },
        { "another skin", [&] { rig.editor->applySkin (tk::NOCHE); } },
        { "the song in place of the grid", [&] { rig.editor->showSong (true); } },
    };
    for (const auto& [what, change] : changes)
    {
        SCOPED_TRACE (what);
        change();
        const auto kept = page (*rig.editor);
        TeskKaldroEditor fresh (*rig.processor, settingsFileIn (rig.folder.dir));
        const auto afresh = page (fresh);
        ASSERT_EQ (kept.getBounds(), afresh.getBounds());
        int differing = 0;
        for (int y = 0; y < kept.getHeight(); ++y)
            for (int x = 0; x < kept.getWidth(); ++x)
                differing += kept.getPixelAt (x, y) != afresh.getPixelAt (x, y) ? 1 : 0;
        EXPECT_EQ (differing, 0);
    }
}

// What changes under a panel cannot be seen: while the kit plays under it, the page asks for no
// part of the panel to be painted again (the panel's own changes aside).
TEST_F (EditorIdlePaint, APanelOverThePageIsNotPaintedForWhatChangesUnderIt)
{
    auto& e = *rig.editor;
    struct Case
    {
        const char* name;
        std::function<juce::Component* ()> open;
        std::function<void()> close;
    };
    const Case cases[] = {
        { "boxes", [&e] { e.showBoxes (true); return (juce::Component*) &e.boxesView(); }, [&e] { e.showBoxes (false); } },
        { "pad", [&e] { e.toggleTeskPad(); return (juce::Component*) e.padPanel(); }, [&e] { e.toggleTeskPad(); } },
        { "history", [&e] { e.toggleHistory(); return (juce::Component*) e.historyView(); }, [&e] { e.toggleHistory(); } },
        { "random", [&e] { e.toggleRandomDock(); return (juce::Component*) e.randomView(); }, [&e] { e.toggleRandomDock(); } },
        { "reset", [&e] { e.toggleResetPanel(); return (juce::Component*) e.resetView(); }, [&e] { e.toggleResetPanel(); } },
        { "credits", [&e] { e.creditsPage().showOver (e.page()); return (juce::Component*) &e.creditsPage(); },
          [&e] { e.creditsPage().setVisible (false); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto* panel = c.open();
        ASSERT_NE (panel, nullptr);
        // The panel's own repaints are its business; what is left is what the page asks for.
        panel->setCachedComponentImage (new RepaintRecorder());
        rig.tick();
        recorder->asked.clear();

        for (int step = 3; step < 6; ++step)
        {
            tesk::test::Probe::engine (*rig.processor).changeSnapshot ([&e, step] (tesk::kaldro::View& v)
            {
                v.running = true;
                v.pattern = e.getEditPattern();
                v.step = step;
            });
            rig.tick();
            hit (36);
            hit (49);
        }
        if (panel->getBounds() != e.page().getLocalBounds())
        {
            ASSERT_FALSE (recorder->asked.isEmpty()) << "the page around the panel still moves";
        }
        EXPECT_FALSE (recorder->asked.intersectsRectangle (panel->getBounds().reduced (6)))
            << "panel " << panel->getBounds().toString() << ", marked: " << describe (recorder->asked);

        panel->setCachedComponentImage (nullptr);
        c.close();
        recorder->asked.clear();
    }
}
