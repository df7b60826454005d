// Letters the instrument's face lacks come from the system's fonts, drawn to its size.

#include "ui/LookAndFeel.h"

#include <gtest/gtest.h>

namespace
{

// Each glyph's drawn height and where it stands, for a line of text in the instrument's face.
std::vector<juce::Rectangle<float>> glyphBoxes (const juce::String& text, float height)
{
    juce::GlyphArrangement line;
    line.addLineOfText (tesk::kaldro::LookAndFeel::font (height), text, 0.0f, 0.0f);
    std::vector<juce::Rectangle<float>> boxes;
    for (int i = 0; i < line.getNumGlyphs(); ++i)
    {
        juce::Path outline;
        line.getGlyph (i).createPath (outline);
        boxes.push_back (outline.getBounds());
    }
    return boxes;
}

TEST (FontFallback, LettersFromOtherFontsStandAsTallAsTheCapitals)
{
    tesk::kaldro::LookAndFeel look;
    juce::LookAndFeel::setDefaultLookAndFeel (&look);
    juce::Typeface::clearTypefaceCache();
    const juce::ScopeGuard restore { [] { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); juce::Typeface::clearTypefaceCache(); } };

    struct Case
    {
        const char* text;   // a capital of the instrument's face, then a letter from another font
        float most;         // how much taller than the capital it may stand
    };
    // A symbol and an ideograph are drawn on an em a little taller than a capital (they stood 1.7
    // times as tall before); the accent of Ñ rises above it.
    const Case cases[] = { { "H\u263a", 1.3f }, { "H\u9f13", 1.3f }, { "H\u00d1", 1.35f } };

    for (const auto& c : cases)
    {
        const auto boxes = glyphBoxes (juce::String (juce::CharPointer_UTF8 (c.text)), 40.0f);
        ASSERT_EQ (boxes.size(), 2u) << c.text;
        const auto capital = boxes[0], other = boxes[1];
        ASSERT_GT (other.getHeight(), 0.0f) << c.text << ": drawn";
        EXPECT_LE (other.getHeight(), c.most * capital.getHeight()) << c.text;
        EXPECT_GE (other.getHeight(), 0.6f * capital.getHeight()) << c.text;
        EXPECT_NEAR (other.getBottom(), capital.getBottom(), 0.2f * capital.getHeight()) << c.text << ": on the baseline";
        EXPECT_GT (other.getX(), capital.getRight() - 1.0f) << c.text << ": after the capital";
    }
}

} // namespace
