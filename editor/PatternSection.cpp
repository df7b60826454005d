/*
 * Runs the controls of the pattern panel: the constructor hands value-bound widgets to the kit
 * with the value's index and dresses the plain keys itself, and layout gives them fixed places on
 * the page. Two paths then change what is seen: showEditPattern follows the user's choice of
 * pattern and tab, and refresh follows the engine's snapshot. paintStatic draws the panel and its
 * lettering, and writeStaticKey writes down what that drawing depends on, so the two have to
 * change together.
 */
#include "editor/PatternSection.h"

#include "editor/LearnTargets.h"

#include <cmath>

namespace tesk::kaldro
{

// Members are built in the order the header declares them, so the kit, declared last, gets a
// section whose widgets all exist, and is destroyed before them.
PatternSection::PatternSection (EditorModel& m, juce::Component& page, const LookAndFeel& l,
                                std::function<void (juce::Component&)> picked)
    : model (m),
      look (l),
      standalone (m.isStandalone()),
      steps (m),
      song (m),
      kit (m, *this, page)
{
    paintOnlyWithin (zone.expanded (2));
    addAndMakeVisible (steps);

    kit.toggle (sequencerKey, seqOnIndex, "SEQUENCER: on, the pattern plays (in a DAW with the song; in the app with PLAY). Off: only MIDI notes and clicks play the drums", "light");
    kit.toggle (lockKey, patternLockIndex, "LOCK: on, loading a preset changes the kit and leaves your beat as it is (both patterns, RATE, SWING, LENGTH, PLAY, ACCENT). Browse kits under your beat", "light");

    play.getProperties().set ("style", "light");
    // A click does not light the key by itself: refresh sets the light from the model's clock, so
    // it shows what really plays.
    play.setClickingTogglesState (false);
    play.setTooltip ("PLAY / STOP (space bar): the app's own clock, from the top of the pattern. In a DAW KALDRO plays with the song");
    addChildComponent (play);
    play.setVisible (standalone);
    // PLAY is no value with an index of its own, so it goes by an action number from
    // LearnTargets.h.
    play.getProperties().set ("midiTarget", learn::playStopAction);

    for (int i = 0; i < numPatterns; ++i)
    {
        auto& key = patternKeys[(size_t) i];
        const juce::String letter = juce::String::charToString ((juce::juce_wchar) ('A' + i));
        key.setButtonText (letter);
        key.getProperties().set ("style", "pill");
        // The lit key means the pattern in edit, and showEditPattern alone sets it here.
        key.setClickingTogglesState (false);
        key.setTooltip ("EDIT " + letter + ": the grid shows pattern " + letter + " (the dot: the one playing)");
        addAndMakeVisible (key);
    }
    for (auto* tab : { &stepsTabKey, &songTabKey })
    {
        tab->getProperties().set ("style", "tab");
        tab->setClickingTogglesState (false);
        addAndMakeVisible (tab);
    }
    stepsTabKey.setTooltip ("STEPS: the grid of the pattern you edit");
    songTabKey.setTooltip ("SONG: patterns in a row, each played so many times. Set PLAY to SONG to hear it");
    addChildComponent (song);
    kit.toggle (loop, songLoopIndex, "LOOP: on, the song goes round again from the top. Off: it plays to its end, then silence (until the song starts again)", "light");

    for (auto* key : { &copy, &clear, &beat })
    {
        key->getProperties().set ("style", "pill");
        addAndMakeVisible (key);
    }
    copy.setTooltip ("COPY: the pattern you see onto another one (pick which), one undo step. Then change a few steps: a fill, a break");
    clear.setTooltip ("CLEAR: every step of the pattern you see, off (one undo step)");
    beat.setTooltip ("BEAT: a new beat in the pattern you see, written for you (one undo step). Click again for another");

    // A box's value comes from its pop-up, after the press was named: name it once the pick is in.
    const auto named = [picked] (juce::ComboBox& box) -> std::function<void()>
    {
        // `picked` is copied, as the constructor's argument is gone when a pop-up answers; the box
        // is a member, so a reference will do.
        return [picked, &box]
        {
            // An empty std::function throws when called, so a section made without a callback is
            // let pass.
            if (picked)
                picked (box);
        };
    };
    kit.choice (playBox, playIndex, "PLAY: A, B, C or D alone; A B (one after the other); A A A B (B every fourth time round: a fill); SONG (the SONG tab: patterns in a row)",
                named (playBox));
    kit.choice (rate, rateIndex, "RATE: how long a step is: 1/8, 1/16 triplets, 1/16, 1/32", named (rate));
    kit.knob (length, lengthIndex, "LENGTH", "LENGTH: how many steps before the pattern goes round (1 .. 16). 12 against the bar: it drifts and comes back", "text");
    kit.knob (swing, swingIndex, "SWING", "SWING: every second step comes late (0 = straight, 100 % = the heaviest shuffle)", "text");
    kit.knob (accent, accentIndex, "ACCENT", "ACCENT: how much harder an accented step hits than the others. 0: all the same", "text");
}

void PatternSection::layout()
{
    sequencerKey.setBounds (38, 538, 90, 24);
    play.setBounds (134, 538, 66, 24);
    // Keys 36 wide at steps of 42 leave gaps of 6: A starts at 38, B at 80, C at 122.
    for (int i = 0; i < numPatterns; ++i)
        patternKeys[(size_t) i].setBounds (38 + 42 * i, 580, 36, 24);
    playBox.setBounds (38, 612, 86, 24);
    rate.setBounds (130, 612, 70, 24);
    length.setBounds (42, 650, 36, 36);
    swing.setBounds (101, 650, 36, 36);
    accent.setBounds (160, 650, 36, 36);
    lockKey.setBounds (38, 708, 37, 24);
    clear.setBounds (79, 708, 39, 24);
    beat.setBounds (122, 708, 37, 24);
    copy.setBounds (163, 708, 41, 24);
    // From the zone this gives 220, 536, 742 x 216. The song view below is derived from these
    // bounds, so the grid has to be placed first.
    steps.setBounds (zone.getX() + 196, zone.getY() + 28, zone.getWidth() - 210, zone.getHeight() - 40);
    stepsTabKey.setBounds (zone.getRight() - 214, zone.getY() + 4, 60, 20);
    songTabKey.setBounds (zone.getRight() - 150, zone.getY() + 4, 60, 20);
    loop.setBounds (zone.getRight() - 80, zone.getY() + 4, 66, 20);
    song.setBounds (steps.getX(), steps.getY() + 22, steps.getWidth(), steps.getHeight() - 22);
}

// `pattern` is taken as it comes, without clamping: the editor clamps it before the call.
void PatternSection::showEditPattern (int pattern, bool songShown)
{
    song.setVisible (songShown);
    steps.setVisible (! songShown);
    loop.setVisible (songShown);
    stepsTabKey.setToggleState (! songShown, juce::dontSendNotification);
    songTabKey.setToggleState (songShown, juce::dontSendNotification);
    // With the song shown no pattern key is lit, since no single pattern is on view.
    for (int i = 0; i < numPatterns; ++i)
        patternKeys[(size_t) i].setToggleState (i == pattern && ! songShown, juce::dontSendNotification);
    // Only a change of pattern repaints the grid here; a caller that needs it redrawn for the same
    // pattern asks the grid itself.
    if (steps.editPattern != pattern)
    {
        steps.editPattern = pattern;
        steps.repaint();
    }
}

void PatternSection::refresh (const View& view, const View& previous)
{
    if (standalone)
    {
        const bool playing = model.ownClockPlaying();
        // The toggle state doubles as the memory of the last state shown, so text and light change
        // together and only when the clock starts or stops.
        if (play.getToggleState() != playing)
        {
            play.setToggleState (playing, juce::dontSendNotification);
            play.setButtonText (playing ? "STOP" : "PLAY");
        }
    }

    steps.show (view);
    // A reference, not a copy: every comparison has to come before song.view is overwritten, or
    // old and new would be the same and the song would not repaint.
    const auto& shown = song.view;
    const bool songMoved = shown.songSlot != view.songSlot || shown.songBar != view.songBar || shown.running != view.running
                        || shown.songMode != view.songMode || shown.songEnded != view.songEnded || shown.step != view.step;
    song.view = view;
    if (songMoved)
        song.repaint();

    if (view.running != previous.running || view.pattern != previous.pattern)
        repaint (zone.getX(), zone.getY(), 200, zone.getHeight());
    // While the engine is stopped no key is marked as playing, whatever pattern the snapshot
    // names.
    const int playingPattern = clampPattern ((int) view.pattern);
    for (int i = 0; i < numPatterns; ++i)
        patternKeys[(size_t) i].setPlaying (view.running && i == playingPattern);
}

// Whatever paintStatic reads has to be written here too, or a change in it would leave the key as
// it was.
void PatternSection::writeStaticKey (juce::OutputStream& key) const
{
    key.writeBool (model.sequencerOn());
    kit.writeCaptionsKey (key);
    // The first and last pattern keys are enough: the EDIT caption spans from one to the other and
    // uses no key between.
    for (const auto* c : std::initializer_list<const juce::Component*> { &playBox, &rate, &patternKeys[0], &patternKeys[numPatterns - 1] })
        writePlace (key, *c);
}

void PatternSection::paintStatic (juce::Graphics& g)
{
    const auto& p = look.palette();
    LookAndFeel::drawPanel (g, zone.toFloat(), "03  THE PATTERN", model.sequencerOn(), p);

    kit.paintCaptions (g, captionColour (p));
    // The labels below set a font but no colour, so they take the one the graphics context holds
    // after paintCaptions; keep that order.
    g.setFont (LookAndFeel::data (9.0f));
    for (const auto& [box, label] : { std::pair<juce::Component*, const char*> { &playBox, "PLAY" }, { &rate, "RATE" } })
    {
        // PLAY's box ends at 636, so its label takes 637 to 650, just above the knobs, which start
        // at 650.
        const auto b = box->getBounds();
        g.drawText (label, b.getX(), b.getBottom() + 1, b.getWidth(), 13, juce::Justification::centred);
    }
    const auto a = patternKeys[0].getBounds(), d = patternKeys[numPatterns - 1].getBounds();
    g.drawText ("EDIT", a.getX(), a.getY() - 14, d.getRight() - a.getX(), 13, juce::Justification::centred);
}

} // namespace tesk::kaldro
