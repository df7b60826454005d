/*
 * Builds one drum's column in the panel the strips share; the voice number picks both the column
 * and the values its controls attach to. The kit makes the knobs, the fader and the two toggles,
 * while the name key and the MODEL chip are added directly and have no attachment here. The chip
 * therefore shows a box only as refresh hands it over. Captions and the LEVEL label belong to the
 * static picture, with writeStaticKey as its key.
 */
#include "editor/DrumStrip.h"

#include "engine/Boxes.h"

#include <array>

namespace tesk::kaldro
{

DrumStrip::DrumStrip (int v, EditorModel& m, juce::Component& page, const LookAndFeel& l)
    : voice (v), look (l), kit (m, *this, page)
{
    const int u = zone.getWidth() / numVoices;
    // Clips to this drum's column, not the whole panel. With eight voices a column is 952 / 8 =
    // 119 wide, so voice 2 starts at 24 + 238 = 262 and its clip runs from 260 to 383.
    paintOnlyWithin (zone.withX (zone.getX() + voice * u).withWidth (u).expanded (2));
    const juce::String name = voiceNames[(size_t) voice];
    const auto index = [this] (int slot) { return voiceIndex (voice, slot); };

    namePad.setButtonText (name);
    namePad.setTooltip ("Click: the " + name + " plays (MIDI note " + juce::String (noteForVoice (voice))
                        + "). Shift-click: as an accent. Right-click the strip: RESET " + name);
    namePad.getProperties().set ("style", "pill");
    // The click comes as the button goes down, so the drum does not wait for the release.
    namePad.setTriggeredOnMouseDown (true);
    addAndMakeVisible (namePad);

    kit.knob (tune, index (slotTune), "TUNE", getVoiceKnobTip (voice, slotTune), "text");
    kit.knob (decay, index (slotDecay), "DECAY", getVoiceKnobTip (voice, slotDecay), "text");
    kit.knob (knob1, index (slotTone), getVoiceKnobName (voice, 0), getVoiceKnobTip (voice, slotTone), "light");
    kit.knob (knob2, index (slotShapeA), getVoiceKnobName (voice, 1), getVoiceKnobTip (voice, slotShapeA), "light");
    kit.knob (knob3, index (slotShapeB), getVoiceKnobName (voice, 2), getVoiceKnobTip (voice, slotShapeB), "light");
    kit.knob (drive, index (slotDrive), "DRIVE", getVoiceKnobTip (voice, slotDrive), "light");
    kit.knob (pan, index (slotPan), "PAN", getVoiceKnobTip (voice, slotPan), "text");
    pan.getProperties().set ("bipolar", true);
    kit.fader (level, index (slotLevel), getVoiceKnobTip (voice, slotLevel));

    kit.toggle (mute, index (slotMute), getVoiceKnobTip (voice, slotMute), "pill");
    kit.toggle (solo, soloIndex (voice), "SOLO: only the soloed drums are heard (any number at once; SOLO beats MUTE), on MAIN and on their own outs. Alt-click: this drum alone; again: every solo off. Saved with the project, never with a preset", "pill");
    // Must follow toggle, which has just set the style to "pill".
    solo.getProperties().set ("style", "solo");

    // The chip does not go through the kit, so its MIDI target is set by hand.
    model.getProperties().set ("midiTarget", modelIndex (voice));
    model.setTooltip ("MODEL: the box the " + name + " is built from. Click: pick its box (only the circuit, or AS IT CAME), or open THE BOXES. Each drum its own: mix the boxes. One undo step");
    addAndMakeVisible (model);
}

void DrumStrip::layout()
{
    const int u = zone.getWidth() / numVoices;
    const int Y = zone.getY();
    // xs and xr are the column's inner edges, 10 units in from each side. The left controls are
    // placed from x0 and the right ones back from xr.
    const int x0 = zone.getX() + voice * u, xs = x0 + 10, xr = xs + u - 20;
    namePad.setBounds (xs, Y + 30, u - 60, 22);
    model.setBounds (xr - 37, Y + 32, 37, 18);
    // The knob rows lie 52 apart: 36 for the knob, a gap of 1 and the 15 of the caption box from
    // paintCaptions. Smaller steps would run captions into the next row.
    tune.setBounds (x0 + 14, Y + 62, 36, 36);
    decay.setBounds (xr - 40, Y + 62, 36, 36);
    knob1.setBounds (x0 + 14, Y + 114, 36, 36);
    knob2.setBounds (xr - 40, Y + 114, 36, 36);
    knob3.setBounds (x0 + 14, Y + 166, 36, 36);
    drive.setBounds (xr - 40, Y + 166, 36, 36);
    // Smaller than the knobs above, but on the same centre: 17 + 15 and 14 + 18 both come to 32.
    pan.setBounds (x0 + 17, Y + 218, 30, 30);
    solo.setBounds (xr - 50, Y + 214, 46, 18);
    mute.setBounds (xr - 50, Y + 234, 46, 18);
    level.setBounds (xs, Y + 264, u - 20, 18);
}

void DrumStrip::refresh (int box)
{
    model.box = box;
    model.repaint();
}

void DrumStrip::writeStaticKey (juce::OutputStream& key) const
{
    kit.writeCaptionsKey (key);
    // The fader has no caption in the kit, so the place its LEVEL label is drawn from is written
    // separately.
    writePlace (key, level);
}

void DrumStrip::paintStatic (juce::Graphics& g)
{
    kit.paintCaptions (g, captionColour (look.palette()));
    g.setFont (LookAndFeel::data (9.0f));
    const auto b = level.getBounds();
    g.drawText ("LEVEL", b.getX(), b.getBottom() - 1, b.getWidth(), 13, juce::Justification::centred);
}

ControlKit::Knob& DrumStrip::knob (VoiceSlot slot) noexcept
{
    // The order must be that of VoiceSlot, with LEVEL before PAN although PAN sits higher on the
    // strip. The slot is clamped to this range, so one past slotPan, such as slotMute, gives the
    // PAN knob and not a read beyond the array.
    const std::array<ControlKit::Knob*, slotMute> knobs { &tune, &decay, &knob1, &knob2, &knob3, &drive, &level, &pan };
    return *knobs[(size_t) juce::jlimit (0, (int) slotPan, (int) slot)];
}

} // namespace tesk::kaldro
