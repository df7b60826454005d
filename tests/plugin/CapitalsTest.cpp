// Names in capitals as any script writes them.

#include "base/Capitals.h"

#include <gtest/gtest.h>

namespace
{

juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

TEST (Capitals, FollowUnicodesRulesForEveryScript)
{
    struct Case
    {
        const char* text;
        const char* capitals;
    };
    const Case cases[] = {
        { "", "" },
        { "My Beat", "MY BEAT" },
        { "My Beat ñandú ☺ 鼓 ✓", "MY BEAT ÑANDÚ ☺ 鼓 ✓" },     // letters without capitals stay
        { "Straße", "STRASSE" },                                 // a capital longer than its letter
        { "ǆemal", "ǄEMAL" },
        { "σίσυφος", "ΣΊΣΥΦΟΣ" },
        { "київ", "КИЇВ" },
        { "𐐨𐐩", "𐐀𐐁" },                                       // beyond the 16-bit plane
        { "1/16T  +3 dB", "1/16T  +3 DB" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (tesk::capitals (utf8 (c.text)), utf8 (c.capitals)) << c.text;

    // Far more capitals than letters: the room grows to fit.
    EXPECT_EQ (tesk::capitals (juce::String::repeatedString (utf8 ("ß"), 300)), juce::String::repeatedString ("SS", 300));
}

} // namespace
