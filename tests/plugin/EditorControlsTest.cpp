/*
 * Checks the link between parameters and the controls that show them, in both directions, then the
 * fixed layout and what a tick draws from the engine's snapshot. Controls are found through the
 * midiTarget number they carry, which for a parameter's control is its index, so the tests need no
 * list of widgets. Values go in through the rig, a control or an edited snapshot. The tick tests
 * must call rig.tick() before reading the editor, since the snapshot reaches the indicators only
 * then.
 */
#include "EditorKit.h"
#include "engine/Boxes.h"
#include "engine/ParamTable.h"
#include "ProcessorProbe.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>

using namespace tesk::test;
using tesk::kaldro::getParamSpec;
using tesk::kaldro::ParamSpec;

namespace
{
    // Returns -1 for a component without the property, so callers can treat any number from 0 up
    // as a real target.
    int targetOf (const juce::Component& c)
    {
        return (int) c.getProperties().getWithDefault ("midiTarget", -1);
    }

    /** Every component of the content that carries a MIDI target, by target. */
    std::map<int, juce::Component*> controlsByTarget (TeskKaldroEditor& e)
    {
        // The map holds plain pointers into the editor, so it must not be used after the editor
        // has gone.
        std::map<int, juce::Component*> found;
        e.forEachOnPage ([&found] (juce::Component& child)
        {
            if (const int t = targetOf (child); t >= 0)
            {
                // A second control on the same target is reported, and the later one then replaces
                // the earlier in the map.
                EXPECT_EQ (found.count (t), 0u) << "two controls carry " << t;
                found[t] = &child;
            }
        });
        return found;
    }

    /** What the control shows, in the parameter's own units. */
    float shown (juce::Component& c, const ParamSpec& spec)
    {
        // Each kind of control is translated to parameter units: a slider's value directly, a
        // combo box's selected index, and a button's state as the maximum or minimum.
        if (auto* s = dynamic_cast<juce::Slider*> (&c))
            return (float) s->getValue();
        if (auto* b = dynamic_cast<juce::ComboBox*> (&c))
            return (float) (b->getSelectedItemIndex());
        if (auto* b = dynamic_cast<juce::Button*> (&c))
            return b->getToggleState() ? spec.max : spec.min;
        // Reached only by a component that is none of the three kinds above.
        return -1.0f;
    }

    /** A few values across the parameter's range. */
    std::vector<float> samples (const ParamSpec& spec)
    {
        // The order matters to callers: the first entry is used as the target and the second as a
        // different starting value.
        if (spec.kind == ParamSpec::kindBool)
            return { 1.0f, 0.0f };
        // Last, first and second choice. With only two choices the last and the second are the
        // same, which merely repeats a check.
        if (spec.kind == ParamSpec::kindChoice)
            return { (float) (spec.choices.size() - 1), 0.0f, 1.0f };
        // Uses the parameter's centre where it has one, otherwise the arithmetic middle.
        float mid = spec.hasCentre() ? spec.centre : 0.5f * (spec.min + spec.max);
        // A whole-number parameter cannot hold a half: a range of 0 to 15 has its middle at 7.5,
        // which becomes 8.
        if (spec.kind == ParamSpec::kindInt)
            mid = std::round (mid);
        return { spec.max, spec.min, mid };
    }
}

TEST (EditorControls, EveryControlFollowsItsParameterAndMovesIt)
{
    EditorRig rig ({}, {});
    auto& e = *rig.editor;
    const auto controls = controlsByTarget (e);

    // The parameters with a control: everything but the step masks, the song and the pad.
    int checked = 0;
    for (int k = 0; k < tesk::kaldro::numValues; ++k)
    {
        // Each voice owns 13 values from index 8 on, and offsets 9 to 12 are its step masks: 17 to
        // 20 for voice 0, 30 to 33 for voice 1. Indices 116 to 147 hold more of them.
        const bool stepMask = (k >= 8 && k < 112 && (k - 8) % 13 >= 9) || (k >= 116 && k < 148);
        const bool song = k == tesk::kaldro::songLengthIndex || (k >= tesk::kaldro::songSlotBase && k < tesk::kaldro::modelBase);
        const auto it = controls.find (k);
        if (stepMask || song)
        {
            // The absence is checked too, so a control wrongly tagged with one of these indices is
            // found.
            EXPECT_TRUE (it == controls.end()) << "no control for " << k;
            continue;
        }
        // ASSERT rather than EXPECT, because the iterator is dereferenced right after.
        ASSERT_TRUE (it != controls.end()) << "a control for " << k << " " << getParamSpec (k).id;
        auto& control = *it->second;
        const auto& spec = getParamSpec (k);
        // Its box is not expressed by a slider value, a selected index or a toggle state, so
        // shown() has no meaning for it.
        if (dynamic_cast<tesk::kaldro::ui::ModelChip*> (&control) != nullptr)
            continue;   // shows its box through the tick, below

        for (const float v : samples (spec))
        {
            rig.setValue (k, v);
            // The tolerance is 0.001 up to a value of 1 and grows in proportion above that, so 120
            // may be off by 0.12.
            EXPECT_NEAR (shown (control, spec), v, 1e-3f * juce::jmax (1.0f, std::abs (v))) << spec.id << " from the tree";
        }
        // And the reverse: the control moved as a user would move it reaches the parameter.
        const float target = samples (spec)[0];
        // Moves the parameter away from the target first. If it already stood there, a control
        // that writes nothing would pass.
        rig.setValue (k, samples (spec)[1]);
        // The synchronous notification makes the control's listeners run inside the call, so the
        // parameter can be read straight afterwards.
        if (auto* s = dynamic_cast<juce::Slider*> (&control))
            s->setValue (target, juce::sendNotificationSync);
        else if (auto* b = dynamic_cast<juce::ComboBox*> (&control))
            b->setSelectedItemIndex ((int) target, juce::sendNotificationSync);
        else if (auto* button = dynamic_cast<juce::Button*> (&control))
            button->setToggleState (target > 0.5f, juce::sendNotificationSync);
        EXPECT_NEAR (rig.value (k), target, 1e-3f * juce::jmax (1.0f, std::abs (target))) << spec.id << " from the control";
        ++checked;
    }
    // The ten per strip are offsets 0 to 8 of the voice plus its solo; the model chip is skipped
    // above and not counted. The total guards against parameters dropping out of the loop
    // unnoticed.
    EXPECT_EQ (checked, 8 * 10 + 13 - 0) << "8 strips of 10 attached controls, 13 sequencer, groove and bellows";

    // The actions of the header.
    for (const int action : { 0, 1, 2, 3 })
        EXPECT_TRUE (controls.count (tesk::MidiMap::actionTarget (action)) == 1) << action;
}

TEST (EditorControls, ANaNFromTheHostShowsTheDefault)
{
    EditorRig rig ({}, {});
    auto& e = *rig.editor;
    const auto controls = controlsByTarget (e);

    int checked = 0;
    for (const auto& [k, control] : controls)
    {
        // Targets from numValues up belong to no parameter and have no spec to look up.
        if (k >= tesk::kaldro::numValues || dynamic_cast<tesk::kaldro::ui::ModelChip*> (control) != nullptr)
            continue;
        const auto& spec = getParamSpec (k);
        auto* param = rig.processor->parameter (k);
        // Moves the control off its default first, or a display that ignored the NaN would look
        // right. A switch that defaults to on, for example, is set to 0 here.
        rig.setValue (k, samples (spec)[0] != spec.def ? samples (spec)[0] : samples (spec)[1]);
        param->setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());
        rig.tick();
        // getDefaultValue() is normalised to 0 to 1, so it is converted before being compared with
        // what the control shows.
        const float def = param->convertFrom0to1 (param->getDefaultValue());
        EXPECT_NEAR (shown (*control, spec), def, 1e-3f * juce::jmax (1.0f, std::abs (def))) << spec.id;
        ++checked;
    }
    // Makes sure the loop did not skip nearly everything and pass with no checks made.
    EXPECT_GT (checked, 80);

    // Every parameter at once, the tick included, and the models back on their default boxes.
    for (auto* param : rig.processor->getParameters())
        param->setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());
    // This tick runs with NaN sent to the parameters without a control as well, which the loop
    // above did not reach.
    rig.tick();
    // The model chips were left out of the loop, so their parameters are checked here by value.
    for (int v = 0; v < 8; ++v)
        EXPECT_EQ (rig.value (tesk::kaldro::modelIndex (v)), getParamSpec (tesk::kaldro::modelIndex (v)).def);
}

TEST (EditorControls, StripTargetsCaptionsAndModelChips)
{
    EditorRig rig ({}, {});
    auto& e = *rig.editor;
    // The literals pin the index layout: 8 + 3 * 13 + 6 is 53 for this level, and 8 + 7 * 13 + 7
    // is 106 for the pan below.
    EXPECT_EQ (targetOf (e.strip (3).knob (tesk::kaldro::slotLevel)), 53);
    EXPECT_EQ (targetOf (e.strip (7).knob (tesk::kaldro::slotPan)), 106);
    EXPECT_EQ (targetOf (e.strip (2).modelChip()), 184);
    EXPECT_EQ (targetOf (e.strip (0).soloKey()), tesk::kaldro::soloIndex (tesk::kaldro::kick));

    const auto all = e.captionsOnPage();
    // Lookups with [] insert an empty text for a missing control, so a lost caption fails the
    // comparison. That is also why LEVEL is tested with count(), which inserts nothing.
    std::map<juce::Component*, juce::String> captions (all.begin(), all.end());
    for (int v = 0; v < 8; ++v)
    {
        auto& s = e.strip (v);
        auto& level = s.knob (tesk::kaldro::slotLevel);
        EXPECT_EQ (captions.count ((juce::Component*) &level), 0u) << "LEVEL has no caption";
        EXPECT_FALSE (level.getProperties().contains ("side"));
        EXPECT_EQ (captions[(juce::Component*) &s.knob (tesk::kaldro::slotTune)], "TUNE");
        EXPECT_EQ (captions[(juce::Component*) &s.knob (tesk::kaldro::slotShapeA)], tesk::kaldro::getVoiceKnobName (v, 1));
        EXPECT_TRUE ((bool) s.knob (tesk::kaldro::slotPan).getProperties()["bipolar"]);
        EXPECT_EQ (s.soloKey().getProperties()["style"].toString(), "solo");
    }
    EXPECT_EQ (captions[(juce::Component*) &e.strip (0).knob (tesk::kaldro::slotTone)], "CLICK");
    EXPECT_EQ (captions[(juce::Component*) &e.strip (1).knob (tesk::kaldro::slotShapeA)], "SNAPPY");

    rig.setValue (tesk::kaldro::modelIndex (tesk::kaldro::clap), 5.0f);
    // The chip and the pill are refreshed by the tick, not by setting the value.
    rig.tick();
    EXPECT_EQ (e.strip (2).modelChip().box, 5);
    // The pill counts different boxes, not changed drums: the clap on box 5 and the other seven
    // drums on their default make two.
    EXPECT_EQ (e.boxesPillKey().getButtonText(), "THE BOXES:  A MIX OF 2");
}

TEST (EditorControls, DoubleOrAltClickSetsAKnobBackToItsDefault)
{
    EditorRig rig ({}, {});
    auto& knob = rig.editor->strip (4).knob (tesk::kaldro::slotDecay);
    const int index = tesk::kaldro::voiceIndex (4, tesk::kaldro::slotDecay);
    rig.setValue (index, getParamSpec (index).max);
    // Gives the knob a known size, so that 18, 18 is its centre.
    knob.setBounds (0, 0, 36, 36);
    knob.setVisible (true);
    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    // The handler is called directly with a click count of 2, without the presses that would come
    // before it.
    knob.mouseDoubleClick (eventAt (knob, { 18, 18 }, left, { 18, 18 }, 2));
    EXPECT_NEAR (rig.value (index), getParamSpec (index).def, 1e-3f);

    // Back to the maximum, since the double click has just restored the default and would hide an
    // alt click that does nothing.
    rig.setValue (index, getParamSpec (index).max);
    const auto alt = juce::ModifierKeys (left.getRawFlags() | juce::ModifierKeys::altModifier);
    press (knob, { 18, 18 }, alt, alt);
    EXPECT_NEAR (rig.value (index), getParamSpec (index).def, 1e-3f);
}

TEST (EditorLayout, KeyRectanglesAtDesignScaleAndUnderAResize)
{
    EditorRig rig ({}, {});
    auto& e = *rig.editor;
    // The design size, one and a half times it, and seven tenths of it, where 604.8 is rounded to
    // 605.
    for (const auto size : { juce::Point<int> { 1000, 864 }, juce::Point<int> { 1500, 1296 }, juce::Point<int> { 700, 605 } })
    {
        // The same rectangles are expected after each resize, because positions are kept in design
        // units whatever the window size.
        e.setSize (size.x, size.y);
        // The four zones share a left edge of 24 and a width of 952, and are stacked 8 apart: the
        // first ends at 192 and the next begins at 200.
        EXPECT_EQ (tesk::kaldro::ScopesSection::zone, juce::Rectangle<int> (24, 64, 952, 128));
        EXPECT_EQ (tesk::kaldro::DrumStrip::zone, juce::Rectangle<int> (24, 200, 952, 300));
        EXPECT_EQ (tesk::kaldro::PatternSection::zone, juce::Rectangle<int> (24, 508, 952, 256));
        EXPECT_EQ (tesk::kaldro::BellowsSection::zone, juce::Rectangle<int> (24, 772, 952, 68));
        EXPECT_EQ (e.strip (0).nameKey().getBounds(), juce::Rectangle<int> (34, 230, 59, 22));
        EXPECT_EQ (e.strip (0).modelChip().getBounds(), juce::Rectangle<int> (96, 232, 37, 18));
        EXPECT_EQ (e.strip (0).knob (tesk::kaldro::slotLevel).getBounds(), juce::Rectangle<int> (34, 464, 99, 18));
        EXPECT_EQ (e.strip (1).knob (tesk::kaldro::slotTune).getBounds(), juce::Rectangle<int> (157, 262, 36, 36));
        // The eighth strip starts at 24 + 7 * 119, since eight strips share 952. With the inner
        // offsets the mute key ends at 962, the same right edge as the step grid.
        EXPECT_EQ (e.strip (7).muteKey().getBounds().getRight(), 24 + 7 * 119 + 10 + 99 - 50 + 46);
        EXPECT_EQ (e.boxesPillKey().getBounds(), juce::Rectangle<int> (702, 205, 260, 18));
        EXPECT_EQ (e.clearSoloKey().getBounds(), juce::Rectangle<int> (594, 205, 100, 18));
        EXPECT_EQ (e.patternSection().grid().getBounds(), juce::Rectangle<int> (220, 536, 742, 216));
        // The song view begins 22 below the top of the grid and ends at the same 752.
        EXPECT_EQ (e.patternSection().songView().getBounds(), juce::Rectangle<int> (220, 558, 742, 194));
        EXPECT_EQ (e.patternSection().stepsTab().getBounds().getPosition(), juce::Point<int> (762, 512));
        EXPECT_EQ (e.bellowsSection().tempo().getBounds(), juce::Rectangle<int> (702, 780, 40, 40));
        EXPECT_EQ (e.headerSection().skinKey().getBounds(), juce::Rectangle<int> (951, 16, 26, 26));
        EXPECT_EQ (e.headerSection().boxesKey().getBounds(), juce::Rectangle<int> (716, 16, 26, 26));
        // The preset chain hangs off the title's width.
        EXPECT_EQ (e.headerSection().presetKey().getX(), e.headerSection().previousKey().getRight() + 26);
        EXPECT_EQ (e.headerSection().seqKey().getX(), e.headerSection().kitKey().getRight() + 4);
        // These are relative checks, because the title's text width shifts the whole chain. The
        // offsets add up to 10 beyond the name's right edge.
        EXPECT_EQ (e.headerSection().previousKey().getX(), e.headerSection().nameSpot().getRight() - 8 + 38 - 20);
    }
}

TEST (EditorTick, ASnapshotDrivesTheIndicatorsAndBadNumbersStayHarmless)
{
    EditorRig rig ({}, {});
    auto& e = *rig.editor;
    // Writes straight into the engine's snapshot, so the display can be tested without processing
    // audio.
    tesk::test::Probe::engine (*rig.processor).changeSnapshot ([] (tesk::kaldro::View& v)
    {
        v.running = true;
        v.step = 4;
        v.pattern = 1;
        v.songMode = true;
        v.songSlot = 2;
        v.peak = 0.5f;
        v.bpm = 120.0;
    });
    rig.tick();
    EXPECT_EQ (e.patternSection().songView().view.step, 4);
    EXPECT_EQ (e.patternSection().songView().view.songSlot, 2);
    EXPECT_EQ (e.scopesSection().getHint(), juce::String()) << "running with a pattern: the transport line shows";

    // Non-finite and out-of-range numbers paint as their clamped value or nothing.
    tesk::test::Probe::engine (*rig.processor).changeSnapshot ([] (tesk::kaldro::View& v)
    {
        // Mixes NaN and infinity with integers that are out of range, since an integer used as an
        // index needs its own limit.
        v.peak = std::numeric_limits<float>::quiet_NaN();
        v.bpm = std::numeric_limits<double>::infinity();
        v.pattern = 99;
        v.step = -7;
        for (auto& t : v.scopes)
        {
            t.columns = 1000;
            // Single bad columns are placed among the others, so the trace has to cope with them
            // one by one while drawing.
            t.min[3] = std::numeric_limits<float>::quiet_NaN();
            t.max[5] = std::numeric_limits<float>::infinity();
            t.peak = -std::numeric_limits<float>::infinity();
        }
    });
    rig.tick();
    juce::Image image (juce::Image::ARGB, 1000, 864, true);
    juce::Graphics g (image);
    // Painting into an image runs the drawing code without a window on screen.
    e.paintEntireComponent (g, false);
    // Pixels are not compared; getting this far through the tick and the paint is the result.
    SUCCEED();
}

TEST (EditorTick, EveryDrumOnItsOwnOutKeepsItsNameAndOutApart)
{
    EditorRig rig;
    auto& bank = rig.editor->scopesSection().bank();
    // All eight bits are set, so each drum has its own output and its label carries the extra
    // text.
    rig.processor->setOwnOutputs (0xff, "OUTS");
    // Soloing one drum covers both label forms in a single pass: the closed hat shows its output
    // while the other seven read MUTE.
    rig.setValue (tesk::kaldro::soloIndex (tesk::kaldro::closedHat), 1.0f);
    // The box is part of the label and its text can differ in width, so the fit is tried with each
    // of them.
    for (int box = 0; box < tesk::kaldro::numBoxes; ++box)
    {
        for (int v = 0; v < tesk::kaldro::numVoices; ++v)
            rig.setValue (tesk::kaldro::modelIndex (v), (float) box);
        rig.tick();
        const auto style = bank.style();
        // The width available to one channel's heading: an equal share of the bank less 12.
        const float header = (float) bank.getWidth() / (float) bank.count - 12.0f;
        for (int v = 0; v < bank.count; ++v)
        {
            const auto& ch = bank.channels[(size_t) v];
            // Asks for the text as displayed, which can differ from the channel's label when space
            // is short.
            const auto shown = bank.shownLabel (v, style);
            SCOPED_TRACE (ch.name + " | " + ch.label + " -> " + shown);
            if (ch.muted)
                EXPECT_EQ (shown, "MUTE") << "another drum soloed";
            else
                EXPECT_TRUE (shown.endsWith ("> OUT " + juce::String (v + 2)));
            // Name and label share one line in different fonts, so their widths are measured
            // separately and added. A larger sum would make them overlap.
            EXPECT_LE (style.labelFont.getStringWidthFloat (ch.name) + style.dataFont.getStringWidthFloat (shown), header);
        }
    }
}

TEST (EditorTick, ScopeChannelsLabelsOlderTracesAndFlashes)
{
    EditorRig rig ({}, {});
    auto& e = *rig.editor;
    // Imitates a new hit by raising the voice's hit count together with the number of columns its
    // trace has.
    const auto feed = [&rig] (int voice, int hits, int columns)
    {
        tesk::test::Probe::engine (*rig.processor).changeSnapshot ([&] (tesk::kaldro::View& v)
        {
            v.scopes[voice].hits = (uint32_t) hits;
            v.scopes[voice].columns = columns;
        });
    };

    rig.setValue (tesk::kaldro::modelIndex (tesk::kaldro::clap), 0.0f);
    rig.setValue (tesk::kaldro::soloIndex (tesk::kaldro::clap), 1.0f);
    // Bit 2 is the clap. Output numbers run two ahead of the voice number, which gives OUT 4.
    rig.processor->setOwnOutputs (1 << 2, "OUTS");
    rig.tick();
    EXPECT_EQ (e.scopesSection().bank().count, 8);
    EXPECT_EQ (e.scopesSection().bank().channels[2].label, "SOLO  1996  > OUT 4");
    EXPECT_EQ (e.scopesSection().bank().channels[2].name, "CLAP");
    EXPECT_FALSE (e.scopesSection().bank().channels[2].muted);
    EXPECT_TRUE (e.scopesSection().bank().channels[0].muted) << "another drum soloed";
    EXPECT_TRUE (e.clearSoloKey().isVisible());
    EXPECT_TRUE (e.headerSection().outsKey().getToggleState());

    feed (0, 1, 3);
    // One tick both notices the changed hit count and starts the flash.
    rig.tick();
    EXPECT_FLOAT_EQ (e.scopesSection().bank().flash[0], 0.92f);
    EXPECT_EQ (e.scopesSection().bank().olderCount[0], 0) << "the held trace had no columns";
    // A new hit would move the held trace to the older ones, but that one has only 3 columns and
    // is too short to keep.
    feed (0, 2, 128);
    rig.tick();
    EXPECT_EQ (e.scopesSection().bank().olderCount[0], 0) << "the held trace had only 3 columns";
    // Five more hits each replace a full trace of 128 columns, so five could be kept, yet the
    // count must stop at three.
    for (int hit = 3; hit <= 7; ++hit)
    {
        feed (0, hit, 128);
        rig.tick();
    }
    EXPECT_EQ (e.scopesSection().bank().olderCount[0], 3) << "at most three older traces";
    // No new hit arrives during these ticks, so the flash has time to fade out completely.
    for (int t = 0; t < 12; ++t)
        rig.tick();
    EXPECT_FLOAT_EQ (e.scopesSection().bank().flash[0], 0.0f);
}

TEST (EditorControls, ADraggedKnobReachesTheHostAsOneGesture)
{
    // Records the parameter index of each callback, so both the number of gestures and their
    // target can be checked.
    struct Host : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { changes.push_back (index); }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { begins.push_back (index); }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { ends.push_back (index); }
        std::vector<int> begins, changes, ends;
    } host;

    EditorRig rig ({}, {});
    auto& knob = rig.editor->strip (1).knob (tesk::kaldro::slotDecay);
    // Decay of voice 1: the voices start at 8, each takes 13 values, and decay is at offset 1,
    // which gives 22.
    const int index = 9 + 13;
    // Added after the rig is built, so changes made while the editor starts up are not recorded.
    rig.processor->addListener (&host);
    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    knob.mouseDown (eventAt (knob, { 18, 18 }, left, { 18, 18 }));
    // Seven moves upwards, from 16 down to -32 in steps of 8, each still reporting the original
    // press position.
    for (float y = 16; y > -40; y -= 8)
        knob.mouseDrag (eventAt (knob, { 18, y }, left, { 18, 18 }));
    knob.mouseUp (eventAt (knob, { 18, -40 }, left, { 18, 18 }));
    rig.processor->removeListener (&host);

    // A host that records automation needs one begin and one end around the whole drag, not a pair
    // for each move.
    EXPECT_EQ (host.begins, std::vector<int> { index });
    EXPECT_EQ (host.ends, std::vector<int> { index });
    // The value must follow the mouse during the drag instead of arriving once at release.
    EXPECT_GT (host.changes.size(), 1u);
    for (const int changed : host.changes)
        EXPECT_EQ (changed, index);
}
