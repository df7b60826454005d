/*
 * Rolls new settings in place: knobs move from where they stand, while models, play modes and
 * patterns are drawn afresh. rollRandom limits the amount once, then runs voices, groove, bellows
 * and patterns in that fixed order. They share the caller's generator, so adding, dropping or
 * reordering a draw changes what the same seed gives from there on. Amount 0 is no standstill:
 * nudge still moves a knob by up to 0.1 of its travel, and patterns are rewritten whole.
 */
#include "engine/Randomiser.h"

#include "engine/Boxes.h"
#include "engine/Roller.h"

#include <algorithm>

namespace tesk::kaldro
{

namespace
{
    void rollVoices (Values& values, const juce::StringArray& parts, float a, juce::Random& random)
    {
        static constexpr int knobSlots[] = { slotTune, slotDecay, slotTone, slotShapeA, slotShapeB, slotDrive };

        for (int v = 0; v < numVoices; ++v)
        {
            if (! parts.contains (voicePart (v)))
                continue;

            for (const int o : knobSlots)
            {
                // Drive moves less than the rest: at full amount nudge may shift it by 0.7 * 0.6 +
                // 0.1 = 0.52 of its travel, the others by 0.8.
                const int k = voiceIndex (v, o);
                values[(size_t) k] = nudge (values[(size_t) k], k, o == slotDrive ? 0.6f * a : a, random);
            }

            if (v == kick)
            {
                // A kick tuned higher than this stops sounding like a kick.
                auto& tune = values[(size_t) voiceIndex (kick, slotTune)];
                tune = std::min (tune, 90.0f);
            }

            if (v != openHat)
            {
                // The open hat never draws its own model: it follows the closed hat's.
                if (random.nextFloat() < 0.2f + 0.4f * a)
                {
                    // One draw serves both hats. When the closed hat keeps its model, the open hat
                    // keeps its own too, even if the two differ.
                    const int m = random.nextInt (numBoxes);
                    values[(size_t) modelIndex (v)] = (float) m;

                    if (v == closedHat)
                        values[(size_t) modelIndex (openHat)] = (float) m;
                }
            }
        }
    }

    void rollGroove (Values& values, float a, juce::Random& random)
    {
        // playSong is listed twice, which gives it two chances in five.
        static constexpr float plays[] = { playA, playAB, playAAAB, playSong, playSong };

        // The fallback draw can also land on rate16, so a reroll ends there with a chance of 0.75
        // + 0.25 / 4, about 0.81.
        if (random.nextFloat() < 0.15f + 0.4f * a)
            values[rateIndex] = random.nextFloat() < 0.75f ? (float) rate16 : (float) random.nextInt (numRateChoices);

        if (random.nextFloat() < 0.5f)
            values[swingIndex] = 0.0f;
        else
            values[swingIndex] = nudge (values[swingIndex], swingIndex, 0.6f * a, random);

        if (random.nextFloat() < 0.3f * a)
            values[lengthIndex] = random.nextFloat() < 0.5f ? 16.0f : (float) (12 + random.nextInt (5));

        values[playIndex] = plays[random.nextInt (5)];
        values[accentIndex] = nudge (values[accentIndex], accentIndex, a, random);
    }

    void rollBellows (Values& values, float a, juce::Random& random)
    {
        // The ceiling runs from 0.6 at amount 0 to 1.0 at full amount, and also pulls down a heat
        // that already stood above it.
        values[heatIndex] = std::min (nudge (values[heatIndex], heatIndex, a, random), 0.6f + 0.4f * a);
        values[pressIndex] = nudge (values[pressIndex], pressIndex, a, random);
        values[tiltIndex] = nudge (values[tiltIndex], tiltIndex, 0.6f * a, random);
    }

    void rollPatterns (Values& values, float a, juce::Random& random)
    {
        struct Slot { int pattern, repeats; };
        // Unlisted slots are zero-filled, and their 0 repeats end the song when it is written out
        // below.
        static constexpr Slot songs[4][8] = {
            { { 0, 3 }, { 1, 1 }, { 2, 3 }, { 3, 1 } },
            { { 0, 4 }, { 2, 4 }, { 3, 2 }, { 2, 3 }, { 1, 1 } },
            { { 3, 2 }, { 0, 4 }, { 1, 1 }, { 0, 3 }, { 1, 1 }, { 2, 4 }, { 3, 1 } },
            { { 0, 7 }, { 1, 1 }, { 2, 7 }, { 3, 1 } }
        };

        // A must come first: B, C and D start as copies of it.
        rollPattern (values, patternA, a, random);

        for (int v = 0; v < numVoices; ++v)
            copyPattern (values, v, patternA, patternB);

        // The variations draw from a generator of their own, so the main one moves by one draw.
        juce::Random fill (random.nextInt64());

        // B: a snare or tom fill at the end of the bar.
        for (int s = 12; s < 16; ++s)
        {
            // A fill hit replaces what was copied from A, so a plain one on step 12 removes an
            // accented snare's accent.
            if (fill.nextFloat() < 0.4f + 0.4f * a)
            {
                const int voice = fill.nextInt (2) == 1 ? tom : snare;
                const int state = fill.nextFloat() < 0.4f ? 2 : 1;
                setStep (values, voice, patternB, s, state);
            }
        }

        for (int v = 0; v < numVoices; ++v)
        {
            // C and D copy from A rather than B, which keeps the fill out of them.
            copyPattern (values, v, patternA, patternC);

            if (v == kick)
                clearPattern (values, kick, patternD);
            else
                copyPattern (values, v, patternA, patternD);
        }

        // C fills the hat gaps and adds off-beat rims; D brings toms in its second half.
        for (int s = 0; s < numSteps; ++s)
        {
            // Draws happen only on gaps, so their number varies with A's hats; the separate
            // generator keeps that from shifting the caller's.
            if (getStep (values, closedHat, patternC, s) == 0 && getStep (values, openHat, patternC, s) == 0)
                if (fill.nextFloat() < 0.6f)
                    setStep (values, closedHat, patternC, s, 1);

            if (s % 4 == 2)
                if (fill.nextFloat() < 0.3f + 0.4f * a)
                    setStep (values, rim, patternC, s, 1);

            if (s >= 8)
            {
                if (fill.nextFloat() < 0.25f + 0.35f * a)
                {
                    const int state = fill.nextFloat() < 0.3f ? 2 : 1;
                    setStep (values, tom, patternD, s, state);
                }
            }
        }

        setStep (values, metal, patternC, 0, 2);

        const auto& song = songs[fill.nextInt (4)];
        int written = 0;

        for (const auto& slot : song)
        {
            if (slot.repeats <= 0)
                break;

            values[(size_t) songPatternIndex (written)] = (float) slot.pattern;
            values[(size_t) songRepeatsIndex (written)] = (float) slot.repeats;
            ++written;
        }

        // Later slots keep their old contents; only this length, 4, 5 or 7, tells where the new
        // song ends.
        values[songLengthIndex] = (float) written;
    }
}

void rollRandom (Values& values, const juce::StringArray& parts, float amount, juce::Random& random)
{
    const float a = limitAmount (amount);

    rollVoices (values, parts, a, random);

    if (parts.contains ("GROOVE"))
        rollGroove (values, a, random);

    if (parts.contains ("BELLOWS"))
        rollBellows (values, a, random);

    if (parts.contains ("PATTERN"))
        rollPatterns (values, a, random);
}

} // namespace tesk::kaldro
