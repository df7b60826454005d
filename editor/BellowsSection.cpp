/*
 * Sets out the whole kit's knobs, the output meter and the line beside TEMPO. The constructor
 * makes the knobs through the kit, and layout gives them their places. What stays put is drawn by
 * paintStatic, and writeStaticKey must follow whatever that reads. The level takes its own path:
 * refresh stores the peak and asks for the meter's repaint, and paint draws from the stored value.
 */
#include "editor/BellowsSection.h"

#include "engine/Values.h"
#include "ui/ClipTo.h"

#include <cmath>

namespace tesk::kaldro
{

BellowsSection::BellowsSection (EditorModel& model, juce::Component& page, const LookAndFeel& l, bool app)
    : look (l), standalone (app), kit (model, *this, page)
{
    paintOnlyWithin (zone.expanded (2));
    kit.knob (heatKnob, heatIndex, "HEAT", "HEAT: the whole kit through a hot circuit: thicker, then louder, then burning", "light");
    kit.knob (pressKnob, pressIndex, "PRESS", "PRESS: the kit squeezed together (a compressor that breathes with the beat).", "light");
    kit.knob (toneKnob, tiltIndex, "TONE", "TONE: the kit darker (left) or brighter (right)", "text");
    toneKnob.getProperties().set ("bipolar", true);
    kit.knob (outKnob, outputIndex, "OUT", "OUT: the level of everything that leaves KALDRO", "text");
    kit.knob (tempoKnob, tempoIndex, "TEMPO", "TEMPO: the app's own clock (in a DAW, KALDRO follows the song)", "text");
    // In a DAW the knob still shows but takes no input.
    tempoKnob.setEnabled (standalone);
}

void BellowsSection::layout()
{
    heatKnob.setBounds (174, 780, 40, 40);
    pressKnob.setBounds (264, 780, 40, 40);
    toneKnob.setBounds (354, 780, 40, 40);
    outKnob.setBounds (444, 780, 40, 40);
    tempoKnob.setBounds (zone.getRight() - 274, 780, 40, 40);
}

// A peak that is NaN or infinite counts as 0. NaN is unequal even to itself, so if it were stored,
// every later call would see a change and repaint.
void BellowsSection::refresh (const View& view)
{
    // A still peak leaves the meter alone, so a quiet editor paints nothing.
    const float next = std::isfinite (view.peak) ? view.peak : 0.0f;
    if (next == peak)
        return;
    peak = next;
    // The same margin of 1 as the clip in paint: the track at 38, 806, sized 110 by 3, repaints as
    // 37, 805, sized 112 by 5.
    repaint (meterArea().expanded (1.0f).getSmallestIntegerContainer());
}

juce::Rectangle<float> BellowsSection::meterArea() const
{
    return { (float) zone.getX() + 14.0f, (float) zone.getY() + 34.0f, 110.0f, 3.0f };
}

// paintStatic also reads `standalone`, but that is const, so the key can do without it.
void BellowsSection::writeStaticKey (juce::OutputStream& key) const
{
    kit.writeCaptionsKey (key);
    writePlace (key, tempoKnob);
}

void BellowsSection::paintStatic (juce::Graphics& g)
{
    const auto& p = look.palette();
    LookAndFeel::drawPanel (g, zone.toFloat(), "04  THE BELLOWS", true, p);

    const auto caption = captionColour (p);
    kit.paintCaptions (g, caption);

    // Only the font is set here: the colour is still the one paintCaptions left in g.
    g.setFont (LookAndFeel::data (9.0f));
    const auto t = tempoKnob.getBounds();
    g.drawText (standalone ? "THE APP'S OWN CLOCK" : "TEMPO: THE SONG'S", t.getRight() + 10, t.getY() + 14, 140, 12,
                juce::Justification::centredLeft);

    const auto meter = meterArea();
    g.setColour (caption);
    g.drawText ("OUT", meter.withY (meter.getY() + 6.0f).withHeight (10.0f), juce::Justification::centredLeft);
}

void BellowsSection::paint (juce::Graphics& g)
{
    // The output meter: its track and its level.
    const auto meter = meterArea();
    const ClipTo clip (g, meter.expanded (1.0f));
    if (! clip)
        return;
    const auto& p = look.palette();
    g.setColour (p.c3);
    g.fillRect (meter);
    g.setColour (peak > 0.98f ? p.c11 : p.c10.withAlpha ((juce::uint8) 0xcc));
    // A peak of 0.5 fills 55 of the 110 units; 1.7 is held to 1 and fills the track without
    // running past it.
    g.fillRect (meter.withWidth (meter.getWidth() * juce::jlimit (0.0f, 1.0f, peak)));
}

} // namespace tesk::kaldro
