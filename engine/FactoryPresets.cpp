/*
 * Builds the list of ready-made presets once and hands out the same list on each later request.
 * Each preset starts from the default parameter values inside a Builder; small helpers then
 * overwrite the sequencer, bus, drum and step values, and a final push copies the result into the
 * list. All of them write into one flat array of values, so a later write wins and whatever no
 * helper touches stays at its default. The patterns must be complete before the push, because that
 * is where C and D are derived from A and B. One preset per drum box follows at the end, made in a
 * loop from a table of beats.
 */
#include "engine/FactoryPresets.h"

#include "engine/Boxes.h"
#include "engine/ParamTable.h"

#include <functional>

namespace tesk::kaldro
{

// Loads the defaults first, so a preset needs to state only what differs from them. With
// clearSteps the patterns of every voice are emptied afterwards, which keeps default beats from
// sounding under a preset that leaves some voices out. Without it the default patterns survive.
Builder::Builder (const char* name, const char* bank, bool clearSteps)
{
    preset.name = name;
    preset.bank = bank;
    preset.values = getDefaultValues();

    // This has to come after the defaults are loaded, since they replace the whole set of values,
    // steps included. The short strings given to write() also rely on it: the steps they don't
    // reach are silent only because they were cleared here.
    if (clearSteps)
        for (int v = 0; v < numVoices; ++v)
            for (int p = 0; p < numPatterns; ++p)
                clearPattern (preset.values, v, p);
}

// Turns one character into one step: 'X' becomes 2, 'x' becomes 1, and any other character, such
// as the dots used below, becomes a rest. "X..x" thus stores 2, 0, 0, 1, then a rest for the
// terminator if the pattern has a fifth step. Characters beyond numSteps are ignored.
void Builder::write (int voice, int pattern, const char* steps) noexcept
{
    // A null pointer is treated as an empty string, which clears the first step and leaves the
    // others alone.
    if (steps == nullptr)
        steps = "";

    // A string may be shorter than the pattern, so the loop has two ends: numSteps, which keeps
    // the writes inside the pattern, and the break at the terminator, which keeps the reads inside
    // the string.
    for (int s = 0; s < numSteps; ++s)
    {
        const char c = steps[s];
        setStep (preset.values, voice, pattern, s, c == 'X' ? 2 : (c == 'x' ? 1 : 0));

        // The terminator itself is stored as a rest; whatever follows it stays as it was.
        if (c == 0)
            break;
    }
}

namespace
{
    // Marks a tempo that is not to be written. The comparison is exact, so always pass this
    // constant and not a computed value; a real tempo of 0 can't be asked for through sequence().
    constexpr float keepTempo = 0.0f;
    // The mark is negative so that a level of 0, a silent voice, can still be set as a real value.
    constexpr float keepLevel = -1.0f;

    // Sets how the steps are played. The choices and the step count are stored as floats because
    // every parameter shares one array of values. Length should match the strings given to
    // steps(): a shorter length leaves written steps outside it, a longer one takes in steps that
    // were only cleared.
    void sequence (Builder& b, RateChoice rate, float swing, int length, PlayChoice play, float accent, float tempo)
    {
        auto& v = b.preset.values;
        v[rateIndex] = (float) rate;
        v[swingIndex] = swing;
        v[lengthIndex] = (float) length;
        v[playIndex] = (float) play;
        v[accentIndex] = accent;

        // Skipping the write leaves the default tempo that the Builder loaded, so presets made
        // with keepTempo all carry that same tempo.
        if (tempo != keepTempo)
            v[tempoIndex] = tempo;
    }

    // Sets the three bus values. Unlike tempo and level there is no mark for leaving one alone, so
    // each call replaces all three. Tilt goes both ways around 0, from -0.8 to 0.35 in the presets
    // below, while heat and press stay positive.
    void bellows (Builder& b, float heat, float press, float tilt)
    {
        auto& v = b.preset.values;
        v[heatIndex] = heat;
        v[pressIndex] = press;
        v[tiltIndex] = tilt;
    }

    // Writes the slots that Engine::start() reads when the drum is hit. The unit of tune depends
    // on the voice: a frequency in Hz for the drums and the clap, but a factor on the fixed
    // partials for the hats and the metal, so 46 suits a kick and 0.9 a hat. Decay is in
    // milliseconds, which start() multiplies by 0.001. The other four run from 0 to 1, and what
    // the two shapes do differs from voice to voice.
    void knobs (Builder& b, Voice voice, float tune, float decay, float tone, float shapeA, float shapeB,
                float drive, float level = keepLevel)
    {
        auto& v = b.preset.values;
        v[(size_t) voiceIndex (voice, slotTune)] = tune;
        v[(size_t) voiceIndex (voice, slotDecay)] = decay;
        v[(size_t) voiceIndex (voice, slotTone)] = tone;
        v[(size_t) voiceIndex (voice, slotShapeA)] = shapeA;
        v[(size_t) voiceIndex (voice, slotShapeB)] = shapeB;
        v[(size_t) voiceIndex (voice, slotDrive)] = drive;

        // Most calls leave the level out, and the voice then keeps its default level in the mix.
        if (level != keepLevel)
            v[(size_t) voiceIndex (voice, slotLevel)] = level;
    }

    /** Patterns A and B of a voice; one string plays in both. */
    void steps (Builder& b, Voice voice, const char* a, const char* bPattern = nullptr)
    {
        b.write (voice, patternA, a);
        // The second string is optional, and a null one falls back to the first. After the push
        // such a voice has the same steps in all four patterns.
        b.write (voice, patternB, bPattern != nullptr ? bPattern : a);
    }

    // Appends the presets in the order in which they will be listed: INIT at index 0, the named
    // banks at 1 to 39, then the boxes. Inserting a preset in the middle shifts the index of every
    // one after it.
    void build (std::vector<Preset>& list)
    {
        // 1 INIT, 39 named presets and one for each of the ten boxes make 50. The number only
        // saves reallocations while the list grows; adding presets without raising it still works.
        list.reserve (50);

        // C and D start as copies of A and B, so the extra patterns are ready to vary.
        auto push = [&list] (Builder& b)
        {
            // INIT is left out because it keeps its default patterns, and copying would overwrite
            // the default C and D. For the other banks this runs after all steps are written, so
            // anything a preset put into C or D itself would be lost here.
            if (b.preset.bank != "INIT")
                for (int v = 0; v < numVoices; ++v)
                {
                    copyPattern (b.preset.values, v, patternA, patternC);
                    copyPattern (b.preset.values, v, patternB, patternD);
                }

            // The list takes a copy, so the Builder can go out of scope right after the push.
            list.push_back (b.preset);
        };

        // Keeps the order the same for each named preset: cleared Builder, its own settings, push.
        // The fill function is called before make() returns and is not stored, so the reference to
        // the local Builder never outlives it.
        auto make = [&push] (const char* name, const char* bank, const std::function<void (Builder&)>& fill)
        {
            Builder b (name, bank, true);
            fill (b);
            push (b);
        };

        {
            // The one Builder made with clearSteps false: this preset is the defaults themselves,
            // beat included.
            Builder init ("INIT", "INIT", false);
            push (init);
        }

        //======================================================================
        // FORGE: low, long and driven kicks into a hot bus.
        make ("THE HAMMER", "FORGE", [] (Builder& b)
        {
            sequence (b, rate16, 0.0f, 16, playAAAB, 0.55f, keepTempo);
            // In Engine::start() these become a bend depth of 5 x 0.62 = 3.1, a bend time of 0.002
            // x 100^0.34, about 9.6 ms, and a drive gain of 1 + 14 x 0.45 x 0.45, about 3.8. The
            // box may still scale the bend, and boxes 1 and 6 add 0.12 to the drive first.
            knobs (b, kick, 46.0f, 900.0f, 0.3f, 0.62f, 0.34f, 0.45f, 0.9f);
            knobs (b, snare, 180.0f, 260.0f, 0.45f, 0.55f, 0.35f, 0.25f);
            knobs (b, closedHat, 0.9f, 40.0f, 0.5f, 0.75f, 0.3f, 0.1f);
            // Same settings as the closed hat except for the decay, 380 ms against 40 ms, so the
            // two sound like one pair of cymbals. Change tune, tone or shapes on both together.
            knobs (b, openHat, 0.9f, 380.0f, 0.5f, 0.75f, 0.3f, 0.1f);
            bellows (b, 0.35f, 0.35f, 0.0f);
            steps (b, kick, "X...x...X...x...", "X...x...X...x.xx");
            steps (b, snare, "....X.......X...", "....X.......X.X.");
            // Pattern B drops the closed hat on step 15, where the open hat plays, so that hit
            // stands alone. The closed hat on step 1 of the next round then chokes it, as start()
            // does whenever a closed hat meets a ringing open one.
            steps (b, closedHat, "x.x.x.x.x.x.x.x.", "x.x.x.x.x.x.x...");
            steps (b, openHat, "..............X.");
        });

        make ("RED IRON", "FORGE", [] (Builder& b)
        {
            sequence (b, rate16, 0.1f, 16, playAB, 0.6f, keepTempo);
            knobs (b, kick, 48.0f, 800.0f, 0.4f, 0.65f, 0.3f, 0.55f, 0.9f);
            knobs (b, clap, 1050.0f, 380.0f, 0.45f, 0.5f, 0.35f, 0.35f);
            knobs (b, rim, 760.0f, 60.0f, 0.5f, 0.6f, 0.2f, 0.4f, 0.5f);
            knobs (b, closedHat, 0.95f, 45.0f, 0.55f, 0.7f, 0.35f, 0.2f, 0.45f);
            bellows (b, 0.55f, 0.45f, 0.1f);
            steps (b, kick, "X..x..X...X..x..", "X..x..X...X.x.x.");
            steps (b, clap, "....X.......X...");
            steps (b, rim, "..x.....x.....x.", "..x.....x...x.x.");
            steps (b, closedHat, "xxXxxxXxxxXxxxXx", "xxXxxxXxxxXxxXXx");
        });

        make ("ANVIL", "FORGE", [] (Builder& b)
        {
            sequence (b, rate16, 0.0f, 16, playAB, 0.5f, keepTempo);
            knobs (b, kick, 44.0f, 1000.0f, 0.3f, 0.6f, 0.4f, 0.5f, 0.9f);
            knobs (b, snare, 170.0f, 300.0f, 0.4f, 0.5f, 0.35f, 0.35f);
            knobs (b, metal, 0.8f, 900.0f, 0.45f, 0.35f, 0.75f, 0.3f, 0.5f);
            bellows (b, 0.4f, 0.3f, -0.1f);
            steps (b, kick, "X.......X.......", "X.......X.....x.");
            steps (b, snare, "....X.......X...");
            steps (b, metal, "..x...x...x...x.", "..x...x...x..xx.");
        });

        make ("SLOW BELLOWS", "FORGE", [] (Builder& b)
        {
            // The last argument replaces the default tempo; this is the first preset that sets its
            // own.
            sequence (b, rate16, 0.0f, 16, playAB, 0.5f, 96.0f);
            knobs (b, kick, 38.0f, 2200.0f, 0.2f, 0.45f, 0.6f, 0.3f, 0.95f);
            knobs (b, tom, 70.0f, 1200.0f, 0.25f, 0.5f, 0.6f, 0.2f, 0.6f);
            // With a decay of 1200 ms this hat needs room to ring. No closed hat is written in
            // this preset, so its patterns never choke it.
            knobs (b, openHat, 0.7f, 1200.0f, 0.35f, 0.5f, 0.4f, 0.0f, 0.35f);
            bellows (b, 0.3f, 0.25f, -0.25f);
            steps (b, kick, "X.........x.....", "X.........x...x.");
            steps (b, tom, "......x.........", "......x......x..");
            steps (b, openHat, "....x.......x...");
        });

        make ("COAL TRAIN", "FORGE", [] (Builder& b)
        {
            sequence (b, rate16, 0.15f, 16, playAAAB, 0.65f, keepTempo);
            knobs (b, kick, 52.0f, 550.0f, 0.35f, 0.55f, 0.3f, 0.5f, 0.9f);
            // A snare's noise lasts (1.5 x shapeB + 0.25) times its decay. At a shapeB of 0.5 the
            // factor is exactly 1, giving 180 ms of noise here, while the body falls in half the
            // decay, 90 ms.
            knobs (b, snare, 195.0f, 180.0f, 0.45f, 0.75f, 0.5f, 0.3f, 0.6f);
            knobs (b, closedHat, 0.85f, 60.0f, 0.45f, 0.35f, 0.25f, 0.15f);
            bellows (b, 0.5f, 0.5f, 0.0f);
            steps (b, kick, "X...X...X...X...");
            steps (b, snare, "..x...x...x...x.", "..x...x...x.xxxx");
            steps (b, closedHat, "xXxXxXxXxXxXxXxX");
        });

        make ("WHITE HEAT", "FORGE", [] (Builder& b)
        {
            sequence (b, rate16, 0.0f, 16, playAAAB, 0.6f, keepTempo);
            knobs (b, kick, 55.0f, 600.0f, 0.5f, 0.6f, 0.25f, 0.7f, 0.9f);
            knobs (b, clap, 1300.0f, 300.0f, 0.6f, 0.4f, 0.3f, 0.45f);
            knobs (b, openHat, 1.1f, 450.0f, 0.65f, 0.6f, 0.35f, 0.25f);
            bellows (b, 0.75f, 0.6f, 0.15f);
            steps (b, kick, "X...X...X...X...", "X...X...X..XX.X.");
            steps (b, clap, "....X.......X...");
            steps (b, openHat, "..X...X...X...X.");
        });

        make ("SPLIT LOG", "FORGE", [] (Builder& b)
        {
            sequence (b, rate16, 0.2f, 16, playAB, 0.5f, keepTempo);
            knobs (b, kick, 50.0f, 700.0f, 0.35f, 0.5f, 0.35f, 0.4f, 0.9f);
            // A rim's main envelope is its decay times (2 x shapeB + 1), so a high shapeB rings
            // much longer than the decay suggests: 80 ms x 2.7 = 216 ms here.
            knobs (b, rim, 600.0f, 80.0f, 0.4f, 0.55f, 0.85f, 0.3f, 0.6f);
            knobs (b, closedHat, 0.9f, 50.0f, 0.45f, 0.6f, 0.3f, 0.1f);
            bellows (b, 0.35f, 0.3f, -0.1f);
            steps (b, kick, "X.....X...X.....", "X.....X...X...x.");
            steps (b, rim, "....x.......x...", "....x.......x.x.");
            steps (b, closedHat, "..x...x...x...x.");
        });

        //======================================================================
        // STONE: dry and hard: short decays, little drive, a clean bus.
        make ("FLINT", "STONE", [] (Builder& b)
        {
            sequence (b, rate16, 0.05f, 16, playAB, 0.5f, keepTempo);
            knobs (b, kick, 58.0f, 350.0f, 0.55f, 0.4f, 0.2f, 0.1f, 0.88f);
            knobs (b, snare, 220.0f, 160.0f, 0.65f, 0.55f, 0.3f, 0.05f);
            knobs (b, closedHat, 1.15f, 30.0f, 0.65f, 0.7f, 0.25f, 0.0f);
            bellows (b, 0.1f, 0.15f, 0.1f);
            steps (b, kick, "X.......X.x.....", "X.......X.x...x.");
            steps (b, snare, "....X.......X...");
            steps (b, closedHat, "x.xxx.xxx.xxx.xx");
        });

        make ("DRY WELL", "STONE", [] (Builder& b)
        {
            sequence (b, rate16, 0.1f, 16, playAB, 0.4f, keepTempo);
            knobs (b, kick, 45.0f, 300.0f, 0.25f, 0.45f, 0.25f, 0.05f, 0.9f);
            knobs (b, rim, 700.0f, 25.0f, 0.45f, 0.4f, 0.55f, 0.05f, 0.5f);
            knobs (b, closedHat, 0.9f, 28.0f, 0.4f, 0.5f, 0.15f, 0.0f);
            bellows (b, 0.05f, 0.1f, 0.0f);
            steps (b, kick, "X...x.....x.....", "X...x.....x..x..");
            steps (b, rim, "....x..x....x...");
            steps (b, closedHat, "x.x.x.x.x.x.x.x.");
        });

        make ("CHALK", "STONE", [] (Builder& b)
        {
            sequence (b, rate16, 0.0f, 16, playAB, 0.6f, keepTempo);
            knobs (b, kick, 56.0f, 320.0f, 0.45f, 0.35f, 0.2f, 0.1f, 0.87f);
            knobs (b, clap, 1400.0f, 200.0f, 0.55f, 0.3f, 0.15f, 0.05f);
            knobs (b, closedHat, 1.2f, 25.0f, 0.6f, 0.45f, 0.2f, 0.0f, 0.4f);
            bellows (b, 0.1f, 0.25f, 0.2f);
            steps (b, kick, "X.....x.X.......");
            steps (b, clap, "....X.......X...", "....X.......X..X");
            steps (b, closedHat, "xxxxxxxxxxxxxxxx", "xxxxxxxxxxxx.x.x");
        });

        make ("GRAVEL", "STONE", [] (Builder& b)
        {
            sequence (b, rate16, 0.25f, 16, playAB, 0.5f, keepTempo);
            knobs (b, kick, 52.0f, 420.0f, 0.4f, 0.5f, 0.3f, 0.25f, 0.88f);
            knobs (b, snare, 175.0f, 200.0f, 0.5f, 0.7f, 0.45f, 0.3f);
            knobs (b, closedHat, 0.95f, 40.0f, 0.45f, 0.3f, 0.2f, 0.15f);
            bellows (b, 0.25f, 0.3f, 0.0f);
            steps (b, kick, "X..x....X..x....", "X..x....X..x..x.");
            steps (b, snare, "....X..x....X...", "....X..x....X.xx");
            steps (b, closedHat, "x.xxx.xxx.xxx.xx");
        });

        make ("KNUCKLE", "STONE", [] (Builder& b)
        {
            sequence (b, rate16, 0.15f, 16, playAB, 0.45f, keepTempo);
            knobs (b, kick, 54.0f, 280.0f, 0.5f, 0.4f, 0.2f, 0.15f, 0.9f);
            knobs (b, rim, 900.0f, 35.0f, 0.5f, 0.7f, 0.6f, 0.1f, 0.55f);
            knobs (b, tom, 140.0f, 250.0f, 0.45f, 0.25f, 0.25f, 0.1f, 0.6f);
            bellows (b, 0.15f, 0.2f, 0.05f);
            steps (b, kick, "X.......X.......", "X.......X...X...");
            steps (b, rim, "..x..x....x..x..");
            steps (b, tom, "......x.......x.", "......x....x..x.");
        });

        make ("QUARRY", "STONE", [] (Builder& b)
        {
            sequence (b, rate16, 0.0f, 16, playAAAB, 0.5f, keepTempo);
            knobs (b, kick, 45.0f, 420.0f, 0.45f, 0.5f, 0.15f, 0.1f, 0.92f);
            knobs (b, snare, 205.0f, 170.0f, 0.65f, 0.45f, 0.2f, 0.05f);
            // For a clap shapeA sets the gap between the bursts: 0.004 + 0.018 x 0.2 = 7.6 ms. The
            // three bursts are over after about 23 ms and the 150 ms decay starts only then. This
            // clap lies on the same steps as the snare, and the close bursts keep the two
            // together.
            knobs (b, clap, 1300.0f, 150.0f, 0.6f, 0.2f, 0.05f, 0.05f, 0.5f);
            knobs (b, closedHat, 0.85f, 28.0f, 0.45f, 0.35f, 0.1f, 0.0f);
            bellows (b, 0.2f, 0.3f, 0.0f);
            steps (b, kick, "X...X...X...X...");
            steps (b, snare, "....X.......X...");
            steps (b, clap, "....x.......x...");
            steps (b, closedHat, "..x...x...x...x.", "..x...x...x.x.x.");
        });

        //======================================================================
        // IRON: metal in front: ringing, clanging, bright on top.
        make ("RAIL YARD", "IRON", [] (Builder& b)
        {
            sequence (b, rate16, 0.0f, 16, playAB, 0.55f, keepTempo);
            knobs (b, kick, 50.0f, 550.0f, 0.4f, 0.5f, 0.3f, 0.35f, 0.9f);
            knobs (b, rim, 1100.0f, 50.0f, 0.6f, 0.55f, 0.15f, 0.25f, 0.5f);
            knobs (b, closedHat, 1.05f, 50.0f, 0.6f, 0.85f, 0.4f, 0.1f);
            // A tune of 0.7 moves the six partials down from 205.3 to 800 Hz to about 144 to 560
            // Hz. The long decay suits a part that is struck once in pattern A and twice in B.
            knobs (b, metal, 0.7f, 1800.0f, 0.55f, 0.7f, 0.7f, 0.2f, 0.4f);
            bellows (b, 0.45f, 0.45f, 0.2f);
            steps (b, kick, "X...X...X...X...");
            steps (b, rim, ".x...x...x...x..", ".x...x...x..xx..");
            steps (b, closedHat, "xxXxxxXxxxXxxxXx");
            steps (b, metal, "X...............", "X.......x.......");
        });

        make ("CHAIN", "IRON", [] (Builder& b)
        {
            sequence (b, rate16, 0.0f, 16, playAB, 0.6f, keepTempo);
            knobs (b, kick, 49.0f, 600.0f, 0.4f, 0.55f, 0.3f, 0.4f, 0.9f);
            knobs (b, snare, 190.0f, 220.0f, 0.55f, 0.55f, 0.35f, 0.3f);
            knobs (b, metal, 1.25f, 250.0f, 0.6f, 0.15f, 0.5f, 0.25f, 0.45f);
            bellows (b, 0.5f, 0.4f, 0.1f);
            steps (b, kick, "X..X..X...X..X..");
            steps (b, snare, "....X.......X...");
            steps (b, metal, "..x..x..x..x..x.", "..x..x..x..x.xx.");
        });

        make ("TIN ROOF", "IRON", [] (Builder& b)
        {
            sequence (b, rate16, 0.1f, 16, playAB, 0.5f, keepTempo);
            knobs (b, kick, 54.0f, 450.0f, 0.45f, 0.45f, 0.25f, 0.2f, 0.88f);
            knobs (b, clap, 1600.0f, 280.0f, 0.6f, 0.4f, 0.35f, 0.1f);
            knobs (b, closedHat, 1.3f, 40.0f, 0.75f, 0.9f, 0.5f, 0.05f);
            knobs (b, openHat, 1.3f, 500.0f, 0.75f, 0.9f, 0.5f, 0.05f);
            bellows (b, 0.25f, 0.35f, 0.25f);
            steps (b, kick, "X.......X.......", "X.......X...x...");
            steps (b, clap, "....X.......X...");
            steps (b, closedHat, "x.xx.xx.x.xx.xx.");
            steps (b, openHat, "..............X.", "......X.......X.");
        });

        make ("FOUNDRY BELL", "IRON", [] (Builder& b)
        {
            sequence (b, rate16, 0.05f, 16, playAB, 0.5f, keepTempo);
            knobs (b, kick, 47.0f, 700.0f, 0.35f, 0.55f, 0.3f, 0.3f, 0.9f);
            knobs (b, closedHat, 0.95f, 45.0f, 0.55f, 0.75f, 0.35f, 0.05f);
            knobs (b, metal, 0.75f, 2500.0f, 0.5f, 0.6f, 0.9f, 0.1f, 0.45f);
            bellows (b, 0.3f, 0.35f, 0.0f);
            steps (b, kick, "X...X...X...X...");
            steps (b, closedHat, "x.x.x.x.x.x.x.x.");
            steps (b, metal, "...x..x....x..x.", "...x..x....x.xx.");
        });

        make ("SHEET METAL", "IRON", [] (Builder& b)
        {
            sequence (b, rate16, 0.0f, 16, playAB, 0.5f, 132.0f);
            knobs (b, kick, 52.0f, 500.0f, 0.45f, 0.55f, 0.25f, 0.5f, 0.9f);
            knobs (b, snare, 210.0f, 250.0f, 0.6f, 0.65f, 0.4f, 0.4f);
            knobs (b, metal, 1.1f, 1500.0f, 0.65f, 0.95f, 0.6f, 0.35f, 0.45f);
            bellows (b, 0.6f, 0.5f, 0.1f);
            steps (b, kick, "X.......X..X....", "X.......X..X..X.");
            steps (b, snare, "....X.......X...");
            steps (b, metal, "X...............");
        });

        make ("WIRE", "IRON", [] (Builder& b)
        {
            sequence (b, rate32, 0.0f, 16, playAB, 0.6f, keepTempo);
            knobs (b, kick, 56.0f, 300.0f, 0.5f, 0.45f, 0.2f, 0.2f, 0.88f);
            knobs (b, rim, 1500.0f, 20.0f, 0.7f, 0.6f, 0.1f, 0.15f, 0.45f);
            // At 18 ms the hat dies away quickly enough for hits on all sixteen steps to stay
            // apart.
            knobs (b, closedHat, 1.35f, 18.0f, 0.7f, 0.9f, 0.6f, 0.05f, 0.45f);
            bellows (b, 0.2f, 0.3f, 0.15f);
            steps (b, kick, "X.....X...X.....");
            steps (b, rim, "...x...x...x...x", "...x...x...x.x.x");
            steps (b, closedHat, "xxxxxxxxxxxxxxxx", "xxxxxxxxxxxxXXXX");
        });

        //======================================================================
        // ASH: slow, swung and dusty; dark bus, muffled drums.
        make ("ASH", "ASH", [] (Builder& b)
        {
            sequence (b, rate16, 0.3f, 16, playAB, 0.4f, 88.0f);
            knobs (b, kick, 46.0f, 750.0f, 0.2f, 0.45f, 0.35f, 0.3f, 0.9f);
            knobs (b, snare, 165.0f, 320.0f, 0.3f, 0.55f, 0.5f, 0.25f);
            knobs (b, closedHat, 0.8f, 60.0f, 0.3f, 0.4f, 0.2f, 0.1f, 0.45f);
            bellows (b, 0.3f, 0.3f, -0.6f);
            steps (b, kick, "X.........X.....", "X.........X...x.");
            steps (b, snare, "....X.......X...");
            steps (b, closedHat, "x.x.x.x.x.x.x.x.");
        });

        make ("SOOT", "ASH", [] (Builder& b)
        {
            sequence (b, rate16, 0.25f, 16, playAB, 0.4f, 92.0f);
            knobs (b, kick, 44.0f, 850.0f, 0.15f, 0.5f, 0.4f, 0.35f, 0.92f);
            knobs (b, clap, 900.0f, 400.0f, 0.3f, 0.55f, 0.5f, 0.3f);
            knobs (b, openHat, 0.75f, 600.0f, 0.3f, 0.45f, 0.25f, 0.15f, 0.4f);
            bellows (b, 0.4f, 0.4f, -0.7f);
            steps (b, kick, "X.......X.......", "X.......X.....x.");
            steps (b, clap, "....x.......x...");
            steps (b, openHat, "..x...x...x...x.");
        });

        make ("CINDER STEPS", "ASH", [] (Builder& b)
        {
            sequence (b, rate16, 0.35f, 16, playAB, 0.45f, 84.0f);
            knobs (b, kick, 48.0f, 650.0f, 0.25f, 0.5f, 0.35f, 0.25f, 0.9f);
            knobs (b, rim, 600.0f, 60.0f, 0.3f, 0.35f, 0.7f, 0.15f, 0.5f);
            knobs (b, tom, 95.0f, 650.0f, 0.25f, 0.4f, 0.45f, 0.2f, 0.6f);
            bellows (b, 0.25f, 0.25f, -0.5f);
            steps (b, kick, "X.....x...x.....", "X.....x...x...x.");
            steps (b, rim, "....x.......x...");
            steps (b, tom, "...x.......x....", "...x.......x..x.");
        });

        make ("DUST ROOM", "ASH", [] (Builder& b)
        {
            sequence (b, rate16, 0.45f, 16, playAB, 0.5f, 90.0f);
            knobs (b, kick, 50.0f, 600.0f, 0.25f, 0.45f, 0.3f, 0.4f, 0.9f);
            knobs (b, snare, 175.0f, 380.0f, 0.3f, 0.6f, 0.55f, 0.35f);
            knobs (b, closedHat, 0.85f, 50.0f, 0.3f, 0.35f, 0.2f, 0.15f, 0.45f);
            bellows (b, 0.5f, 0.45f, -0.55f);
            steps (b, kick, "X..x......x.....", "X..x......x..x..");
            steps (b, snare, "....X.......X...", "....X.......X..x");
            steps (b, closedHat, "x.xxx.xxx.xxx.xx");
        });

        make ("UNDER THE FLOOR", "ASH", [] (Builder& b)
        {
            sequence (b, rate16, 0.0f, 16, playAB, 0.4f, 80.0f);
            // A kick's tone sets its filter at 150 x 2^(6 x tone) Hz, before the box's brightness.
            // At 0.1 that is about 227 Hz, which leaves little but the fundamental; small changes
            // of tone are heard at once because the scale is exponential.
            knobs (b, kick, 36.0f, 1400.0f, 0.1f, 0.55f, 0.45f, 0.2f, 0.95f);
            knobs (b, tom, 65.0f, 900.0f, 0.15f, 0.45f, 0.5f, 0.15f, 0.55f);
            knobs (b, metal, 0.6f, 1200.0f, 0.2f, 0.5f, 0.6f, 0.05f, 0.3f);
            bellows (b, 0.2f, 0.2f, -0.8f);
            steps (b, kick, "X...............", "X.........x.....");
            steps (b, tom, "........x.......");
            steps (b, metal, "....x...........");
        });

        //======================================================================
        // STEAM: the groove presets: heavy swing, odd lengths, triplets.
        make ("STEAM", "STEAM", [] (Builder& b)
        {
            sequence (b, rate16, 0.55f, 16, playAB, 0.55f, keepTempo);
            knobs (b, kick, 52.0f, 480.0f, 0.4f, 0.6f, 0.25f, 0.3f, 0.88f);
            knobs (b, snare, 200.0f, 230.0f, 0.65f, 0.8f, 0.6f, 0.15f);
            knobs (b, closedHat, 1.0f, 55.0f, 0.6f, 0.25f, 0.15f, 0.05f);
            bellows (b, 0.25f, 0.35f, 0.0f);
            steps (b, kick, "X.....x...x..x..", "X.....x...x....x");
            steps (b, snare, "....X..x....X...", "....X.......X.x.");
            steps (b, closedHat, "x.xxx.x.x.xxx.x.");
        });

        make ("LEANING", "STEAM", [] (Builder& b)
        {
            sequence (b, rate16, 0.65f, 16, playAB, 0.5f, 98.0f);
            knobs (b, kick, 47.0f, 700.0f, 0.25f, 0.45f, 0.45f, 0.2f, 0.88f);
            knobs (b, clap, 1100.0f, 350.0f, 0.45f, 0.6f, 0.4f, 0.1f);
            knobs (b, rim, 780.0f, 50.0f, 0.5f, 0.5f, 0.35f, 0.1f, 0.5f);
            knobs (b, closedHat, 0.9f, 60.0f, 0.4f, 0.5f, 0.25f, 0.0f);
            bellows (b, 0.2f, 0.3f, -0.1f);
            steps (b, kick, "X..x...x..x.....", "X..x...x..x...x.");
            steps (b, clap, "....X.......X...");
            steps (b, rim, ".x.....x.x......", ".x.....x.x...x..");
            steps (b, closedHat, "x.x.x.x.x.x.x.x.");
        });

        make ("TWELVE", "STEAM", [] (Builder& b)
        {
            // The strings below have twelve characters to match the length of 12. The steps after
            // them are silent because the Builder cleared them, but they lie outside the length
            // and only matter if it is raised later.
            sequence (b, rate16T, 0.0f, 12, playAB, 0.5f, keepTempo);
            knobs (b, kick, 50.0f, 500.0f, 0.35f, 0.5f, 0.25f, 0.3f, 0.85f);
            knobs (b, snare, 200.0f, 200.0f, 0.55f, 0.6f, 0.35f, 0.2f);
            knobs (b, tom, 100.0f, 300.0f, 0.3f, 0.3f, 0.3f, 0.1f, 0.5f);
            knobs (b, closedHat, 1.0f, 35.0f, 0.5f, 0.7f, 0.3f, 0.0f);
            bellows (b, 0.2f, 0.3f, 0.0f);
            steps (b, kick, "X.....X.x...", "X.....X.x..x");
            steps (b, snare, "...X.....X..");
            steps (b, tom, "..........x.", ".......x..x.");
            steps (b, closedHat, "x.xx.xx.xx.x");
        });

        make ("LIMP", "STEAM", [] (Builder& b)
        {
            // Fourteen steps, so every string below has fourteen characters as well. Keep the
            // three in step when changing the length.
            sequence (b, rate16, 0.3f, 14, playAB, 0.5f, keepTempo);
            knobs (b, kick, 48.0f, 560.0f, 0.25f, 0.4f, 0.4f, 0.2f, 0.87f);
            knobs (b, snare, 170.0f, 300.0f, 0.4f, 0.7f, 0.6f, 0.15f);
            knobs (b, closedHat, 0.9f, 65.0f, 0.4f, 0.45f, 0.2f, 0.05f);
            bellows (b, 0.3f, 0.3f, 0.0f);
            steps (b, kick, "X....x..x.....", "X....x..x...x.");
            steps (b, snare, "...X......X...");
            steps (b, closedHat, "x.xx.xx.xx.xx.");
        });

        make ("PISTON", "STEAM", [] (Builder& b)
        {
            sequence (b, rate16, 0.4f, 16, playAAAB, 0.55f, keepTempo);
            knobs (b, kick, 54.0f, 420.0f, 0.45f, 0.55f, 0.25f, 0.35f, 0.9f);
            knobs (b, clap, 1250.0f, 260.0f, 0.55f, 0.35f, 0.25f, 0.15f);
            knobs (b, closedHat, 1.05f, 35.0f, 0.55f, 0.5f, 0.3f, 0.05f);
            knobs (b, openHat, 1.05f, 280.0f, 0.55f, 0.5f, 0.3f, 0.05f, 0.4f);
            bellows (b, 0.35f, 0.4f, 0.05f);
            steps (b, kick, "X..x..x..x..X...", "X..x..x..x..X.x.");
            steps (b, clap, "....X.......X...");
            // The rests on steps 3, 9 and 15 are where the open hat plays. The closed hat comes
            // back one step later each time and chokes it, which gives short open hits despite the
            // 280 ms decay. Moving one of the two strings breaks this interplay.
            steps (b, closedHat, "xx.xx.xx.xx.xx.x");
            steps (b, openHat, "..x.....x.....x.");
        });

        //======================================================================
        // EMBER: sparse and late: long warm kicks, soft tops, a darker bus.
        make ("EMBER", "EMBER", [] (Builder& b)
        {
            sequence (b, rate16, 0.1f, 16, playAB, 0.45f, 104.0f);
            knobs (b, kick, 47.0f, 800.0f, 0.25f, 0.4f, 0.4f, 0.25f, 0.9f);
            knobs (b, rim, 650.0f, 70.0f, 0.35f, 0.3f, 0.6f, 0.1f, 0.45f);
            knobs (b, closedHat, 0.85f, 60.0f, 0.4f, 0.5f, 0.3f, 0.05f, 0.4f);
            bellows (b, 0.15f, 0.2f, -0.2f);
            steps (b, kick, "X.........x.....", "X...............");
            steps (b, rim, ".......x........", ".......x.....x..");
            steps (b, closedHat, "..x.......x.....");
        });

        make ("ONE COAL", "EMBER", [] (Builder& b)
        {
            sequence (b, rate16, 0.0f, 16, playAB, 0.4f, 100.0f);
            knobs (b, kick, 42.0f, 1100.0f, 0.2f, 0.5f, 0.45f, 0.3f, 0.92f);
            knobs (b, metal, 0.85f, 1600.0f, 0.35f, 0.6f, 0.7f, 0.05f, 0.35f);
            bellows (b, 0.2f, 0.15f, -0.3f);
            steps (b, kick, "X...............");
            steps (b, metal, "..........x.....", "..........x...x.");
        });

        make ("NIGHT SHIFT", "EMBER", [] (Builder& b)
        {
            sequence (b, rate16, 0.15f, 16, playAB, 0.4f, 116.0f);
            knobs (b, kick, 48.0f, 700.0f, 0.3f, 0.45f, 0.35f, 0.2f, 0.9f);
            knobs (b, clap, 1000.0f, 450.0f, 0.35f, 0.5f, 0.6f, 0.1f, 0.55f);
            knobs (b, closedHat, 0.9f, 55.0f, 0.4f, 0.55f, 0.3f, 0.0f, 0.4f);
            bellows (b, 0.2f, 0.2f, -0.35f);
            steps (b, kick, "X.......x.......", "X.......x.....x.");
            steps (b, clap, "............X...");
            steps (b, closedHat, "....x.......x...", "....x...x...x...");
        });

        make ("COOLING", "EMBER", [] (Builder& b)
        {
            sequence (b, rate16, 0.0f, 16, playAB, 0.4f, 92.0f);
            knobs (b, kick, 45.0f, 950.0f, 0.2f, 0.45f, 0.45f, 0.15f, 0.9f);
            knobs (b, tom, 85.0f, 900.0f, 0.2f, 0.35f, 0.55f, 0.1f, 0.55f);
            // The decay of 1100 ms can ring out, as this preset writes no closed hat to choke it.
            knobs (b, openHat, 0.8f, 1100.0f, 0.35f, 0.45f, 0.35f, 0.0f, 0.35f);
            bellows (b, 0.15f, 0.15f, -0.45f);
            steps (b, kick, "X.........x.....");
            steps (b, tom, "....x...........", "....x.....x.....");
            steps (b, openHat, "........x.......");
        });

        make ("THE LAST HIT", "EMBER", [] (Builder& b)
        {
            sequence (b, rate16, 0.0f, 16, playAAAB, 0.5f, keepTempo);
            knobs (b, kick, 44.0f, 1200.0f, 0.3f, 0.6f, 0.4f, 0.35f, 0.95f);
            // The noise of this snare lasts (1.5 x 0.7 + 0.25) x 700 ms = 910 ms, longer than the
            // decay itself. It is the one snare here with a level of its own.
            knobs (b, snare, 170.0f, 700.0f, 0.4f, 0.65f, 0.7f, 0.3f, 0.75f);
            bellows (b, 0.3f, 0.25f, -0.2f);
            steps (b, kick, "X.......X.......", "X...............");
            // Pattern A has to be given before B can differ from it, so its rests are spelled out.
            // The snare is heard only on step 9 of B, the half of the bar where the kick of B is
            // silent.
            steps (b, snare, "................", "........X.......");
        });

        //======================================================================
        // SPARK: bright and quick: short clicky drums, thin hats, an open top.
        make ("SPARK", "SPARK", [] (Builder& b)
        {
            sequence (b, rate32, 0.0f, 16, playAB, 0.5f, keepTempo);
            // A tone of 0.65 puts the kick's filter near 2240 Hz, ten times as high as in the
            // darkest kick above, so the click comes through and a decay of 250 ms is enough.
            knobs (b, kick, 60.0f, 250.0f, 0.65f, 0.4f, 0.15f, 0.1f, 0.86f);
            knobs (b, rim, 1800.0f, 18.0f, 0.75f, 0.75f, 0.1f, 0.1f, 0.45f);
            knobs (b, closedHat, 1.4f, 15.0f, 0.75f, 0.8f, 0.5f, 0.0f, 0.45f);
            bellows (b, 0.1f, 0.2f, 0.3f);
            steps (b, kick, "X.......X.......");
            steps (b, rim, "..x.x..x..x..x.x", "..x.x..x..x.xxxx");
            steps (b, closedHat, "xxxxxxxxxxxxxxxx");
        });

        make ("CLOCKWORK", "SPARK", [] (Builder& b)
        {
            sequence (b, rate16, 0.0f, 16, playAB, 0.4f, keepTempo);
            knobs (b, kick, 55.0f, 300.0f, 0.5f, 0.4f, 0.2f, 0.05f, 0.86f);
            knobs (b, rim, 1300.0f, 15.0f, 0.65f, 0.6f, 0.75f, 0.0f, 0.45f);
            knobs (b, closedHat, 1.2f, 22.0f, 0.65f, 0.75f, 0.4f, 0.0f, 0.4f);
            knobs (b, metal, 1.5f, 120.0f, 0.7f, 0.1f, 0.5f, 0.0f, 0.35f);
            bellows (b, 0.05f, 0.2f, 0.2f);
            steps (b, kick, "X...X...X...X...");
            steps (b, rim, ".x.x.x.x.x.x.x.x");
            steps (b, closedHat, "x.x.x.x.x.x.x.x.");
            steps (b, metal, "......x.......x.", "......x.....x.x.");
        });

        make ("NEEDLES", "SPARK", [] (Builder& b)
        {
            sequence (b, rate16, 0.1f, 16, playAB, 0.6f, 128.0f);
            knobs (b, kick, 57.0f, 350.0f, 0.55f, 0.45f, 0.2f, 0.15f, 0.87f);
            knobs (b, clap, 1800.0f, 200.0f, 0.7f, 0.3f, 0.2f, 0.05f);
            // Tune moves a hat's partials in proportion but its first filter only by the square
            // root: at 1.5 the lowest partial rises from 205.3 to about 308 Hz, the filter from
            // 8000 to about 9800 Hz.
            knobs (b, closedHat, 1.5f, 20.0f, 0.85f, 0.85f, 0.55f, 0.0f);
            bellows (b, 0.15f, 0.3f, 0.35f);
            steps (b, kick, "X.....X.....X...", "X.....X.....X.x.");
            steps (b, clap, "....X.......X...");
            steps (b, closedHat, "x.xxx.xxx.xxx.xx", "x.xxx.xxx.xxXXXX");
        });

        make ("SWITCHBOARD", "SPARK", [] (Builder& b)
        {
            sequence (b, rate16, 0.0f, 16, playAB, 0.5f, keepTempo);
            knobs (b, kick, 58.0f, 280.0f, 0.55f, 0.35f, 0.2f, 0.1f, 0.86f);
            knobs (b, rim, 2000.0f, 25.0f, 0.7f, 0.45f, 0.3f, 0.05f, 0.45f);
            knobs (b, tom, 220.0f, 180.0f, 0.6f, 0.6f, 0.15f, 0.05f, 0.5f);
            knobs (b, closedHat, 1.3f, 20.0f, 0.7f, 0.8f, 0.45f, 0.0f);
            bellows (b, 0.2f, 0.25f, 0.3f);
            steps (b, kick, "X.......X.......");
            steps (b, rim, "x..x..x..x..x..x", "x..x..x..x..xxxx");
            steps (b, tom, "..x.....x.x.....", "..x.....x.x...x.");
            steps (b, closedHat, ".x.x.x.x.x.x.x.x");
        });

        make ("GLASS BEAD", "SPARK", [] (Builder& b)
        {
            sequence (b, rate16, 0.2f, 16, playAB, 0.45f, keepTempo);
            knobs (b, kick, 66.0f, 120.0f, 0.65f, 0.25f, 0.05f, 0.1f, 0.7f);
            // ShapeB at its top of 1 triples the rim's main envelope, so the 30 ms decay rings for
            // 90 ms.
            knobs (b, rim, 2400.0f, 30.0f, 0.8f, 0.2f, 1.0f, 0.0f, 0.5f);
            knobs (b, metal, 2.0f, 200.0f, 0.8f, 0.0f, 0.9f, 0.0f, 0.35f);
            bellows (b, 0.05f, 0.3f, 0.25f);
            // Written directly because none of the helpers covers the output value. This is the
            // only named preset that changes it; the others keep the default.
            b.preset.values[outputIndex] = 1.0f;
            steps (b, kick, "X.......X.......");
            steps (b, rim, ".x...x.x...x.x..");
            steps (b, metal, "...x.....x...x..", "...x.....x..xx..");
        });

        //======================================================================
        // Every box as it came: all eight voices on the box, its own beat.
        // Four strings per box: kick, snare, closed hat, open hat.
        static const char* const beats[4 * numBoxes] = {
            "X...x...X...x...", "....X.......X...", "x.x.x.x.x.x.x.x.", "..............X.",
            "X..x..x.X...x...", "....X.......X..x", "xxXxxxXxxxXxxxXx", "......X.......X.",
            "X.....x...X.....", "....X..x....X...", "x.xxx.xxx.xxx.xx", "..X...X...X...X.",
            "X...X...X...X...", "....X.......X...", "..x...x...x...x.", "..X...X...X...X.",
            "X...x..xX...x...", "....X.......X.x.", "x.x.x.x.x.x.x.x.", "..............X.",
            "X...X...X...X...", "................", "..x...x...x...x.", "................",
            "X..XX...X..XX.X.", "....X.......X...", "..x...x...x...x.", "..............X.",
            "X.....X...X.....", "...x..X....x..X.", "x..x..x..x..x.x.", "........X.......",
            "X...x...X...x.x.", "....X.......X...", "xxXxxxXxxxXxxxXx", "..X...X...X...X.",
            "X...x...X...x...", "....X.......X...", "x.x.x.x.x.x.x.x.", "..............X.",
        };

        // Box i takes the strings 4 x i to 4 x i + 3, so the rows of the table must stay in the
        // order of boxNames. With more boxes than rows the remaining pointers would be null, which
        // write() turns into silent parts.
        for (int box = 0; box < numBoxes; ++box)
        {
            Builder b (boxNames[(size_t) box], "BOX", true);

            // Applied to all the voices, including those without steps below, so that a voice
            // added by hand later sounds like the rest of the kit. The sequencer and bus values
            // are written after this and have the last word.
            for (int v = 0; v < numVoices; ++v)
                applyBoxVoicing (b.preset.values, box, v);

            // One string per voice, so A and B are alike. Box 5 for instance reads strings 20 to
            // 23: kick on every fourth step, no snare, offbeat closed hats and no open hat.
            steps (b, kick, beats[4 * box]);
            steps (b, snare, beats[4 * box + 1]);
            steps (b, closedHat, beats[4 * box + 2]);
            steps (b, openHat, beats[4 * box + 3]);

            // A fifth part for some boxes, and two more for box 7; the others play just the four
            // voices of the table. The tom of box 7 is the only part in this loop whose pattern B
            // differs from A.
            if (box == 1 || box == 2)
                steps (b, clap, "....x.......x...");
            else if (box == 3)
                steps (b, metal, "X...............");
            else if (box == 7)
            {
                steps (b, tom, "..x.....x..x....", "..x.....x..x.xx.");
                steps (b, rim, ".x...x.....x....");
            }

            // Boxes 4 and 7 swing at 0.3; the others get a slight 0.05 rather than none.
            const bool swung = box == 4 || box == 7;
            sequence (b, rate16, swung ? 0.3f : 0.05f, 16, playAB, 0.55f, keepTempo);
            bellows (b, 0.25f, 0.3f, 0.0f);
            push (b);
        }
    }
}

// The list belongs to this function and lives until the program ends, so callers may keep the
// reference or pointers to its presets. It is const and never grows after it is built, so indexes
// stay valid too.
const std::vector<Preset>& getFactoryPresets()
{
    // A local static is initialised on the first call, and the language makes other threads wait
    // until that is done. That first call builds and allocates every preset, so it is far slower
    // than the later ones; make it somewhere that can afford the time.
    static const std::vector<Preset> list = []
    {
        std::vector<Preset> presets;
        build (presets);
        return presets;
    }();

    return list;
}

} // namespace tesk::kaldro
