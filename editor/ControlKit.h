#pragma once

#include "processor/EditorModel.h"
#include "ui/Palette.h"
#include "ui/Widgets.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace tesk::kaldro
{

/** Makes a part of the page's parameter controls: each attached to its value, with its tooltip,
    learnable by MIDI (its "midiTarget" is the value's index) and, for knobs, a caption under it.
    Declare it after the controls it makes, so the attachments go before the controls do. */
class ControlKit
{
public:
    using Knob = ui::Learnable<juce::Slider>;
    using Key = ui::Learnable<juce::TextButton>;
    using Captions = std::vector<std::pair<juce::Component*, juce::String>>;

    /** Controls go into `owner`; their value bubbles show on `page`. */
    ControlKit (EditorModel& model, juce::Component& owner, juce::Component& page);

    void knob (Knob& slider, int index, const juce::String& caption, const juce::String& tooltip, const juce::String& side);
    /** A horizontal fader without a caption (a drum's LEVEL). */
    void fader (Knob& slider, int index, const juce::String& tooltip);
    void toggle (Key& key, int index, const juce::String& tooltip, const juce::String& style);
    /** `picked` runs after the box's value changed (its pop-up answered). */
    void choice (juce::ComboBox& box, int index, const juce::String& tooltip, std::function<void()> picked);

    /** Every visible control's caption, under it. */
    void paintCaptions (juce::Graphics& g, juce::Colour colour) const;
    /** What paintCaptions reads: each caption, whether its control shows and where. */
    void writeCaptionsKey (juce::OutputStream& key) const;
    const Captions& getCaptions() const noexcept { return captions; }

private:
    void attach (Knob& slider, int index, const juce::String& tooltip);

    EditorModel& model;
    juce::Component& owner;
    juce::Component& page;
    Captions captions;
    std::vector<std::unique_ptr<juce::SliderParameterAttachment>> sliderAttachments;
    std::vector<std::unique_ptr<juce::ButtonParameterAttachment>> buttonAttachments;
    std::vector<std::unique_ptr<juce::ComboBoxParameterAttachment>> comboAttachments;

    JUCE_DECLARE_NON_COPYABLE (ControlKit)
};

/** The colour of a caption, a label and the transport line: legible on the panels. */
juce::Colour captionColour (const Palette& p);

/** A part of the page that owns its controls. It lies over the whole page, so its controls and
    its drawing keep the page's design units, and lets every press that misses its controls
    through to what lies under it. */
class Section : public juce::Component
{
public:
    Section() { setInterceptsMouseClicks (false, true); }

    /** Where the section's controls and drawing lie. A window's repaint pass reaches the
        section, its controls included, only there: a pass that marks nothing in it skips them
        all at one test instead of one for each control. */
    void paintOnlyWithin (juce::Rectangle<int> area)
    {
        setCachedComponentImage (new Within (*this, area));
    }

    /** What the section draws that stays put (its panel, captions and fixed labels), in the
        page's units. The editor keeps it in its picture of the page; `paint` draws only what
        moves. */
    virtual void paintStatic (juce::Graphics&) {}

    /** Everything paintStatic reads but the palette, for the key of the editor's picture of the
        page: whatever changes here draws the picture again. Kept beside paintStatic. */
    virtual void writeStaticKey (juce::OutputStream&) const {}

    /** Where a component lies and whether it shows, for a key. */
    static void writePlace (juce::OutputStream& key, const juce::Component& c)
    {
        key.writeBool (c.isVisible());
        const auto b = c.getBounds();
        for (const int n : { b.getX(), b.getY(), b.getWidth(), b.getHeight() })
            key.writeInt (n);
    }

    /** Adds the parts of the page that panels over it hide whole, in the page's units. A change
        there cannot be seen: its repaint is dropped, and one reaching into it repaints only the
        rest, so a panel is never painted again for what happens under it. */
    std::function<void (juce::RectangleList<int>&)> hiddenBy;

private:
    /** False when the repaint of `area` was dropped or handed on as its visible parts. */
    bool repaintsVisibly (const juce::Rectangle<int>& area)
    {
        if (! hiddenBy)
            return true;
        juce::RectangleList<int> hidden;
        hiddenBy (hidden);
        if (! hidden.intersectsRectangle (area))
            return true;
        juce::RectangleList<int> seen (area);
        seen.subtract (hidden);
        if (auto* parent = getParentComponent())
            for (const auto& r : seen)
                parent->repaint (r + getPosition());
        return false;
    }

    // Not a cache: it only narrows the clip before the section paints as it would anyway.
    struct Within : juce::CachedComponentImage
    {
        Within (Section& s, juce::Rectangle<int> a) : section (s), area (a) {}

        void paint (juce::Graphics& g) override
        {
            const juce::Graphics::ScopedSaveState saved (g);
            if (g.reduceClipRegion (area))
                section.paintEntireComponent (g, false);
        }
        bool invalidateAll() override { return section.repaintsVisibly (section.getLocalBounds()); }
        bool invalidate (const juce::Rectangle<int>& a) override { return section.repaintsVisibly (a); }
        void releaseResources() override {}

        Section& section;
        const juce::Rectangle<int> area;
    };
};

} // namespace tesk::kaldro
