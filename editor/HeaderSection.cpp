/*
 * Places, refreshes and paints the header row: the two-word name, the preset keys and a strip of
 * icon keys. The left part is set out from the measured width of the name, the strip at fixed
 * places. Painting is split in two, with paintStatic drawing what stays put and paint only the
 * word that glows. refresh compares the incoming state with what is shown, so that calling it on
 * every tick stays cheap. layout has to run before paintStatic, which takes its frame from the
 * bounds of the keys.
 */
#include "editor/HeaderSection.h"

#include "editor/LearnTargets.h"
#include "ui/ClipTo.h"

#include <cmath>

namespace tesk::kaldro
{
namespace
{
    // Platform words: the command key is ctrl here.
    const juce::String undoTip = "UNDO (ctrl-Z)";
    const juce::String redoTip = "REDO (ctrl-shift-Z)";

    const juce::String randomTip = "RANDOM: pick what changes (each drum, the GROOVE, THE BELLOWS, the PATTERN) and how much, then ROLL. ORIGINAL takes you back";
    const juce::String historyTip = "HISTORY: every change, newest at the top; click one to go back to it";
    const juce::String resetTip = "RESET: choose what goes back to the start, part by part. Everything else stays; UNDO takes it back";
    const juce::String boxesTip = "THE BOXES: the ten boxes of the line side by side (1996 .. 2025). Pick one to play it and you are back here; each drum's MODEL mixes them";
    const juce::String padTip = "WXYZ: the TESK PAD. X, Y, Z and W each move a control of KALDRO (or four corners blend), with TEMPLATES, HOLD, DRIVE and MIDI LEARN";

    // The name measured in its font: wT and wK are the widths of TESK and KALDRO, H the font's
    // height. Layout, painting and repainting all start from these, so the word, its click area
    // and its repaint area agree.
    struct Title
    {
        juce::Font font;
        // With wT 60 and H 24, word() starts at 24 + 60 + 10 = 94; the gap of 10.8 is cut to a
        // whole number.
        float wT, wK, H;

        // Where "KALDRO" is set, after "TESK" and a gap.
        juce::Rectangle<int> word() const { return { 24 + (int) wT + (int) (0.45f * H), 12, 260, 32 }; }
    };

    // Measured afresh at each use, because the heading font is chosen from the palette and may
    // differ after a change of skin.
    Title measureTitle (const Palette& p)
    {
        const auto f = LookAndFeel::heading (24.0f, p);
        return { f, f.getStringWidthFloat ("TESK"), f.getStringWidthFloat ("KALDRO"), f.getHeight() };
    }
}

HeaderSection::HeaderSection (const LookAndFeel& l)
    : look (l),
      midi ("MIDI", 5),
      outs ("OUTS", 9),
      random (randomTip, 0),
      undo (undoTip, 1),
      redo (redoTip, 2),
      history (historyTip, 3),
      reset (resetTip, 4),
      boxes (boxesTip, 8),
      pad (padTip, 7)
{
    // Only the height limits anything: 1 << 16 is 65536 units, far wider than the row.
    paintOnlyWithin ({ 0, 0, 1 << 16, 64 });     // the row above the panels
    addAndMakeVisible (name);
    name.setMouseCursor (juce::MouseCursor::PointingHandCursor);
    name.setTooltip ("THANK YOU: the people behind this");

    for (auto* key : { &previous, &next })
    {
        key->getProperties().set ("style", "icon");
        addAndMakeVisible (key);
    }
    previous.setTooltip ("The previous preset (one undo step)");
    next.setTooltip ("The next preset (one undo step)");

    preset.getProperties().set ("style", "preset");
    preset.setTooltip ("PRESETS: a kit and its beat. FORGE, STONE, IRON, ASH, STEAM, EMBER, SPARK. A preset is one undo step (UNDO brings back what you had); with LOCK on it leaves your beat as it is");
    addAndMakeVisible (preset);
    save.setTooltip ("SAVE this kit and its beat as one of MY PRESETS (Music / Pavikor / TESK KALDRO / Presets)");
    addAndMakeVisible (save);
    kit.setTooltip ("KITS: the sound only (every drum, its box, THE MASTER). Any preset's kit, or MY KITS; your beat stays. One undo step");
    seq.setTooltip ("SEQUENCES: the beat only (every pattern's steps, RATE, SWING, LENGTH, ACCENT, PLAY, THE SONG). BASICS (beat templates), any preset's beat, or MY SEQUENCES; the kit stays. One undo step");
    addAndMakeVisible (kit);
    addAndMakeVisible (seq);

    midi.setTooltip ("MIDI: what your controller is linked to. Right-click any knob or switch > MIDI LEARN; PROGRAM CHANGE picks a preset; the General MIDI drum notes play the drums (36 KICK, 37 RIM, 38 SNARE, 39 CLAP, 41 .. 50 TOM, 42 CLOSED HAT, 46 OPEN HAT, 49 / 56 METAL)");
    outs.setTooltip ("OUTS: each drum on MAIN or on its own out (OUT 2 .. OUT 9, the host's 3-4 .. 17-18); on its own out it leaves the main mix, after its LEVEL and PAN. Open the outs in the host (Logic: the MULTI OUTPUT version). Saved with the project, never with a preset");
    addAndMakeVisible (midi);
    addAndMakeVisible (outs);

    random.getProperties().set ("midiTarget", learn::randomAction);
    next.getProperties().set ("midiTarget", learn::nextPresetAction);
    previous.getProperties().set ("midiTarget", learn::previousPresetAction);

    // The casts give the braced list a single element type, which keys of different classes would
    // not.
    for (juce::Component* key : { (juce::Component*) &random, (juce::Component*) &undo, (juce::Component*) &redo,
                                  (juce::Component*) &history, (juce::Component*) &reset, (juce::Component*) &pad,
                                  (juce::Component*) &boxes })
        addAndMakeVisible (key);
    skin.setTooltip ("SKIN (BLANCO / NOCHE / TESK) and SIZE (70 to 175 %). You can also drag the bottom-right corner.");
    addAndMakeVisible (skin);
}

void HeaderSection::layout()
{
    const auto title = measureTitle (look.palette());
    const int f = (int) (0.45f * title.H + title.wT + title.wK);

    // The text runs from 24 to 24 + f, so the click area reaches 4 units past it on both sides.
    name.setBounds (20, 12, f + 8, 32);
    // From here to seq each key hangs on the one before it, so a wider name pushes them all right.
    // seq ends at f + 454, which leaves room before the strip at 716 only while f is at most 262.
    previous.setBounds (f + 38, 16, 24, 26);
    preset.setBounds (previous.getRight() + 26, 14, 200, 30);
    next.setBounds (preset.getRight() + 2, 16, 24, 26);
    save.setBounds (next.getRight() + 8, 17, 46, 24);
    kit.setBounds (save.getRight() + 6, 17, 38, 24);
    seq.setBounds (kit.getRight() + 4, 17, 38, 24);
    // The order of this list is the order on screen. Nine keys of 26 units end at 950, just before
    // skin at 951, so a tenth would land on top of it.
    int x = 716;
    for (juce::Component* key : { (juce::Component*) &boxes, (juce::Component*) &random, (juce::Component*) &undo,
                                  (juce::Component*) &redo, (juce::Component*) &history, (juce::Component*) &reset,
                                  (juce::Component*) &pad, (juce::Component*) &outs, (juce::Component*) &midi })
    {
        key->setBounds (x, 16, 26, 26);
        x += 26;
    }
    skin.setBounds (951, 16, 26, 26);
}

// A lamp is wrong when it is lit with an empty name or dark with a filled one, which is why the
// test compares the toggle state with isEmpty(). The "shown" property keeps the name last put in
// the tip, so a change from one kit to another is noticed although the lamp stays lit.
void HeaderSection::refresh (const State& state)
{
    // KIT and SEQ lamps, and the preset key's tip naming what is loaded on top of the preset.
    if (kit.getToggleState() == state.kit.isEmpty() || seq.getToggleState() == state.sequence.isEmpty()
        || kit.getProperties()["shown"].toString() != state.kit || seq.getProperties()["shown"].toString() != state.sequence)
    {
        kit.setToggleState (state.kit.isNotEmpty(), juce::dontSendNotification);
        seq.setToggleState (state.sequence.isNotEmpty(), juce::dontSendNotification);
        kit.getProperties().set ("shown", state.kit);
        seq.getProperties().set ("shown", state.sequence);
        // The plain tip is put aside once, before anything is added to it. Without that, each
        // change would append to the tip already extended by the last one.
        if (! preset.getProperties().contains ("baseTip"))
            preset.getProperties().set ("baseTip", preset.getTooltip());
        auto tip = preset.getProperties()["baseTip"].toString();
        if (state.kit.isNotEmpty() || state.sequence.isNotEmpty())
            tip << "\nNOW: a new combination until you save it";
        if (state.kit.isNotEmpty())
            tip << "  + KIT " << state.kit;
        if (state.sequence.isNotEmpty())
            tip << "  + SEQ " << state.sequence;
        // With kit IRON and no sequence the tip's last line ends in "+ KIT IRON"; with both names
        // empty the plain tip comes back.
        preset.setTooltip (tip);
    }
    preset.setButtonText (state.preset);

    midi.setToggleState (state.learning, juce::dontSendNotification);
    outs.setToggleState (state.ownOutputs, juce::dontSendNotification);

    // The name glows with the peak; a still glow leaves it alone, so a quiet editor paints nothing.
    // A light skin's name does not glow; only the word itself changes.
    const float lit = juce::jlimit (0.0f, 0.6f, 0.8f * (std::isfinite (state.peak) ? state.peak : 0.0f));
    // A peak of 0.5 gives 0.4, and from 0.75 up the cap of 0.6 holds, so a steadily loud signal
    // repaints nothing either. A peak that is not finite counts as 0: a NaN would differ from glow
    // on every tick.
    if (lit != glow && ! look.palette().light)
    {
        const auto title = measureTitle (look.palette());
        // word() is 260 wide to leave room for drawing; the repaint is cut to the width of the
        // letters, plus 2 units around for their soft edges.
        repaint (title.word().withWidth ((int) std::ceil (title.wK)).expanded (2));
    }
    // repaint() only queues the area, so paint will find the new value. It is kept on a light skin
    // too, ready for a change to a dark one.
    glow = lit;
}

// paintStatic builds its frame from the bounds of these three keys, so their places go into the
// key. Any other component whose bounds it comes to use belongs in this list as well.
void HeaderSection::writeStaticKey (juce::OutputStream& key) const
{
    for (const auto* c : std::initializer_list<const juce::Component*> { &preset, &previous, &next })
        writePlace (key, *c);
}

void HeaderSection::paintStatic (juce::Graphics& g)
{
    const auto& p = look.palette();
    const auto title = measureTitle (p);
    g.setFont (title.font);
    // Moves a colour channel a sixth of the way to white: 0 becomes 42 and 255 stays 255.
    const auto lift = [] (juce::uint8 x) { return (juce::uint8) (255.0f - (255.0f - (float) x) * 0.8333333f); };
    g.setColour (juce::Colour (lift (p.c7.getRed()), lift (p.c7.getGreen()), lift (p.c7.getBlue()), p.c7.getAlpha()));
    // Same left edge, top and height as Title::word() counts on, which keeps the two words on one
    // line.
    g.drawText ("TESK", juce::Rectangle<int> { 24, 12, 120, 32 }, juce::Justification::centredLeft, true);

    // The preset row's frame, from the < key to the > key: both arrows sit on its dark field,
    // each 2 units in from its end.
    const auto pk = preset.getBounds();
    const float left = (float) previous.getX() - 2.0f, right = (float) next.getRight();
    // Sizes are held at zero or more, so keys in unexpected places give an empty frame rather than
    // a negative one.
    const juce::Rectangle<float> frame { left, (float) pk.getY(), juce::jmax (right - left, 0.0f), (float) juce::jmax (pk.getHeight(), 0) };
    g.setColour (p.c3);
    g.fillRoundedRectangle (frame, 3.0f);
    g.setColour (p.c2);
    g.drawRoundedRectangle (frame, 3.0f, 1.0f);
}

void HeaderSection::paint (juce::Graphics& g)
{
    // The name, glowing with the output.
    const auto& p = look.palette();
    const auto title = measureTitle (p);
    const auto word = title.word();
    // A named object, so that it lasts until the word has been drawn.
    const ClipTo clip (g, word);
    if (! clip)
        return;
    g.setFont (title.font);
    // refresh caps glow at 0.6, so the colour goes at most six tenths of the way to c10. The light
    // skin's colour does not depend on glow, which is why refresh asks for no repaint there.
    g.setColour (p.light ? p.c9 : p.c8.interpolatedWith (p.c10, glow));
    g.drawText ("KALDRO", word, juce::Justification::centredLeft, true);
}

} // namespace tesk::kaldro
