// The chip dock: ticks, quick picks, amount, its state line, layout, keys and closing.

#include "ScreenMouse.h"

#include "ui/LookAndFeel.h"
#include "ui/RandomDock.h"

#include <gtest/gtest.h>


using tesk::kaldro::ui::RandomDock;
using tesk::test::ScreenMouse;

namespace
{
    // This order is the chip order: getState and the roll list ids in it whatever order they were
    // ticked, and the layout test computes each chip's cell from its index here.
    const juce::StringArray parts { "KICK", "SNARE", "CLAP", "RIM", "TOM", "HATS", "METAL", "GROOVE", "BELLOWS", "PATTERN" };

    std::vector<RandomDock::Chip> chipsOf (const juce::StringArray& names)
    {
        std::vector<RandomDock::Chip> chips;

        for (const auto& n : names)
            chips.push_back ({ n, n + " TIP" });

        return chips;
    }

    // Each entry pairs a key's label with the ids it ticks. THE KIT and ALL overlap the other
    // lists, so a key that added ticks instead of replacing them would show up in the state.
    std::vector<RandomDock::Quick> randomQuicks()
    {
        return { { "THE BEAT", { "PATTERN" } },
                 { "THE KIT", { "KICK", "SNARE", "CLAP", "RIM", "TOM", "HATS", "METAL" } },
                 { "THE GROOVE", { "GROOVE", "PATTERN" } },
                 { "ALL", parts } };
    }

    // The result is dereferenced unchecked, so the dock must contain a slider when this is called.
    juce::Slider& amountOf (RandomDock& dock)
    {
        return *tesk::test::findChild<juce::Slider> (dock);
    }
}

/** The RANDOM dock as the editor builds it, in the editor's rectangle, with its look. */
class RandomDockTest : public ::testing::Test
{
protected:
    RandomDockTest()
    {
        dock.setLookAndFeel (&look);
        dock.setBounds (0, 0, 600, 176);
        dock.onRoll = [this] (const juce::StringArray& ids, float amount)
        {
            rolled = ids;
            rolledAmount = amount;
            ++rolls;
        };
    }

    // Detaches the dock from the look before either member is destroyed.
    ~RandomDockTest() override { dock.setLookAndFeel (nullptr); }

    juce::Button& key (const juce::String& text)
    {
        return tesk::test::buttonNamed (dock, text);
    }

    // Declared before dock so that it is built first and destroyed last; a component must not
    // outlive the look it points to.
    tesk::kaldro::LookAndFeel look;
    RandomDock dock { chipsOf (parts), randomQuicks(), { "KICK", "SNARE", "HATS" }, RandomDock::Words {} };
    juce::StringArray rolled;
    // Lies outside the 0 to 1 range a roll reports, so a roll that never happened can't pass for
    // one at amount 0.
    float rolledAmount = -1.0f;
    int rolls = 0;
};

TEST_F (RandomDockTest, StartsAtSixtyWithTheGivenTicks)
{
    // The state reads as the amount in percent, a bar, then the ticked ids separated by blanks.
    EXPECT_EQ (dock.getState(), "60|KICK SNARE HATS");
    EXPECT_TRUE (key ("ROLL").isEnabled());
    EXPECT_TRUE (key ("ROLL").getToggleState());    // drawn lit
    EXPECT_FALSE (key ("ORIGINAL").isVisible());
}

TEST_F (RandomDockTest, SetStateClampsTheAmountAndTicksExactlyTheNamedChips)
{
    struct Case { const char* state; const char* after; bool rollable; };
    // The number is read from its leading digits, so "7x" gives 7 and "abc" gives 0, then held to
    // 0..100. The fourteen-digit case is too big for a 32-bit int and must still end at 100, not
    // wrap round.
    const Case cases[] = {
        { "150|KICK", "100|KICK", true },
        { "-5|KICK", "0|KICK", true },
        { "40|", "40|", false },
        { "  7x|METAL  KICK", "7|KICK METAL", true },        // chip order; two blanks name no chip
        { "99999999999999|SNARE", "100|SNARE", true },
        { "abc|NOBODY kick", "0|", false },                   // unknown and wrong-case ids tick nothing
        { "KICK SNARE", "60|KICK SNARE HATS", true },        // no bar: nothing changes
        { "", "60|KICK SNARE HATS", true },
    };

    for (const auto& c : cases)
    {
        // Every case starts from the same known state. The inputs without a bar leave the dock as
        // it was, so their expected result is this baseline and not what the previous case left
        // behind.
        dock.setState ("60|KICK SNARE HATS");
        dock.setState (c.state);
        EXPECT_EQ (dock.getState(), c.after) << c.state;
        EXPECT_EQ (key ("ROLL").isEnabled(), c.rollable) << c.state;
    }
}

TEST_F (RandomDockTest, ClickedChipsComeBackInChipOrderAndRollReportsTheAmount)
{
    ScreenMouse mouse (dock);
    // Clears the three starting ticks; otherwise the click on KICK below would untick it.
    dock.pick ({});
    EXPECT_FALSE (key ("ROLL").isEnabled());

    // Clicked in reverse chip order, so a dock that remembered click order would give "PATTERN TOM
    // KICK" and fail.
    for (const auto* name : { "PATTERN", "TOM", "KICK" })
        mouse.click (key (name));

    EXPECT_EQ (dock.getState(), "60|KICK TOM PATTERN");
    EXPECT_TRUE (key ("ROLL").isEnabled());

    mouse.click (key ("ROLL"));
    EXPECT_EQ (rolls, 1);
    EXPECT_EQ (rolled, juce::StringArray ({ "KICK", "TOM", "PATTERN" }));
    // The slider counts in percent while the callback gets a fraction: 60 becomes 0.6.
    EXPECT_FLOAT_EQ (rolledAmount, 0.6f);

    // Unticking the last chip disables the roll.
    dock.pick ({ "TOM" });
    mouse.click (key ("TOM"));
    EXPECT_FALSE (key ("ROLL").isEnabled());
}

TEST_F (RandomDockTest, RollWithNothingTickedOrNoListenerDoesNothing)
{
    dock.pick ({});
    // Called directly, past the disabled ROLL key, so roll itself has to check for an empty
    // selection.
    dock.roll();
    EXPECT_EQ (rolls, 0);

    dock.pick ({ "KICK" });
    // Calling an empty std::function throws, so roll must test the callback first.
    dock.onRoll = nullptr;
    dock.roll();    // no listener: nothing to call

    dock.onRoll = [this] (const juce::StringArray&, float a) { ++rolls; rolledAmount = a; };
    // Zero is a valid amount and still rolls. No messages are pumped before roll, so the new value
    // must count at once, without waiting for an asynchronous slider notification.
    amountOf (dock).setValue (0.0);
    dock.roll();
    EXPECT_EQ (rolls, 1);
    EXPECT_FLOAT_EQ (rolledAmount, 0.0f);
}

TEST_F (RandomDockTest, QuickKeysTickTheirListsAndSayWhatTheyTick)
{
    ScreenMouse mouse (dock);

    // A list that covers all the chips gets this short wording; the others name their ids, joined
    // by commas.
    EXPECT_EQ (key ("ALL").getTooltip(), "Tick everything");
    EXPECT_EQ (key ("THE KIT").getTooltip(), "Tick KICK, SNARE, CLAP, RIM, TOM, HATS, METAL");
    EXPECT_EQ (key ("THE BEAT").getTooltip(), "Tick PATTERN");

    // The starting ticks KICK, SNARE and HATS vanish here: a quick key replaces the selection.
    mouse.click (key ("THE GROOVE"));
    EXPECT_EQ (dock.getState(), "60|GROOVE PATTERN");
    mouse.click (key ("ALL"));
    EXPECT_EQ (dock.getState(), "60|" + parts.joinIntoString (" "));
}

TEST_F (RandomDockTest, ReturnRollsAndEscapeAsksToCloseOnlyWithoutModifiers)
{
    int closes = 0;
    dock.onClose = [&closes] { ++closes; };

    EXPECT_TRUE (dock.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_EQ (rolls, 1);
    EXPECT_TRUE (dock.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (closes, 1);

    for (const auto mods : { juce::ModifierKeys::shiftModifier, juce::ModifierKeys::ctrlModifier,
                             juce::ModifierKeys::altModifier })
    {
        // Returning false tells JUCE the key was not used, so it can travel on to the parent
        // component.
        EXPECT_FALSE (dock.keyPressed (juce::KeyPress (juce::KeyPress::returnKey, mods, 0)));
        EXPECT_FALSE (dock.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, mods, 0)));
    }

    EXPECT_EQ (rolls, 1);
    EXPECT_EQ (closes, 1);
    EXPECT_FALSE (dock.keyPressed (juce::KeyPress ('a')));

    // Handled even when nobody listens.
    dock.onClose = nullptr;
    // With nothing ticked Return can't roll, yet the dock still consumes the key.
    dock.pick ({});
    EXPECT_TRUE (dock.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_TRUE (dock.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
}

TEST_F (RandomDockTest, OriginalKeyFollowsItsStateAndWidth)
{
    int originals = 0;
    dock.onOriginal = [&originals] { ++originals; };

    dock.setOriginal (true, false);
    // Keep this reference: the lookup goes by button text, and the label changes below, after
    // which "ORIGINAL" would no longer find the key.
    auto& original = key ("ORIGINAL");
    EXPECT_TRUE (original.isVisible());
    EXPECT_FALSE (original.getToggleState());
    EXPECT_EQ (original.getBounds(), juce::Rectangle<int> (316, 140, 92, 24));

    dock.setOriginal (true, true);
    EXPECT_EQ (original.getButtonText(), "BACK TO RANDOM");
    EXPECT_TRUE (original.getToggleState());
    // The longer label grows to the left. The right edge stays at 408 (316 + 92, now 280 + 128), 6
    // short of CLOSE at 414.
    EXPECT_EQ (original.getBounds(), juce::Rectangle<int> (280, 140, 128, 24));
    EXPECT_EQ (original.getTooltip(), "BACK TO RANDOM: the last roll again (one undo step)");

    ScreenMouse mouse (dock);
    mouse.click (original);
    EXPECT_EQ (originals, 1);
    EXPECT_TRUE (original.getToggleState());    // the owner decides, not the click

    dock.setOriginal (false, false);
    EXPECT_FALSE (original.isVisible());
}

TEST_F (RandomDockTest, TenChipsInTheEditorsRectangle)
{
    for (int i = 0; i < parts.size(); ++i)
    {
        // Seven chips fill a row: 16 + 82 * 6 + 76 = 584, which leaves the same 16 margin on the
        // right. Chip 9, PATTERN, lands in row 1, column 2, at x 180, y 68.
        const int row = i / 7, column = i % 7;
        EXPECT_EQ (key (parts[i]).getBounds(), juce::Rectangle<int> (16 + 82 * column, 38 + 30 * row, 76, 24)) << parts[i];
    }

    // Two chip rows of 30 below the top at 38, plus 4, give 102.
    EXPECT_EQ (key ("THE BEAT").getY(), 102);
    EXPECT_EQ (key ("THE BEAT").getX(), 16);
    EXPECT_EQ (key ("ROLL").getBounds(), juce::Rectangle<int> (496, 140, 88, 24));
    EXPECT_EQ (key ("CLOSE").getBounds(), juce::Rectangle<int> (414, 140, 76, 24));

    // The slider starts 70 after the last quick key and leaves 96 on the right.
    const int x = key ("ALL").getRight() + 6 + 70;
    // The width is what remains before the right margin, but never more than 160.
    EXPECT_EQ (amountOf (dock).getBounds(), juce::Rectangle<int> (x, 102, juce::jmin (600 - x - 96, 160), 24));
}

TEST_F (RandomDockTest, NarrowDockShrinksQuickKeysAndTheAmountGap)
{
    dock.setSize (500, 176);
    const auto& beat = key ("THE BEAT");
    const auto& all = key ("ALL");
    EXPECT_EQ (all.getWidth(), 56);     // a short label takes the narrow minimum
    EXPECT_GE (beat.getWidth(), 56);
    // The gap before the slider drops from 70 to 4 at this width; the 6 is the usual space between
    // keys.
    EXPECT_EQ (amountOf (dock).getX(), all.getRight() + 6 + 4);

    // Widening again must restore the full key width, so the shrinking may not stick.
    dock.setSize (600, 176);
    EXPECT_EQ (all.getWidth(), 66);
}

TEST_F (RandomDockTest, AnyChipCountLaysOut)
{
    // No chips, one, a full row, the first chip of a second row, and far more rows than a height
    // of 176 can hold.
    for (const int n : { 0, 1, 7, 8, 100 })
    {
        juce::StringArray names;

        for (int i = 0; i < n; ++i)
            names.add ("C" + juce::String (i));

        RandomDock d (chipsOf (names), { { "ALL", names } }, {}, RandomDock::Words {});
        d.setLookAndFeel (&look);

        for (const int w : { 0, 40, 600 })
        {
            d.setBounds (0, 0, w, 176);
            // The snapshot makes the dock paint at each size. It is at least 1 wide because a
            // zero-width image would be empty.
            auto image = d.createComponentSnapshot (d.getLocalBounds().withWidth (juce::jmax (w, 1)));
            EXPECT_EQ (d.getState(), "60|") << n << " chips, width " << w;
        }

        if (n == 0)
        {
            // With no chip rows the sum is 38 + 0 + 4 = 42.
            EXPECT_EQ (tesk::test::buttonNamed (d, "ALL").getY(), 42);   // the quick row right under the title band
        }

        d.setLookAndFeel (nullptr);
    }
}

TEST_F (RandomDockTest, TheNoteReplacesTheHintAtTheFoot)
{
    // Renders the strip left of CLOSE to PNG bytes, so two calls compare equal only if the same
    // pixels were drawn. ORIGINAL is hidden here and doesn't cover the strip.
    const auto foot = [this]
    {
        auto image = dock.createComponentSnapshot ({ 16, 140, 380, 24 });
        juce::MemoryOutputStream out;
        juce::PNGImageFormat().writeImageToStream (image, out);
        return out.getMemoryBlock();
    };

    const auto withHint = foot();
    dock.note = "RANDOM  KICK";
    EXPECT_NE (foot(), withHint);
    // An empty note brings the hint back, byte for byte.
    dock.note = {};
    EXPECT_EQ (foot(), withHint);
}

TEST_F (RandomDockTest, ClosesOnlyWhenItsOwnerDeletesItLater)
{
    // An owner like the editor: the close request is carried out by a posted call.
    auto owned = std::make_unique<RandomDock> (chipsOf (parts), randomQuicks(), juce::StringArray { "KICK" },
                                                RandomDock::Words {});
    owned->setBounds (0, 0, 600, 176);
    // Turns null by itself when the component is deleted, so the test can look without touching
    // freed memory.
    juce::Component::SafePointer<RandomDock> watch (owned.get());
    // Deleting the dock inside the callback would destroy the CLOSE button while its click is
    // still being handled. The posted call refers to the local owned, so the messages must be
    // drained before this test returns.
    owned->onClose = [&owned] { juce::MessageManager::callAsync ([&owned] { owned.reset(); }); };

    {
        // The mouse works on the dock, so this block ends its life before the drain below deletes
        // the dock.
        ScreenMouse mouse (*owned);
        mouse.click (tesk::test::buttonNamed (*owned, "CLOSE"));
        EXPECT_NE (watch.getComponent(), nullptr);   // still there after its own click
    }

    tesk::test::drainMessages();
    EXPECT_EQ (watch.getComponent(), nullptr);
}
