// Texts typed into a host or the generic editor: every parameter reads its own texts back, and
// the forms a user types (without the unit, in other case or spacing) mean what they say.

#include "processor/PluginProcessor.h"

#include "ProcessorKit.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

class TypedValuesTest : public ::testing::Test
{
protected:
    juce::RangedAudioParameter& param (const char* id) const
    {
        auto* p = processor->parameters().getParameter (id);
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }

    /** The value, in the parameter's own units, that a typed text sets. */
    float typed (const char* id, const char* text) const
    {
        auto& p = param (id);
        return p.convertFrom0to1 (p.getValueForText (text));
    }

    tesk::test::TempFolder temp { "kaldro-typed" };
    std::unique_ptr<TeskKaldroProcessor> processor = tesk::test::makeProcessor (temp.dir);
};

TEST_F (TypedValuesTest, EveryParameterReadsBackEveryTextItShows)
{
    // Both ends and, per parameter, a few positions of the travel drawn with a fixed seed.
    juce::Random random (1010);
    const auto& all = processor->getParameters();
    ASSERT_EQ (all.size(), TeskKaldroProcessor::numHostParams);

    for (auto* p : all)
    {
        auto& ranged = dynamic_cast<juce::RangedAudioParameter&> (*p);
        std::vector<float> positions { 0.0f, 1.0f, ranged.getDefaultValue() };

        for (int i = 0; i < 8; ++i)
            positions.push_back (random.nextFloat());

        for (const float position : positions)
        {
            const auto text = ranged.getText (position, 1024);
            const float back = ranged.getValueForText (text);

            EXPECT_EQ (ranged.getText (back, 1024), text)
                << ranged.getParameterID() << " at " << position << " reads \"" << text << "\" back as "
                << ranged.convertFrom0to1 (back);
        }
    }
}

TEST_F (TypedValuesTest, TypedFormsMeanWhatTheySay)
{
    struct Case { const char* id; const char* text; float value; };

    const Case cases[] = {
        // percent, with or without the sign; unitless rows show percent too
        { "swing", "50", 0.5f },
        { "swing", "50 %", 0.5f },
        { "swing", "50%", 0.5f },
        { "kickTone", "25", 0.25f },
        // milliseconds and seconds
        { "kickDecay", "2.27 s", 2270.0f },
        { "kickDecay", "2.27s", 2270.0f },
        { "kickDecay", "2270", 2270.0f },
        { "kickDecay", "650 MS", 650.0f },
        { "kickDecay", "1000 ms", 1000.0f },
        { "kickDecay", "2,5 s", 2500.0f },
        // hertz and kilohertz
        { "clapTune", "1.2 kHz", 1200.0f },
        { "clapTune", "1.2k", 1200.0f },
        { "clapTune", "800 Hz", 800.0f },
        { "clapTune", "800", 800.0f },
        // pan and the TONE tilt: side letters, CENTRE, or a signed number
        { "kickPan", "12 L", -0.12f },
        { "kickPan", "12L", -0.12f },
        { "kickPan", "L 12", -0.12f },
        { "kickPan", "40 r", 0.4f },
        { "kickPan", "-12", -0.12f },
        { "kickPan", "C", 0.0f },
        { "kickPan", "centre", 0.0f },
        { "tilt", "30 R", 0.3f },
        // decibels, signed or not
        { "output", "+3 dB", 3.0f },
        { "output", "-6.5dB", -6.5f },
        { "output", "3", 3.0f },
        { "output", "+0.0 dB", 0.0f },
        // tempo and pitch factor
        { "tempo", "120", 120.0f },
        { "tempo", "95.5 bpm", 95.5f },
        { "closedHatTune", "x 1.50", 1.5f },
        { "closedHatTune", "1.5", 1.5f },
        { "closedHatTune", "1.5x", 1.5f },
        // out of range: the nearest end
        { "tempo", "500 BPM", 240.0f },
        { "kickDecay", "9 s", 3000.0f },
        { "kickPan", "150 L", -1.0f },
        // no number at all: the default, never an end of the range
        { "tempo", "fast", 122.0f },
        { "kickDecay", "", 650.0f },
        { "swing", "nan", 0.0f },
        // choices by name in any case, the default for an unknown name
        { "rate", "1/16T", 1.0f },
        { "rate", "1/16t", 1.0f },
        { "play", "a a a b", 3.0f },
        { "play", " Song ", 6.0f },
        { "play", "E", 0.0f },
        { "kickModel", "2006 filter box", 3.0f },
        { "song3Pattern", "d", 3.0f },
        // switches as they show, and whole numbers
        { "seqOn", "OFF", 0.0f },
        { "seqOn", "off", 0.0f },
        { "kickMute", "On", 1.0f },
        { "length", "12", 12.0f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (typed (c.id, c.text), c.value, 1.0e-4f * (1.0f + std::abs (c.value)))
            << c.id << " typed as \"" << c.text << "\"";
}

TEST (ParseValue, ReadsEveryUnitsOwnTextsBack)
{
    struct Case { const char* unit; float value; };

    // Values at the edges of each format: the switch to seconds and kilohertz, the rounding of
    // the shown digits, both sides of CENTRE.
    const Case cases[] = {
        { "BPM", 95.25f }, { "BPM", 40.0f },
        { "ms", 999.4f }, { "ms", 1000.0f }, { "ms", 2273.0f }, { "ms", 5.0f },
        { "Hz", 25.0f }, { "Hz", 999.0f }, { "Hz", 3500.0f },
        { "x", 0.5f }, { "x", 1.37f },
        { "dB", -24.0f }, { "dB", -0.3f }, { "dB", 11.9f },
        { "pan", -1.0f }, { "pan", -0.35f }, { "pan", 0.0f }, { "pan", 0.2f },
        { "%", 0.0f }, { "%", 0.38f }, { "", 1.0f },
    };

    for (const auto& c : cases)
    {
        tesk::kaldro::ParamSpec row;
        row.unit = c.unit;
        row.def = 1234.0f;
        const auto text = TeskKaldroProcessor::formatValue (row, c.value, 100);
        const float back = TeskKaldroProcessor::parseValue (row, text);

        EXPECT_EQ (TeskKaldroProcessor::formatValue (row, back, 100), text) << "unit \"" << c.unit << "\"";
        EXPECT_NE (back, row.def) << "\"" << text << "\" was not read";
    }
}

} // namespace
