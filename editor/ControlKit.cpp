/*
 * Sets up a section's sliders, buttons and boxes and ties each to a value of the model. The public
 * makers configure the control, keep its attachment here and show it in the owner; knob and fader
 * share attach for this. Captions are kept as pointers to the controls beside their text, so the
 * controls must outlive the kit. paintCaptions and writeCaptionsKey walk that same list, and a
 * change to what one reads belongs in the other.
 */
#include "editor/ControlKit.h"

#include "engine/ParamTable.h"
#include "ui/LookAndFeel.h"

namespace tesk::kaldro
{

juce::Colour captionColour (const Palette& p)
{
    return legible::reach (p.c7, p.c1, p.light ? 6.0f : 5.0f);
}

ControlKit::ControlKit (EditorModel& m, juce::Component& o, juce::Component& p)
    : model (m), owner (o), page (p)
{
}

void ControlKit::attach (Knob& slider, int index, const juce::String& tooltip)
{
    const auto& spec = getParamSpec (index);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // The bubble's parent is the page, not the owner: a section made with paintOnlyWithin would
    // cut it off at its area's edge.
    slider.setPopupDisplayEnabled (true, true, &page, 2000);
    slider.setTooltip (tooltip);
    slider.getProperties().set ("midiTarget", index);
    sliderAttachments.push_back (model.attach (index, slider));
    // Comes after the attachment, because JUCE's slider attachment sets a double-click value of
    // its own, which this replaces.
    slider.setDoubleClickReturnValue (true, spec.def);
    owner.addAndMakeVisible (slider);
}

void ControlKit::knob (Knob& slider, int index, const juce::String& caption, const juce::String& tooltip, const juce::String& side)
{
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.getProperties().set ("side", side);
    attach (slider, index, tooltip);
    if (caption.isNotEmpty())
        captions.emplace_back (&slider, caption);
}

void ControlKit::fader (Knob& slider, int index, const juce::String& tooltip)
{
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    attach (slider, index, tooltip);
}

void ControlKit::toggle (Key& key, int index, const juce::String& tooltip, const juce::String& style)
{
    const auto& spec = getParamSpec (index);
    // Without this a click would leave the toggle state as it was, and the attachment would have
    // no change to pass on.
    key.setClickingTogglesState (true);
    key.getProperties().set ("style", style);
    key.setTooltip (tooltip);
    if (key.getButtonText().isEmpty())
        key.setButtonText (spec.name);
    // A target set before this call is kept.
    if (! key.getProperties().contains ("midiTarget"))
        key.getProperties().set ("midiTarget", index);
    buttonAttachments.push_back (model.attach (index, key));
    owner.addAndMakeVisible (key);
}

void ControlKit::choice (juce::ComboBox& box, int index, const juce::String& tooltip, std::function<void()> picked)
{
    const auto& spec = getParamSpec (index);
    // The items go in before the attachment, which selects one of them by the value's position in
    // the list. Ids start at 1 because JUCE keeps 0 for no selection.
    box.addItemList (spec.choices, 1);
    box.setTooltip (tooltip);
    box.getProperties().set ("midiTarget", index);
    comboAttachments.push_back (model.attach (index, box));
    // Set after the attachment, so its first selection in the box does not run `picked`.
    box.onChange = std::move (picked);
    owner.addAndMakeVisible (box);
}

void ControlKit::writeCaptionsKey (juce::OutputStream& key) const
{
    for (const auto& [component, text] : captions)
    {
        key << text;
        Section::writePlace (key, *component);
    }
}

void ControlKit::paintCaptions (juce::Graphics& g, juce::Colour colour) const
{
    g.setFont (LookAndFeel::font (10.5f));
    g.setColour (colour);
    for (const auto& [component, text] : captions)
        if (component->isVisible())
        {
            const auto b = component->getBounds();
            // The caption has 18 units more than the control on either side: a knob 40 wide at
            // 174, 780 gets a box 76 wide at 156, 821. Longer text is squeezed to 0.8 of its width
            // at the least.
            const juce::Rectangle<int> box { b.getX() - 18, b.getBottom() + 1, b.getWidth() + 36, 15 };
            if (g.clipRegionIntersects (box))
                g.drawFittedText (text, box, juce::Justification::centredTop, 1, 0.8f);
        }
}

} // namespace tesk::kaldro
