/*
 * Checks the names given to undo steps: tesk::undo::name joins a label, a separator character and
 * the current time in milliseconds, and tesk::undo::labelOf takes the label out again, giving
 * CHANGE where there is none.
 */
#include "ui/HistoryPanel.h"
#include "base/UndoNames.h"

#include <gtest/gtest.h>

using tesk::kaldro::ui::HistoryPanel;

namespace
{
    // The control character 0x1f does not occur in the labels used here, so the first one found
    // marks the label's end.
    const juce::String separator = juce::String::charToString (0x1f);
}

TEST (HistoryName, IsTheLabelASeparatorAndTheMomentInMilliseconds)
{
    // The clock is read on both sides of the call, so the moment in the name can be checked
    // against two bounds without knowing it exactly.
    const auto before = juce::Time::currentTimeMillis();
    const auto name = tesk::undo::name ("KICK  A1  ON");
    const auto after = juce::Time::currentTimeMillis();

    ASSERT_TRUE (name.startsWith ("KICK  A1  ON" + separator));
    const auto digits = name.fromFirstOccurrenceOf (separator, false, false);

    EXPECT_TRUE (digits.containsOnly ("0123456789")) << digits;
    EXPECT_FALSE (digits.startsWith ("0"));
    EXPECT_GE (digits.getLargeIntValue(), before);
    EXPECT_LE (digits.getLargeIntValue(), after);
}

TEST (HistoryName, LabelOfGivesTheLabelBack)
{
    for (const juce::String label : { "KICK  A1  ON", "PRESET  INIT", "SONG 3  B x 4", "RANDOM  KICK GROOVE", "x" })
        EXPECT_EQ (label, tesk::undo::labelOf (tesk::undo::name (label)));

    struct Case { juce::String name; juce::String label; };
    const Case cases[] = {
        { "", "CHANGE" },                                       // a transaction nobody named
        { separator + "1700000000000", "CHANGE" },              // a name with an empty label
        { "KICK OUT ON ITS OWN", "KICK OUT ON ITS OWN" },       // the routing step: menu text, no time
        { "A" + separator + "B" + separator + "12", "A" },      // only the first separator counts
        { tesk::undo::name (""), "CHANGE" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (c.label, tesk::undo::labelOf (c.name)) << c.name;
}
