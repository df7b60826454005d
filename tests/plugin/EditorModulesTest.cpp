/*
 * Drives the right-click menus that the editor offers on its modules and checks what each choice
 * does to the processor. A press goes through popUp() to the editor, the menu it would show lands
 * in menus, and choose() answers it by row id. Tests then compare a full copy of the values taken
 * before the answer with one taken after, so a value changed by mistake shows as well as one left
 * alone. The history is emptied with forget() after the set-up, so the step counts belong to the
 * choice under test.
 */
#include "EditorCommandKit.h"

#include "engine/ParamTable.h"
#include "ProcessorProbe.h"

#include <algorithm>

using namespace tesk::test;
namespace tk = tesk::kaldro;

namespace
{
    const auto right = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
    // Ctrl with the left button must count as a pop-up press too; the plain left press tried in
    // the last test must not.
    const auto ctrlClick = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier);

    float def (int k) { return tk::getParamSpec (k).def; }

    /** Every value of the table moved off its default (within its range), so a reset shows. */
    tk::Values movedOff()
    {
        // Moves a value to its minimum unless the default already sits there, and then to its
        // maximum. In a range of 0 to 1, a default of 0.5 becomes 0 and a default of 0 becomes 1.
        tk::Values v {};
        for (int k = 0; k < tk::numValues; ++k)
        {
            const auto& spec = tk::getParamSpec (k);
            v[(size_t) k] = spec.def > spec.min ? spec.min : spec.max;
        }
        return v;
    }
}

class EditorModules : public EditorCommands
{
protected:
    /** A pop-up press on `target` at `at` (its own coordinates), as the editor's mouse handler sees it. */
    bool popUp (juce::Component& target, juce::Point<float> at, juce::ModifierKeys mods = right)
    {
        // The point is passed twice, as the place of the event and as the place where the press
        // began, so the press counts as not having moved.
        return editor().popupMenuAt (eventAt (target, at, mods, at));
    }

    bool popUpOnContent (int x, int y) { return popUp (editor().page(), { (float) x, (float) y }); }

    // Asks the editor itself which values a module owns. Matching zones add to one list, and a
    // name that matches no zone gives an empty list.
    std::vector<int> targetsOf (const juce::String& name)
    {
        std::vector<int> targets;
        for (const auto& zone : editor().moduleZones())
            if (zone.name == name)
                editor().collectModule (zone, targets);
        return targets;
    }
};

//==============================================================================
TEST_F (EditorModules, ADrumStripOffersResetClearItsStepsAndHearIt)
{
    // Patterns count from 0, so 1 is the B in the CLEAR row below.
    editor().setEditPattern (1);
    // Strips start at x = 24 and are 119 wide, so x = 28 is 4 pixels inside the first one.
    ASSERT_TRUE (popUpOnContent (28, 300));   // left of the kick's TUNE, below its head
    ASSERT_EQ (menus.size(), 1u);
    EXPECT_EQ (menus[0].target, nullptr) << "at the mouse";
    const auto& rows = menus[0].rows;
    ASSERT_EQ (rows.size(), 4u);
    EXPECT_TRUE (rows[0].header);
    EXPECT_EQ (rows[0].text, "KICK");
    EXPECT_EQ (rows[1].id, 1);
    EXPECT_EQ (rows[1].text, "RESET KICK  (back to the start; UNDO takes it back)");
    EXPECT_EQ (rows[2].id, 2);
    EXPECT_EQ (rows[2].text, "CLEAR ITS STEPS IN B");
    EXPECT_EQ (rows[3].id, 3);
    EXPECT_EQ (rows[3].text, "HEAR IT");

    // The same through a Ctrl-click, on the clap's strip (262, 226, 119, 274).
    ASSERT_TRUE (popUp (editor().page(), { 265.0f, 490.0f }, ctrlClick));
    EXPECT_EQ (menus.back().rows[0].text, "CLAP");
}

TEST_F (EditorModules, ResetPutsTheDrumsControlsBackAsOneStepAndLeavesTheOthers)
{
    // The two loops check the list from both sides: the first that nothing expected is missing,
    // the second that nothing foreign is in it. The model index is allowed by the second but not
    // demanded by the first.
    const auto targets = targetsOf ("KICK");
    for (int k : { 8, 9, 10, 11, 12, 13, 14, 15, 16, tk::soloIndex (0) })
        EXPECT_NE (std::find (targets.begin(), targets.end(), k), targets.end()) << k;
    for (int k : targets)
        EXPECT_TRUE ((k >= 8 && k <= 16) || k == tk::modelIndex (0) || k == tk::soloIndex (0)) << "not the kick's: " << k;

    proc().setValues (movedOff(), {});
    // Drops the step made by the set-up, so the single step counted below is the reset's own.
    forget();
    const auto before = now();
    ASSERT_TRUE (popUpOnContent (28, 300));
    choose (1);
    const auto after = now();
    for (int k = 0; k < tk::numValues; ++k)
    {
        const bool reset = std::find (targets.begin(), targets.end(), k) != targets.end();
        EXPECT_FLOAT_EQ (after[(size_t) k], reset ? def (k) : before[(size_t) k]) << k;
    }
    EXPECT_EQ (steps(), 1);
    EXPECT_EQ (lastStep(), "RESET  KICK");
    EXPECT_EQ (editor().getStatus(), "RESET  KICK   (UNDO TAKES IT BACK)");

    // The targets now equal their defaults, so a second reset must leave the count at 1 instead of
    // adding an empty step.
    ASSERT_TRUE (popUpOnContent (28, 300));
    choose (1);
    EXPECT_EQ (steps(), 1) << "everything at its default already: no step";
}

TEST_F (EditorModules, TheBellowsOfferOnlyResetAndKeepTheTempo)
{
    proc().setValues (movedOff(), {});
    forget();
    const auto before = now();
    ASSERT_TRUE (popUpOnContent (30, 800));
    const auto& rows = menus.back().rows;
    ASSERT_EQ (rows.size(), 2u);
    EXPECT_EQ (rows[0].text, "THE BELLOWS");
    EXPECT_EQ (rows[1].text, "RESET THE BELLOWS  (back to the start; UNDO takes it back)");

    choose (1);
    const auto after = now();
    for (int k : { tk::heatIndex, tk::pressIndex, tk::tiltIndex, tk::outputIndex })
        EXPECT_FLOAT_EQ (after[(size_t) k], def (k)) << k;
    // Everything outside heatIndex to outputIndex must keep its moved value, the tempo included.
    for (int k = 0; k < tk::numValues; ++k)
        if (k < tk::heatIndex || k > tk::outputIndex)
        {
            EXPECT_FLOAT_EQ (after[(size_t) k], before[(size_t) k]) << k;
        }
    EXPECT_EQ (lastStep(), "RESET  THE BELLOWS");
}

TEST_F (EditorModules, ClearItsStepsEmptiesOneDrumsRowOfThePatternShown)
{
    // Gives all voices non-zero hits and accents in all patterns, so a clear that reaches one row
    // too far shows up as a zero. The lock and a solo are switched on as well and must come
    // through unchanged.
    std::vector<std::pair<int, float>> busy;
    for (int v = 0; v < tk::numVoices; ++v)
        for (int p = 0; p < tk::numPatterns; ++p)
        {
            busy.emplace_back (tk::hitMaskIndex (v, p), 0x0f0f);
            busy.emplace_back (tk::accentMaskIndex (v, p), 0x0303);
        }
    busy.emplace_back (tk::patternLockIndex, 1.0f);
    busy.emplace_back (tk::soloIndex (1), 1.0f);
    prepare (busy);

    editor().setEditPattern (2);
    const auto before = now();
    // 24 + 119 + 4 = 147, which is 4 pixels inside the second strip.
    ASSERT_TRUE (popUpOnContent (24 + 119 + 4, 300));
    EXPECT_EQ (menus.back().rows[2].text, "CLEAR ITS STEPS IN C");
    choose (2);
    const auto after = now();
    for (int k = 0; k < tk::numValues; ++k)
    {
        // Two values make up the row, the hit mask and the accent mask of this voice in pattern 2.
        const bool row = k == tk::hitMaskIndex (tk::snare, 2) || k == tk::accentMaskIndex (tk::snare, 2);
        EXPECT_FLOAT_EQ (after[(size_t) k], row ? 0.0f : before[(size_t) k]) << k;
    }
    EXPECT_EQ (steps(), 1);
    EXPECT_EQ (lastStep(), "CLEAR  SNARE C");
    EXPECT_EQ (editor().getStatus(), "CLEAR  |  SNARE  |  UNDO TAKES IT BACK");
}

TEST_F (EditorModules, HearItAuditionsTheDrumAndALateChoiceDoesNothing)
{
    // 24 + 7 * 119 + 4 = 861, 4 pixels inside the eighth strip.
    ASSERT_TRUE (popUpOnContent (24 + 7 * 119 + 4, 300));
    EXPECT_EQ (menus.back().rows[0].text, "METAL");
    choose (3);
    EXPECT_FLOAT_EQ (tesk::test::Probe::auditions (proc())[tk::metal].load(), 0.9f);
    // An audition plays the drum without touching the history.
    EXPECT_EQ (steps(), 0);

    proc().setValues (movedOff(), {});
    forget();
    ASSERT_TRUE (popUpOnContent (28, 300));
    const auto before = now();
    // The menu is still waiting when the editor goes. The processor outlives the editor, so its
    // values can be compared after the late answer.
    rig->close();
    choose (1);
    EXPECT_EQ (now(), before);
}

TEST_F (EditorModules, ControlsHeadsAndOtherPlacesOfferNoModuleMenu)
{
    std::vector<int> learned;
    // Records the target instead of showing a menu, which tells a control's own menu apart from a
    // module menu.
    editor().setLearnMenu ([&learned] (int target, juce::Component&) { learned.push_back (target); });

    auto& tune = editor().strip (tk::snare).knob (tesk::kaldro::slotTune);
    EXPECT_TRUE (popUp (tune, { 5.0f, 5.0f }));
    EXPECT_EQ (learned, std::vector<int> { tk::voiceIndex (tk::snare, tk::slotTune) });
    EXPECT_TRUE (menus.empty()) << "a control's own MIDI menu, never a module menu";

    EXPECT_FALSE (popUpOnContent (300, 210)) << "the strip heads";
    EXPECT_FALSE (popUpOnContent (500, 20)) << "the header";
    EXPECT_FALSE (popUp (editor().patternSection().clearKey(), { 5.0f, 5.0f })) << "a key without a target";
    // The same point gives the KICK menu on a right press, so the button alone makes the
    // difference here.
    EXPECT_FALSE (popUp (editor().page(), { 28.0f, 300.0f }, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)));
    EXPECT_TRUE (menus.empty());

    // The grid belongs to THE PATTERN; its menu offers only RESET.
    EXPECT_TRUE (popUp (editor().patternSection().grid(), { 10.0f, 10.0f }));
    ASSERT_EQ (menus.size(), 1u);
    EXPECT_EQ (menus[0].rows[0].text, "THE PATTERN");
    EXPECT_EQ (menus[0].rows.size(), 2u);
    const auto pattern = targetsOf ("THE PATTERN");
    for (int k : { tk::seqOnIndex, tk::rateIndex, tk::swingIndex, tk::lengthIndex, tk::playIndex, tk::accentIndex, tk::patternLockIndex })
        EXPECT_NE (std::find (pattern.begin(), pattern.end(), k), pattern.end()) << k;
}
