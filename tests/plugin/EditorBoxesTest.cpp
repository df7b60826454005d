/*
 * Drives a live editor and processor through box picks, the model menu, solo keys and drum
 * auditions, then reads back values, undo steps and status text. Values are first prepared outside
 * the history, so steps() counts from zero; a copy of now() is then edited into the expected
 * result, the action runs, and the whole value set is compared, which also catches changes to
 * settings that should have stayed. Auditions go further: a click leaves a velocity in an atomic
 * slot, and the next processBlock() turns it into a hit and empties the slot.
 */
#include "EditorCommandKit.h"

#include "engine/Boxes.h"
#include "ui/Palette.h"
#include "ProcessorProbe.h"

#include <algorithm>

using namespace tesk::test;
namespace tk = tesk::kaldro;

namespace
{
    // triggerClick() only posts a message, so the click has not happened when it returns. Draining
    // the queue runs the handler before the caller checks anything.
    void click (juce::Button& b)
    {
        b.triggerClick();
        drainMessages();
    }

    // Compares the whole set, so a command that also touches an unrelated value fails here with
    // that value's index.
    void expectValues (const tk::Values& actual, const tk::Values& expected)
    {
        for (int k = 0; k < tk::numValues; ++k)
            EXPECT_NEAR (actual[(size_t) k], expected[(size_t) k], 1.0e-4f) << "value " << k;
    }

    /** Settles the modifier state a click reads, and puts it back afterwards. */
    struct HeldKeys
    {
        // The old state is copied in the initialiser, before the body overwrites JUCE's static
        // modifiers. The object must outlive the handler that reads them, which for a posted click
        // means until the queue is drained.
        explicit HeldKeys (juce::ModifierKeys mods) : before (juce::ModifierKeys::currentModifiers)
        {
            juce::ModifierKeys::currentModifiers = mods;
        }
        ~HeldKeys() { juce::ModifierKeys::currentModifiers = before; }
        juce::ModifierKeys before;
    };

    const auto shift = juce::ModifierKeys (juce::ModifierKeys::shiftModifier);
}

class EditorBoxes : public EditorCommands
{
protected:
    /** A kit of mixed boxes with the performer's own levels, pans, mutes, steps, LOCK and a solo:
        everything a box command must leave alone. */
    void prepareKit()
    {
        // The solo sits on voice 2 only, so both a lost solo and an added one would show in the
        // comparison.
        std::vector<std::pair<int, float>> changes { { tk::patternLockIndex, 1.0f }, { tk::soloIndex (2), 1.0f } };
        for (int v = 0; v < tk::numVoices; ++v)
        {
            // Steps of three modulo ten boxes give 0, 3, 6, 9, 2, 5, 8, 1, so no two drums start
            // on the same box.
            changes.emplace_back (tk::modelIndex (v), (float) ((v * 3) % tk::numBoxes));
            // Tunes run from -1.2 for voice 0 through 0 for voice 4 to 0.9 for voice 7. Different
            // numbers per voice expose a command that writes to the wrong drum.
            changes.emplace_back (tk::voiceIndex (v, tk::slotTune), 0.3f * (float) (v - 4));
            changes.emplace_back (tk::voiceIndex (v, tk::slotLevel), 0.1f * (float) v);
            changes.emplace_back (tk::voiceIndex (v, tk::slotPan), 0.5f - 0.1f * (float) v);
            changes.emplace_back (tk::voiceIndex (v, tk::slotMute), (float) (v % 2));
            // The multiplier gives each voice its own mask: voice 0 gets 0x0101, voice 2 gets
            // 0x0303 and voice 7 gets 0x0808.
            changes.emplace_back (tk::hitMaskIndex (v, 0), (float) (0x0101 * (v + 1)));
        }
        // Must come last: it writes the values outside the history and then clears history and
        // caught menus, so steps() is 0 afterwards.
        prepare (changes);
    }

    /** Renders one block at 48 kHz and tells how many times each drum was hit in it. */
    std::array<int, 8> hitsInOneBlock()
    {
        // The hit counters keep running between blocks, so they are read before and after and the
        // difference is returned. A counter going from 3 to 4 reports 1.
        std::array<int, 8> before {};
        for (int v = 0; v < 8; ++v)
            before[(size_t) v] = (int) tesk::kaldro::EngineProbe::drums (tesk::test::Probe::engine (proc()))[v].hits;
        juce::AudioBuffer<float> buffer (proc().getTotalNumOutputChannels(), 512);
        juce::MidiBuffer midi;
        proc().processBlock (buffer, midi);
        // Keeps the peak of the first output channel as a side result, so a caller can check that
        // the hit was audible as well as counted.
        heard = buffer.getMagnitude (0, 0, buffer.getNumSamples());
        std::array<int, 8> hits {};
        for (int v = 0; v < 8; ++v)
            hits[(size_t) v] = (int) tesk::kaldro::EngineProbe::drums (tesk::test::Probe::engine (proc()))[v].hits - before[(size_t) v];
        return hits;
    }

    void prepareAudio()
    {
        // The rate and block size match the 512 samples that hitsInOneBlock() renders, and must be
        // set before the first block is processed.
        proc().setRateAndBufferSizeDetails (48000.0, 512);
        proc().prepareToPlay (48000.0, 512);
        prepare ({ { tk::seqOnIndex, 0.0f } });   // only the audition can play
    }

    float heard = 0.0f;
};

//==============================================================================
TEST_F (EditorBoxes, APickTakesTheWholeKitToABoxAsItCameOrByItsCircuitsAsOneStep)
{
    // box is what the page sends, kept is the box expected to be applied. They differ when the
    // number is out of range: 12 ends at 9 and -4 at 0.
    struct Case { int box; bool circuitsOnly; int kept; const char* label; };
    const Case cases[] = {
        { 3, true, 3, "2006 FILTER BOX  CIRCUITS ONLY" },
        { 0, false, 0, "1996 FIRST BOX  AS IT CAME" },
        { 12, false, 9, "2025 ELEVEN VOICES II  AS IT CAME" },   // never outside the ten boxes
        { -4, true, 0, "1996 FIRST BOX  CIRCUITS ONLY" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        // Each case starts again from the same mixed kit and an empty history. Without this the
        // previous pick would remain and the step count would add up.
        prepareKit();
        editor().showBoxes (true);
        ASSERT_TRUE (editor().boxesView().isVisible());
        // Starts from the current values, so whatever the loop below leaves alone is expected to
        // stay as prepared.
        auto expected = now();
        for (int v = 0; v < tk::numVoices; ++v)
        {
            // A circuits-only pick changes just the eight model values; the other kind goes
            // through applyBoxVoicing(), which edits the expected set in place for one voice.
            if (c.circuitsOnly)
                expected[(size_t) tk::modelIndex (v)] = (float) c.kept;
            else
                tk::applyBoxVoicing (expected, c.kept, v);
        }

        editor().boxesView().onPick (c.box, c.circuitsOnly);
        expectValues (now(), expected);
        // Eight drums change at once, yet one undo must bring them all back.
        EXPECT_EQ (steps(), 1);
        EXPECT_EQ (lastStep(), c.label);
        EXPECT_EQ (editor().getStatus(), juce::String (c.label) + "  |  EACH DRUM'S MODEL MIXES BOXES  |  UNDO TAKES IT BACK");
        EXPECT_FALSE (editor().boxesView().isVisible());
        EXPECT_FALSE (editor().headerSection().boxesKey().getToggleState());

        // Sends the original number again, so 12 must be recognised as box 9 already in place. A
        // pick that changes nothing must not add an empty undo step.
        editor().boxesView().onPick (c.box, c.circuitsOnly);   // the kit is that box already
        EXPECT_EQ (steps(), 1);
    }
}

TEST_F (EditorBoxes, OneOfEachTakesEachDrumFromItsOwnBoxAsOneStep)
{
    prepareKit();
    editor().showBoxes (true);
    auto expected = now();
    for (int v = 0; v < tk::numVoices; ++v)
        tk::applyBoxVoicing (expected, tk::oneOfEachBoxes[(size_t) v], v);

    editor().boxesView().onOneOfEach();
    expectValues (now(), expected);
    // Written out as literals so that a changed oneOfEachBoxes table is noticed; the expectation
    // above is built from that table and would follow it. The eight numbers are distinct, and
    // boxes 4 and 5 are left out.
    const int boxes[] = { 6, 3, 0, 1, 7, 2, 8, 9 };
    for (int v = 0; v < tk::numVoices; ++v)
        EXPECT_EQ (rig->value (tk::modelIndex (v)), (float) boxes[v]);
    EXPECT_EQ (steps(), 1);
    EXPECT_EQ (lastStep(), "ONE OF EACH BOX");
    EXPECT_EQ (editor().getStatus(), "ONE OF EACH  |  EIGHT DRUMS FROM EIGHT BOXES  |  UNDO TAKES IT BACK");
    EXPECT_FALSE (editor().boxesView().isVisible());
}

TEST_F (EditorBoxes, TheModelChipOffersTheTenBoxesAndSetsOneDrum)
{
    prepareKit();
    // Moves the clap from box 6, where prepareKit() puts it, to box 4, so the tick has a known
    // row. This call also empties the history again.
    prepare ({ { tk::modelIndex (tk::clap), 4.0f } });
    auto& chip = editor().strip (tk::clap).modelChip();

    click (chip);
    ASSERT_EQ (menus.size(), 1u);
    EXPECT_EQ (menus[0].target, &chip);
    const auto& rows = menus[0].rows;
    // One header, ten boxes, a separator, the submenu row, its ten boxes and the last entry make
    // 24 rows.
    ASSERT_EQ (rows.size(), 24u);
    EXPECT_TRUE (rows[0].header);
    EXPECT_EQ (rows[0].text, "THE CLAP FROM ... (ONLY THE CIRCUIT, ITS KNOBS STAY)");
    for (int b = 0; b < tk::numBoxes; ++b)
    {
        // Ids are the box number plus one, because a popup menu reports 0 when it is dismissed.
        EXPECT_EQ (rows[(size_t) b + 1].id, b + 1);
        EXPECT_EQ (rows[(size_t) b + 1].text, tk::boxNames[(size_t) b]);
        EXPECT_EQ (rows[(size_t) b + 1].ticked, b == 4);
    }
    EXPECT_TRUE (rows[11].separator);
    EXPECT_EQ (rows[12].text, "THE CLAP AS IT CAME (ITS KNOBS TOO)");
    EXPECT_TRUE (rows[12].subMenu);
    // The submenu's rows are listed flat after their parent, each naming it in the in field.
    for (size_t i = 13; i < 23; ++i)
        EXPECT_EQ (rows[i].in, rows[12].text);
    // Submenu ids start from 101, so they cannot be confused with the circuit rows: 102 stands for
    // box 1, as 2 does above.
    EXPECT_EQ (rows[14].id, 102);
    EXPECT_EQ (rows[14].text, "1999 THE RACK");
    EXPECT_EQ (rows[23].id, 200);
    EXPECT_EQ (rows[23].text, "OPEN THE BOXES ...");

    auto expected = now();
    tk::applyBoxVoicing (expected, 1, tk::clap);
    // This route also sets the clap's knobs, so the expectation uses applyBoxVoicing() for that
    // one voice.
    choose (102);
    expectValues (now(), expected);
    EXPECT_EQ (steps(), 1);
    EXPECT_EQ (lastStep(), "CLAP MODEL  1999 THE RACK  AS IT CAME");
    EXPECT_EQ (editor().getStatus(), "CLAP MODEL  1999 THE RACK  AS IT CAME  |  UNDO TAKES IT BACK");

    // Taken afresh, since the previous choice changed the clap's knobs. Id 8 means box 7, and only
    // the model value may move.
    expected = now();
    expected[(size_t) tk::modelIndex (tk::clap)] = 7.0f;
    choose (8);
    expectValues (now(), expected);
    EXPECT_EQ (steps(), 2);
    EXPECT_EQ (lastStep(), "CLAP MODEL  2013 PERCUSSION SYNTH");

    // The caught callback is kept, so it can be answered repeatedly without reopening the menu.
    choose (8);   // nothing to change, no step
    // A dismissed menu must leave values and history alone.
    choose (0);
    EXPECT_EQ (steps(), 2);
    choose (200);
    EXPECT_TRUE (editor().boxesView().isVisible());
    EXPECT_EQ (steps(), 2);
}

TEST_F (EditorBoxes, TheBoxesPageOpensOverThePanelsItCoversAndItsFirstCloseIsRemembered)
{
    // The fixture's editor was opened with boxesSeen already set, which keeps the page shut. It is
    // dropped so that a rig without that setting can show a first start.
    rig.reset();
    EditorRig first;   // a first start: the page opens by itself
    drainMessages();
    auto& e = *first.editor;
    ASSERT_TRUE (e.boxesView().isVisible());
    EXPECT_TRUE (e.headerSection().boxesKey().getToggleState());
    EXPECT_EQ (e.getStatus(), "THE BOXES  |  PICK ONE TO PLAY IT  |  ESC: BACK");

    e.headerSection().boxesKey().triggerClick();
    drainMessages();
    EXPECT_FALSE (e.boxesView().isVisible());
    EXPECT_FALSE (e.headerSection().boxesKey().getToggleState());

    // Pairs each toggle with a getter that returns null while its panel is closed. The lambdas
    // capture nothing, so they convert to plain function pointers.
    const struct
    {
        const char* name;
        void (TeskKaldroEditor::*toggle)();
        juce::Component* (*shown) (const TeskKaldroEditor&);
    } covered[] = {
        { "RANDOM", &TeskKaldroEditor::toggleRandomDock, [] (const TeskKaldroEditor& ed) -> juce::Component* { return ed.randomView(); } },
        { "RESET", &TeskKaldroEditor::toggleResetPanel, [] (const TeskKaldroEditor& ed) -> juce::Component* { return ed.resetView(); } },
        { "PAD", &TeskKaldroEditor::toggleTeskPad, [] (const TeskKaldroEditor& ed) -> juce::Component* { return ed.padPanel(); } },
    };
    for (const auto& panel : covered)
    {
        SCOPED_TRACE (panel.name);
        (e.*panel.toggle)();
        // Confirms that the panel really opened; otherwise the null check after the click would
        // pass without proving anything.
        ASSERT_NE (panel.shown (e), nullptr);
        e.boxesPillKey().triggerClick();
        drainMessages();
        EXPECT_TRUE (e.boxesView().isVisible());
        EXPECT_EQ (panel.shown (e), nullptr);
        // Closes the page again so the next panel is toggled from the same starting state.
        e.boxesView().onClose();
    }

    // Only the editor is closed and reopened within the same rig, so the remembered close must
    // have outlived the editor.
    first.close();
    first.open();
    drainMessages();
    EXPECT_FALSE (first.editor->boxesView().isVisible());
}

//==============================================================================
TEST_F (EditorBoxes, AltClickOnSoloSolosTheDrumAloneOrClearsAndClearSoloClearsAll)
{
    const auto alt = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier);
    auto altClick = [this, alt] (int voice) { tesk::test::press (editor().strip (voice).soloKey(), { 10, 10 }, alt, alt); };
    // Gives one digit per voice in order, so a snare solo alone reads 01000000.
    auto soloed = [this] { juce::String s; for (int v = 0; v < 8; ++v) s << (rig->value (tk::soloIndex (v)) > 0.5f ? "1" : "0"); return s; };

    struct Case { std::vector<int> on; int clicked; const char* after; const char* label; };
    // Covers nothing soloed, only the clicked drum, the clicked drum among others, and only
    // another drum. Just the second clears; the rest end with the clicked drum alone.
    const Case cases[] = {
        { {}, tk::snare, "01000000", "SOLO  SNARE ALONE" },
        { { tk::snare }, tk::snare, "00000000", "SOLO  ALL OFF" },
        { { tk::kick, tk::snare }, tk::snare, "01000000", "SOLO  SNARE ALONE" },
        { { tk::metal }, tk::kick, "10000000", "SOLO  KICK ALONE" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        std::vector<std::pair<int, float>> solos;
        // Writes all eight solos, zeros included, so none is left over from the previous case.
        for (int v = 0; v < 8; ++v)
            solos.emplace_back (tk::soloIndex (v), std::find (c.on.begin(), c.on.end(), v) != c.on.end() ? 1.0f : 0.0f);
        prepare (solos);

        altClick (c.clicked);
        EXPECT_EQ (soloed(), c.after);
        // Moving the solo from metal to kick changes two values but must still be undone in one
        // step.
        EXPECT_EQ (steps(), 1);
        EXPECT_EQ (lastStep(), c.label);
    }

    prepare ({ { tk::soloIndex (0), 1.0f }, { tk::soloIndex (3), 1.0f }, { tk::soloIndex (7), 1.0f }, { tk::patternLockIndex, 1.0f } });
    click (editor().clearSoloKey());
    EXPECT_EQ (soloed(), "00000000");
    EXPECT_EQ (steps(), 1);
    EXPECT_EQ (lastStep(), "SOLO  ALL OFF");
    click (editor().clearSoloKey());
    EXPECT_EQ (steps(), 1) << "no solo left: no step";
}

//==============================================================================
TEST_F (EditorBoxes, ANameKeyPlaysItsDrumAtTheNextBlockLouderWithShift)
{
    // With the sequencer off, a counted hit can only come from the click.
    prepareAudio();
    for (auto [mods, velocity] : { std::pair { juce::ModifierKeys(), 0.8f }, std::pair { shift, 1.0f } })
    {
        {
            // The inner scope keeps the modifiers in place while click() drains the queue, then
            // restores them before audio is rendered.
            HeldKeys held (mods);
            click (editor().strip (tk::snare).nameKey());
        }
        // Checked before rendering, because the block empties the slot.
        EXPECT_FLOAT_EQ (tesk::test::Probe::auditions (proc())[tk::snare].load(), velocity);
        const auto hits = hitsInOneBlock();
        EXPECT_EQ (hits, (std::array<int, 8> { 0, 1, 0, 0, 0, 0, 0, 0 }));
        EXPECT_FLOAT_EQ (tesk::kaldro::EngineProbe::drums (tesk::test::Probe::engine (proc()))[tk::snare].velocity, velocity);
        EXPECT_GT (heard, 0.0f);
        // An emptied slot keeps the drum from sounding again in the following block.
        EXPECT_EQ (tesk::test::Probe::auditions (proc())[tk::snare].load(), 0.0f);
    }
    // Playing a drum by hand is not an edit, so there is nothing to undo.
    EXPECT_EQ (steps(), 0);
}

TEST_F (EditorBoxes, AScopeClickPlaysItsDrumAndNothingOutsideTheEight)
{
    prepareAudio();
    auto& scopes = editor().scopesSection().bank();
    ASSERT_TRUE (scopes.onClick != nullptr);

    // Numbers just below, just above and far beyond 0 to 7 must be ignored rather than used as an
    // index into the slots.
    for (int outside : { -1, 8, 1000 })
        scopes.onClick (outside);
    for (const auto& slot : tesk::test::Probe::auditions (proc()))
        EXPECT_EQ (slot.load(), 0.0f);

    {
        HeldKeys held (shift);
        scopes.onClick (tk::closedHat);
    }
    EXPECT_FLOAT_EQ (tesk::test::Probe::auditions (proc())[tk::closedHat].load(), 1.0f);
    EXPECT_EQ (hitsInOneBlock(), (std::array<int, 8> { 0, 0, 0, 0, 0, 1, 0, 0 }));
    EXPECT_GT (heard, 0.0f);

    // The shift state has been restored by now, so the velocity drops from 1.0 to 0.8.
    scopes.onClick (tk::tom);
    EXPECT_FLOAT_EQ (tesk::test::Probe::auditions (proc())[tk::tom].load(), 0.8f);
}

TEST_F (EditorBoxes, TheScopeStyleFollowsThePaletteInForceAtEveryCall)
{
    auto& scopes = editor().scopesSection().bank();
    ASSERT_TRUE (scopes.style != nullptr);
    // currentSkin() hands out a reference to shared state, so a copy is kept and written back at
    // the end; later tests would otherwise inherit the last skin.
    const auto skinBefore = tk::currentSkin();
    for (auto skin : { tk::BLANCO, tk::NOCHE, tk::TESK })
    {
        tk::currentSkin() = skin;
        // A followed box look takes precedence over the skin, so it is cleared to let the palette
        // through.
        editor().look().followedBox = nullptr;
        const auto& p = tk::getPalette (skin);
        // Called again after each switch, which shows that the callback reads the palette then
        // instead of keeping an earlier one.
        const auto s = scopes.style();
        EXPECT_EQ (s.fill, p.c3);
        EXPECT_EQ (s.outline, p.light ? p.c2 : p.c6);
        EXPECT_EQ (s.traceColour, p.light ? p.text : p.c9);
        EXPECT_EQ (s.textColour, p.text);
        EXPECT_EQ (s.guides, p.text.withAlpha ((juce::uint8) 0x21));
        EXPECT_GE (tesk::legible::contrast (s.dimColour, s.fill), 4.99);
        EXPECT_EQ (s.labelFont, tk::LookAndFeel::font (10.0f));
        EXPECT_FLOAT_EQ (s.dataFont.getHorizontalScale(), 0.86f);
    }
    // The skin from the last round is still in force here, so the fill can only match if the box
    // look overrides it.
    editor().look().followedBox = tk::boxLook (0);
    EXPECT_EQ (scopes.style().fill, tk::boxLook (0)->c3) << "a followed box look wins";
    tk::currentSkin() = skinBefore;
}
