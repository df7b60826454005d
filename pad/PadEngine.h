#pragma once

#include "pad/PadTemplates.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <utility>
#include <vector>

namespace tesk::pad
{

//==============================================================================
// Names and tables of the pad; an index out of range is clamped.
juce::String driveRateName (int rate);
juce::String driveShapeName (int shape);
double driveBeats (int rate);       // beats per drive cycle; a bar is always 4 beats here
juce::String axisLetter (int axis);     // X, Y, Z, W
juce::String cornerLetter (int corner); // W, X, Y, Z

struct Point
{
    float x = 0.5f;
    float y = 0.5f;
};

/** Where DRIVE puts the dot for a shape at a phase in cycles, around a centre, spanning size of
    the pad. The panel draws its preview from the same function. */
Point drivePoint (int shape, double phase, float cx, float cy, float size);

//==============================================================================
/** The engine reads time only through this, so tests can step it exactly. */
struct Clock
{
    virtual ~Clock() = default;
    virtual juce::uint32 millisecondCounter() const = 0;    // as juce::Time::getMillisecondCounter
    virtual double millisecondCounterHiRes() const = 0;     // as juce::Time::getMillisecondCounterHiRes

    /** The real clock. */
    static const Clock& system();
};

//==============================================================================
/** What the pad's panel and the editor ask of the pad: its settings, its targets, a touch, DRIVE
    and the templates. Message thread only. */
class Controls
{
public:
    struct Setup
    {
        std::vector<juce::RangedAudioParameter*> targets;   // what the pad can move, in menu order
        std::function<juce::String (int position)> groupOf; // menu section of a target position
        std::vector<Template> factory;
        juce::String userFile;                              // full path of "Pad Templates.xml"
        bool offerRandom = true;
        juce::String prefix = "pad";                        // axis parameters are prefix + X..W
    };

    virtual ~Controls() = default;

    // Settings (read from the PAD child on every call)
    virtual bool isOn() const = 0;
    virtual bool isHold() const = 0;
    virtual bool isCorners() const = 0;
    virtual bool isDriveOn() const = 0;
    virtual int driveRate() const = 0;
    virtual int driveShape() const = 0;
    virtual float driveSize() const = 0;
    virtual juce::String templateName() const = 0;
    virtual bool cornerDown (int corner) const = 0;
    /** A copy of every setting as it stands, to tell later whether any changed. */
    virtual juce::ValueTree settings() const = 0;
    /** Target positions in the setup's list, -1 for none. */
    virtual int axisTarget (int axis) const = 0;
    virtual int cornerTarget (int corner) const = 0;
    virtual int target (int i) const = 0;   // corner target in CORNERS mode, else axis target

    /** Writes one PAD property through the undo manager. */
    virtual void set (const juce::String& key, const juce::var& value) = 0;
    virtual void setDrive (bool on) = 0;
    /** Names the undo step that holds the pad's latest change "PAD  " + label, unless it has a name
        already: a press's step is named after the parameters it moved, and pad settings are none. */
    virtual void nameStep (const juce::String& label) = 0;
    virtual void applyTemplate (const Template& tpl, bool undoable) = 0;
    /** Target's value as text with its unit, empty for an unknown position. */
    virtual juce::String valueText (int position, float value) const = 0;

    virtual const Setup& getSetup() const noexcept = 0;
    virtual juce::RangedAudioParameter* padParameter (int axis) const noexcept = 0;
    virtual bool isHeld() const noexcept = 0;
    virtual void setHeld (bool shouldHold) = 0;
    /** Counts the changes of the settings and targets, for a view to tell when to look again. */
    virtual int getRevision() const noexcept = 0;
    virtual Point driveCentre() const noexcept = 0;

    // Touch: the span of pad movement wrapped in host change gestures on its targets.
    /** The user's touch (the panel): one that followed the host's automation ends first. */
    virtual void beginTouch() = 0;
    virtual void releaseTouch (bool keep) = 0;
    virtual void endTouch() = 0;
    virtual void recentreDrive() = 0;
    virtual void restartDrift() = 0;

    /** The user's templates in file order; empty when there is no file or it cannot be read. */
    virtual std::vector<Template> userTemplates() const = 0;
    /** Saves the pad's current mode, targets and directions under a typed name (trimmed, in
        capitals), replacing a template of that name; on success the name becomes the PAD's
        "template" (an undo step). */
    virtual juce::Result saveCurrentAsTemplate (const juce::String& typedName) = 0;
    /** Removes every template of exactly that name and writes the rest back. */
    virtual juce::Result deleteUserTemplate (const juce::String& name) const = 0;
};

//==============================================================================
/** Turns the four pad axes (padX..padW) into movements of other parameters: in AXES mode each
    axis drives one target, in CORNERS mode each corner pulls one target and the dot's position
    blends them. DRIVE moves the dot by itself in time with the tempo. Runs off a 16 ms timer on
    the message thread while it has something to do; everything else only flags changes for
    that tick.

    The pad settings live as properties of the "PAD" child of the parameter tree's state, so they
    are saved, restored and undone with it. They are read from the tree on every use. */
class Engine : public Controls,
               public juce::Timer,
               public juce::AudioProcessorValueTreeState::Listener,
               public juce::ValueTree::Listener
{
public:
    Engine (juce::AudioProcessorValueTreeState& tree, Setup setupToUse,
            const Clock& clockToUse = Clock::system());
    ~Engine() override;

    //==============================================================================
    bool isOn() const override;
    bool isHold() const override;
    bool isCorners() const override;
    bool isDriveOn() const override;
    int driveRate() const override;
    int driveShape() const override;
    float driveSize() const override;
    juce::String templateName() const override;
    bool cornerDown (int corner) const override;
    juce::ValueTree settings() const override;
    int axisTarget (int axis) const override;
    int cornerTarget (int corner) const override;
    int target (int i) const override;

    void set (const juce::String& key, const juce::var& value) override;
    void setDrive (bool on) override;
    void nameStep (const juce::String& label) override;
    void applyTemplate (const Template& tpl, bool undoable) override;
    void ensureSetup();
    juce::String valueText (int position, float value) const override;

    //==============================================================================
    const Setup& getSetup() const noexcept override { return setup; }
    juce::RangedAudioParameter* padParameter (int axis) const noexcept override;
    bool isHeld() const noexcept override { return held; }
    void setHeld (bool shouldHold) override { held = shouldHold; wake(); }
    int getRevision() const noexcept override { return revision.load(); }
    Point driveCentre() const noexcept override { return centre; }
    bool isTouching() const noexcept { return touching; }

    //==============================================================================
    void beginTouch() override;
    void releaseTouch (bool keep) override;
    void endTouch() override;
    void recentreDrive() override;
    void restartDrift() override;

    /** After an undo or redo: a hand that held the dot through it goes on from where the step
        left everything, in a touch of its own. Message thread only. */
    void historyStepped();

    /** True while the engine begins or ends the gestures of a touch that follows moves from
        outside (a host's automation): the targets move for the host, but no edit of the
        user's. Message thread only. */
    bool gesturesFollowOutside() const noexcept { return sendingOutsideGestures; }

    /** Audio thread, once per block. */
    void setClock (double bpm, double ppq, bool hostSync) noexcept;

    /** Reads the time from `source` from now on, in place of the one it was made with (a test
        on a whole processor steps it by hand). Message thread. */
    void useTimeSource (const Clock& source) noexcept { clock = &source; lastTickMs = 0.0; }

    /** The tick runs only while there is something to do (DRIVE, a touch, a change to take in)
        and stops once settled. On the message thread a change starts it at once; a change from
        another thread is only flagged, and this (called on the message thread, by the
        processor's own tick) starts it then. */
    void wakeIfPending();

    //==============================================================================
    // The user's templates file, read only when asked for.

    std::vector<Template> userTemplates() const override;
    /** The same, telling a damaged file (readable false) from a missing one. */
    UserTemplates readUserTemplates() const;
    /** Replaces the file with the list; fails, writing nothing, when the folder cannot be made,
        the write fails, or the present file cannot be read back (it may hold the user's work). */
    juce::Result writeUserTemplates (const std::vector<Template>& list) const;

    juce::Result saveCurrentAsTemplate (const juce::String& typedName) override;
    juce::Result deleteUserTemplate (const juce::String& name) const override;

    //==============================================================================
    void timerCallback() override;

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index) override;
    void valueTreeRedirected (juce::ValueTree& tree) override;

    void parameterChanged (const juce::String& parameterID, float newValue) override;

private:
    void wake();
    void openTouch (bool followsOutside);
    bool pending() const noexcept;
    juce::ValueTree pad() const;
    int positionOf (const juce::String& id) const;
    float axisValue (int axis) const;
    void writeAxis (int axis, float value);
    void moveTargets (const bool moved[4]);
    void runDrive (double dt);
    void targetsChanged();

    juce::AudioProcessorValueTreeState& apvts;
    Setup setup;
    const Clock* clock;

    juce::String axisIds[4];
    juce::RangedAudioParameter* padParams[4] {};
    std::atomic<bool> changed[4] {};
    float cached[4] {};
    bool touching = false;
    bool held = false;
    std::atomic<bool> mute { false };
    std::atomic<bool> resync { false };
    std::atomic<bool> staleTouch { false };
    bool ownMoves = false;      // the user's moves of the axes since the last tick (message thread)
    bool driveWriting = false;  // DRIVE is writing the axes: its moves are the pad's own, no edit
    bool touchFollowsOutside = false;
    bool sendingOutsideGestures = false;
    bool reopenAfterStep = false;   // an undo ended the touch of a hand still on the dot
    float touchStart[4] {};     // the axes X, Y, Z, W when the touch began
    std::vector<std::pair<int, float>> touched;
    juce::uint32 lastMoveMs = 0;
    std::atomic<int> revision { 0 };
    std::atomic<double> bpm { 120.0 };
    std::atomic<double> ppq { 0.0 };
    std::atomic<bool> hostSync { false };
    Point centre;
    double phase = 0.0;
    double lastTickMs = 0.0;
    juce::int64 driftStep = 0;      // quarter-cycle index of the current DRIFT leg
    bool driftLeg = false;          // false: the next DRIFT leg leaves from the centre
    Point driftFrom { 0.0f, 0.0f };
    Point driftTo { 0.0f, 0.0f };
    juce::Random random;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Engine)
};

//==============================================================================
/** The instrument's setup: every float row of the parameter table except the tempo as targets,
    the voice and section names as groups, the factory templates and the given templates file. */
Engine::Setup makeSetup (juce::AudioProcessorValueTreeState& tree, const juce::File& userFile);

} // namespace tesk::pad
