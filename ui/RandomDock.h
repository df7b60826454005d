#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace tesk::kaldro::ui
{

/** A panel of toggle chips with quick picks, an optional AMOUNT and a roll key. The editor builds
    it as the RANDOM dock (rolls the ticked parts) and as the RESET panel (puts them back); what
    the chips mean is the owner's business. It never closes itself: the close key and Esc only ask
    `onClose`, and the owner deletes the dock later. */
class RandomDock : public juce::Component
{
public:
    struct Chip
    {
        juce::String name;  // the chip's id, also its key's text
        juce::String tip;
    };

    struct Quick
    {
        juce::String label;
        juce::StringArray names;    // the chip ids it ticks
    };

    /** The texts of the dock; the defaults are the RANDOM dock's. */
    struct Words
    {
        juce::String title { "RANDOM" };
        juce::String rollText { "ROLL" };
        juce::String closeText { "CLOSE" };
        juce::String rollTip { "ROLL (RETURN): roll again. Every roll is one undo step" };
        juce::String closeTip { "Close RANDOM (ESC; the RANDOM key opens it again)" };
        juce::String hint { "TICK WHAT CHANGES, THEN ROLL" };
        bool showAmount = true;
    };

    /** One chip's key, with the id it stands for. */
    class ChipButton : public juce::TextButton
    {
    public:
        explicit ChipButton (const juce::String& chipId) : juce::TextButton (chipId), id (chipId) {}
        ~ChipButton() override = default;

        const juce::String id;
    };

    RandomDock (std::vector<Chip> chips, std::vector<Quick> quickPicks, const juce::StringArray& ticked,
                Words words);
    ~RandomDock() override;

    /** Called with the ticked ids in chip order and the amount (0..1). */
    std::function<void (const juce::StringArray& ids, float amount)> onRoll;
    std::function<void()> onClose;
    std::function<void()> onOriginal;

    /** Reports the ticked ids and the amount to `onRoll`; nothing when none is ticked. */
    void roll();

    /** Ticks exactly the chips whose ids are listed (case matters). */
    void pick (const juce::StringArray& ids);

    /** Shows or hides the ORIGINAL key; `showingOriginal` turns it into BACK TO RANDOM. */
    void setOriginal (bool visible, bool showingOriginal);

    /** "60|KICK SNARE HATS": the amount, a bar, the ticked ids in chip order. */
    juce::String getState() const;
    /** Restores amount and ticks from getState's text; a text without a bar changes nothing. */
    void setState (const juce::String& state);

    /** A line from the owner (after a roll, a reset, a swap), shown at the foot in place of the hint. */
    juce::String note;

    /** The foot's text (the note, else the hint) laid out whole left of the foot keys: wrapped
        onto the free row above them when it needs more than one line, and smaller only when even
        that is not enough. `area` is where it goes. */
    juce::TextLayout footLayout (juce::Rectangle<float>& area) const;

    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

private:
    juce::StringArray tickedIds() const;
    void ticksChanged();

    std::vector<std::unique_ptr<ChipButton>> chips;
    std::vector<std::pair<std::unique_ptr<juce::TextButton>, juce::StringArray>> quicks;
    juce::TextButton rollKey { "ROLL" };
    juce::TextButton closeKey { "CLOSE" };
    juce::TextButton originalKey { "ORIGINAL" };
    juce::Slider amount;
    Words words;
    bool wide = true;
    int originalState = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RandomDock)
};

} // namespace tesk::kaldro::ui
