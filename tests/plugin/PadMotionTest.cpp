// The pad engine's tick: moves in AXES and CORNERS mode, touches and host gestures, DRIVE.

#include "PadTestFixture.h"

#include <cmath>
#include <limits>
#include <thread>

using namespace padtest;
using tesk::pad::Template;

namespace
{
    Template cornersOf (juce::String w, bool dw, juce::String x, bool dx,
                        juce::String y, bool dy, juce::String z, bool dz)
    {
        Template t;
        t.name = "TEST";
        t.corners = true;
        t.c = { w, x, y, z };
        t.d = { dw, dx, dy, dz };
        return t;
    }
}

// Normalised values go through each parameter's range, so allow for its rounding.
#define EXPECT_NORM(id, v) EXPECT_NEAR (norm (id), (v), 1.0e-6f) << id
#define EXPECT_AXIS(a, v) EXPECT_NEAR (axis (a), (v), 1.0e-6f)

class PadMotion : public PadFixture
{
protected:
    void SetUp() override { makeEngine(); }

    int targetWrites()
    {
        int n = 0;

        for (const auto& [index, count] : log.writes)
            if (index < tesk::kaldro::numValues)
                n += count;

        return n;
    }

    /** Moves the dot and ticks once. */
    void moveDot (float x, float y)
    {
        setAxis (0, x);
        setAxis (1, y);
        tick();
    }
};

//==============================================================================
TEST_F (PadMotion, AxesSetTheirTargetsToTheAxisValue)
{
    setAxis (0, 0.3f);
    setAxis (3, 0.8f);
    const float shapeA = norm ("kickShapeA");
    tick();

    EXPECT_NORM ("kickDecay", 0.3f);
    EXPECT_NORM ("kickTone", 0.8f);
    EXPECT_NORM ("kickShapeA", shapeA);

    // The touch wraps all four targets, whichever moved.
    EXPECT_TRUE (engine->isTouching());
    EXPECT_EQ (log.open.size(), 4u);

    // A move below a millionth is no move.
    const int writes = log.writes[indexOf ("kickDecay")];
    setAxis (0, 0.3f + 5.0e-7f);
    tick();
    EXPECT_EQ (log.writes[indexOf ("kickDecay")], writes);
}

TEST_F (PadMotion, TwoAxesOnOneTargetTheLaterWins)
{
    engine->set ("t2", "kickDecay");
    setAxis (0, 0.2f);
    setAxis (2, 0.7f);
    tick();

    EXPECT_NORM ("kickDecay", 0.7f);
    EXPECT_EQ (log.begins, 3);      // one gesture per distinct target
}

//==============================================================================
struct CornerCase
{
    const char* what;
    Template tpl;
    float x, y;
    std::vector<std::pair<const char*, float>> start;      // target values before the touch
    std::vector<std::pair<const char*, float>> expected;   // after the move
};

TEST_F (PadMotion, CornersBlendTheirPullsFromTheTouchStart)
{
    const CornerCase cases[] = {
        { "distinct targets, dot in the middle: each gets a quarter of its pull",
          cornersOf ("kickDecay", false, "snareDecay", false, "openHatDecay", false, "metalDecay", false),
          0.5f, 0.5f,
          { { "kickDecay", 0.2f }, { "snareDecay", 0.4f }, { "openHatDecay", 0.6f }, { "metalDecay", 0.8f } },
          { { "kickDecay", 0.4f }, { "snareDecay", 0.55f }, { "openHatDecay", 0.7f }, { "metalDecay", 0.85f } } },

        { "one target on all corners, up up down down: it equals Y",
          cornersOf ("heat", false, "heat", false, "heat", true, "heat", true),
          0.3f, 0.65f, { { "heat", 0.9f } }, { { "heat", 0.65f } } },

        { "the same from a low start",
          cornersOf ("heat", false, "heat", false, "heat", true, "heat", true),
          0.8f, 0.15f, { { "heat", 0.05f } }, { { "heat", 0.15f } } },

        // w = 0.56, 0.14, 0.24, 0.06 at (0.2, 0.7).
        { "a shared target adds both pulls; an empty corner pulls nothing",
          cornersOf ("heat", false, "press", false, "", false, "heat", true),
          0.2f, 0.7f, { { "heat", 0.5f }, { "press", 0.3f } },
          { { "heat", 0.5f + 0.56f * 0.5f - 0.06f * 0.5f }, { "press", 0.3f + 0.14f * 0.7f } } },

        { "dot in corner W: W's target reaches its pull, Z's keeps its start",
          cornersOf ("tilt", true, "closedHatTone", true, "kickTone", true, "press", false),
          0.0f, 1.0f, { { "tilt", 0.6f }, { "press", 0.3f }, { "kickTone", 0.7f } },
          { { "tilt", 0.0f }, { "press", 0.3f }, { "kickTone", 0.7f } } },

        { "dot in corner Z",
          cornersOf ("tilt", true, "closedHatTone", true, "kickTone", true, "press", false),
          1.0f, 0.0f, { { "tilt", 0.6f }, { "press", 0.3f } }, { { "tilt", 0.6f }, { "press", 1.0f } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        engine->applyTemplate (c.tpl, false);

        // Park the dot elsewhere without moving anything, so the case's dot is a move.
        engine->set ("on", false);
        moveDot (0.123f, 0.456f);
        engine->set ("on", true);

        for (const auto& [id, v] : c.start)
            setNorm (id, v);

        auto writes = log.writes;
        moveDot (c.x, c.y);

        for (const auto& [id, v] : c.expected)
        {
            EXPECT_NEAR (norm (id), v, 1.0e-5f) << id;
            EXPECT_EQ (log.writes[indexOf (id)], writes[indexOf (id)] + 1) << id << ": one write a move";
        }
    }

    EXPECT_TRUE (log.clean());
    EXPECT_EQ (log.writesOutsideGesture, 0);
}

TEST_F (PadMotion, CornersBlendFromTheTouchStartUntilTheTouchEnds)
{
    engine->applyTemplate (cornersOf ("", false, "press", false, "", false, "", false), false);
    setNorm ("press", 0.4f);

    moveDot (1.0f, 1.0f);
    EXPECT_NEAR (norm ("press"), 1.0f, 1.0e-6f);

    // Same touch: the far corner gives the start value back, not a blend from 1.
    moveDot (0.0f, 0.0f);
    EXPECT_NEAR (norm ("press"), 0.4f, 1.0e-6f);

    moveDot (0.5f, 1.0f);
    EXPECT_NEAR (norm ("press"), 0.7f, 1.0e-6f);

    // After the touch ends, the next move blends from where the target now is.
    tick (401.0);
    ASSERT_FALSE (engine->isTouching());
    moveDot (0.0f, 0.0f);
    EXPECT_NEAR (norm ("press"), 0.7f, 1.0e-6f);
}

TEST_F (PadMotion, CornersIgnoreZAndWButStillOpenATouchThatEndsAfter400ms)
{
    engine->applyTemplate (engine->getSetup().factory[9], false);
    const int before = targetWrites();

    setAxis (2, 0.9f);
    tick();

    EXPECT_EQ (targetWrites(), before);
    EXPECT_EQ (log.open.size(), 4u);

    tick (400.0);           // 400 ms after the move: not yet
    EXPECT_TRUE (engine->isTouching());

    tick (1.0);
    EXPECT_FALSE (engine->isTouching());
    EXPECT_TRUE (log.open.empty());
    EXPECT_EQ (log.ends, 4);
}

//==============================================================================
TEST_F (PadMotion, PadOffMovesNothingAndOpensNoGesture)
{
    engine->set ("on", false);
    const float decay = norm ("kickDecay");

    setAxis (0, 0.95f);
    tick();
    EXPECT_NORM ("kickDecay", decay);
    EXPECT_EQ (log.begins, 0);

    // Switching on is no move: nothing jumps to the dot.
    engine->set ("on", true);
    tick();
    tick();
    EXPECT_NORM ("kickDecay", decay);

    setAxis (0, 0.6f);
    tick();
    EXPECT_NORM ("kickDecay", 0.6f);
}

TEST_F (PadMotion, ReleaseWithoutHoldPutsTargetsAndDotBack)
{
    setNorm ("kickDecay", 0.25f);
    setNorm ("kickShapeA", 0.35f);

    engine->setHeld (true);
    engine->beginTouch();
    moveDot (0.9f, 0.1f);
    moveDot (0.8f, 0.05f);
    EXPECT_NORM ("kickDecay", 0.8f);

    engine->setHeld (false);
    engine->releaseTouch (false);

    EXPECT_NORM ("kickDecay", 0.25f);
    EXPECT_NORM ("kickShapeA", 0.35f);
    EXPECT_AXIS (0, 0.5f);
    EXPECT_AXIS (1, 0.5f);
    EXPECT_TRUE (log.open.empty());

    // Going back is not a move.
    const int writes = targetWrites();
    tick();
    tick();
    EXPECT_EQ (targetWrites(), writes);
    EXPECT_FALSE (engine->isTouching());
    EXPECT_EQ (log.writesOutsideGesture, 0);
}

TEST_F (PadMotion, ReleaseWithHoldKeepsEverything)
{
    engine->setHeld (true);
    engine->beginTouch();
    moveDot (0.9f, 0.1f);
    engine->setHeld (false);
    engine->releaseTouch (true);

    EXPECT_NORM ("kickDecay", 0.9f);
    EXPECT_AXIS (0, 0.9f);
    EXPECT_TRUE (log.open.empty());

    // A second release has nothing to end.
    const int revision = engine->getRevision();
    engine->releaseTouch (false);
    EXPECT_EQ (engine->getRevision(), revision);
    EXPECT_NORM ("kickDecay", 0.9f);
}

TEST_F (PadMotion, HeldOrDrivenTouchNeverEndsByItself)
{
    engine->setHeld (true);
    moveDot (0.2f, 0.2f);
    tick (5000.0);
    EXPECT_TRUE (engine->isTouching());

    engine->setHeld (false);
    tick (1.0);
    EXPECT_FALSE (engine->isTouching());

    engine->setDrive (true);
    moveDot (0.3f, 0.3f);
    tick (5000.0);
    tick (5000.0);
    EXPECT_TRUE (engine->isTouching());

    engine->setDrive (false);
    EXPECT_FALSE (engine->isTouching());
    EXPECT_TRUE (log.open.empty());
}

// The tick sleeps while nothing is left to do and wakes on what gives it something: a move of
// the dot (at once on the message thread; from another thread at the processor's next tick),
// DRIVE, a hold, a touch that has still to end.
TEST_F (PadMotion, TheTickRunsOnlyWhileThereIsSomethingToDo)
{
    tick();
    EXPECT_FALSE (engine->isTimerRunning()) << "settled at the start";

    setAxis (0, 0.2f);
    EXPECT_TRUE (engine->isTimerRunning()) << "a move on the message thread";
    tick();
    EXPECT_TRUE (engine->isTouching());
    tick (100.0);
    EXPECT_TRUE (engine->isTimerRunning()) << "the touch has still to end";
    tick (500.0);
    EXPECT_FALSE (engine->isTouching());
    EXPECT_FALSE (engine->isTimerRunning()) << "the touch over";

    std::thread host ([this] { setAxis (1, 0.7f); });
    host.join();
    EXPECT_FALSE (engine->isTimerRunning()) << "a host's thread starts no timer";
    engine->wakeIfPending();
    EXPECT_TRUE (engine->isTimerRunning()) << "the processor's tick passes the move on";
    tick();
    EXPECT_NORM (engine->getSetup().targets[(size_t) engine->axisTarget (1)]->paramID, 0.7f);
    tick (500.0);
    EXPECT_FALSE (engine->isTimerRunning());
    engine->wakeIfPending();
    EXPECT_FALSE (engine->isTimerRunning()) << "nothing pending, nothing woken";

    engine->setDrive (true);
    EXPECT_TRUE (engine->isTimerRunning()) << "DRIVE on";
    tick (5000.0);
    tick (5000.0);
    EXPECT_TRUE (engine->isTimerRunning()) << "DRIVE keeps moving the dot";

    engine->setHeld (true);
    tick (500.0);
    tick (500.0);
    EXPECT_TRUE (engine->isTimerRunning()) << "a held touch waits for its release";
    engine->setDrive (false);
    engine->setHeld (false);
    tick (500.0);
    tick (500.0);
    EXPECT_FALSE (engine->isTimerRunning()) << "DRIVE off, hold let go";
    EXPECT_TRUE (log.open.empty());
}

//==============================================================================
TEST_F (PadMotion, SettingsChangedUnderAnOpenTouchCloseItsGestures)
{
    const std::pair<const char*, std::function<void()>> changes[] = {
        { "mode switched", [this] { engine->set ("corners", true); } },
        { "axis target changed", [this] { engine->set ("t0", "heat"); } },
        { "corner target changed", [this] { engine->set ("c1", "swing"); } },
        { "pad switched off", [this] { engine->set ("on", false); } },
        { "template applied", [this] { engine->applyTemplate (engine->getSetup().factory[6], true); } },
        { "undone", [this] { proc.undo.undo(); } },
        { "written straight into the tree", [this] { padTree().setProperty ("t3", "output", nullptr); } },
    };

    // THE HAMMER on the axes, the bellows on the corners.
    const char* const corners[4] = { "heat", "press", "tilt", "output" };

    for (int i = 0; i < 4; ++i)
        engine->set ("c" + juce::String (i), corners[i]);

    for (const auto& [what, change] : changes)
    {
        SCOPED_TRACE (what);
        engine->set ("on", true);
        proc.undo.beginNewTransaction();
        moveDot (0.3f, 0.6f);
        ASSERT_TRUE (engine->isTouching());

        change();
        EXPECT_TRUE (log.open.empty());
        EXPECT_FALSE (engine->isTouching());

        // The next move wraps whatever the pad now moves.
        moveDot (0.7f, 0.2f);
        EXPECT_EQ (log.writesOutsideGesture, 0);
        ASSERT_TRUE (log.clean());
        engine->endTouch();
    }
}

TEST_F (PadMotion, DestroyingTheEngineEndsAnOpenTouch)
{
    engine->setHeld (true);
    moveDot (0.1f, 0.9f);
    ASSERT_EQ (log.open.size(), 4u);

    engine.reset();
    EXPECT_TRUE (log.open.empty());
    EXPECT_EQ (log.begins, log.ends);
    EXPECT_TRUE (log.clean());
}

TEST_F (PadMotion, ReplacedStateEndsTheTouchAndTakesTheRestoredDot)
{
    moveDot (0.2f, 0.3f);
    ASSERT_TRUE (engine->isTouching());

    auto restored = proc.apvts.copyState();
    restored.getChildWithProperty ("id", "padX").setProperty ("value", 0.1f, nullptr);
    restored.getChildWithProperty ("id", "padY").setProperty ("value", 0.8f, nullptr);
    proc.apvts.replaceState (restored);
    ASSERT_FLOAT_EQ (axis (0), 0.1f);

    const int writes = targetWrites();
    tick();

    EXPECT_FALSE (engine->isTouching());
    EXPECT_TRUE (log.open.empty());
    EXPECT_EQ (targetWrites(), writes);
    EXPECT_FLOAT_EQ (engine->driveCentre().x, 0.1f);
    EXPECT_FLOAT_EQ (engine->driveCentre().y, 0.8f);

    tick();
    EXPECT_EQ (targetWrites(), writes);
    EXPECT_FALSE (engine->isTouching());
}

TEST_F (PadMotion, GesturesPairOverAWholeSession)
{
    // Moves, then the idle end.
    moveDot (0.6f, 0.4f);
    moveDot (0.65f, 0.45f);
    tick (500.0);

    // A press on the pad, drags, a release.
    engine->setHeld (true);
    engine->beginTouch();
    engine->beginTouch();
    moveDot (0.1f, 0.1f);
    engine->setHeld (false);
    engine->releaseTouch (false);

    // A template from the menu in the middle of a touch, then corner moves.
    moveDot (0.3f, 0.3f);
    proc.undo.beginNewTransaction();
    engine->applyTemplate (engine->getSetup().factory[11], true);
    moveDot (0.9f, 0.9f);
    moveDot (0.8f, 0.7f);

    // Undo under the touch, more moves, the idle end.
    proc.undo.undo();
    moveDot (0.2f, 0.8f);
    tick (401.0);

    // DRIVE over a host bar, then off.
    engine->setDrive (true);

    for (double ppq = 0.0; ppq < 4.0; ppq += 0.25)
    {
        engine->setClock (120.0, ppq, true);
        tick();
    }

    engine->setDrive (false);
    tick (500.0);

    // Pad off and on in the middle of a touch.
    moveDot (0.5f, 0.5f);
    engine->set ("on", false);
    moveDot (0.1f, 0.5f);
    engine->set ("on", true);
    moveDot (0.4f, 0.5f);

    // A restored state under the touch.
    proc.apvts.replaceState (proc.apvts.copyState());
    tick();
    moveDot (0.45f, 0.5f);

    // And the end while touching.
    engine.reset();

    EXPECT_GT (log.begins, 20);
    EXPECT_EQ (log.begins, log.ends);
    EXPECT_TRUE (log.open.empty());
    EXPECT_EQ (log.doubleBegins, 0);
    EXPECT_EQ (log.strayEnds, 0);
    EXPECT_EQ (log.writesOutsideGesture, 0);
}

//==============================================================================
struct DriveCase
{
    int shape;
    double phase;
    float x, y;
};

TEST (PadDrive, ShapesPassTheirLandmarks)
{
    const float s = 0.5f * std::sqrt (0.5f);
    const DriveCase cases[] = {
        { 0, 0.0, 1.0f, 0.5f }, { 0, 0.25, 0.5f, 1.0f }, { 0, 0.5, 0.0f, 0.5f }, { 0, -0.25, 0.5f, 0.0f },
        { 1, 0.125, 0.5f + s, 0.75f }, { 1, 0.25, 1.0f, 0.5f }, { 1, 0.375, 0.5f + s, 0.25f },
        { 2, 0.25, 1.0f, 0.5f }, { 2, 0.75, 0.0f, 0.5f }, { 2, 0.6, 0.5f + 0.5f * (float) std::sin (1.2 * juce::MathConstants<double>::pi), 0.5f },
        { 3, 0.0, 0.0f, 0.5f }, { 3, 0.25, 0.5f, 0.75f }, { 3, 0.5, 1.0f, 0.0f },
        // SQUARE rests in the corners, clockwise from the top-left, and glides in the first fifth.
        { 4, 0.1, 0.0f, 1.0f }, { 4, 0.35, 1.0f, 1.0f }, { 4, 0.6, 1.0f, 0.0f }, { 4, 0.85, 0.0f, 0.0f },
        { 4, 0.025, 0.0f, 0.5f }, { 4, 0.275, 0.5f, 1.0f },
        // Backwards, the same corners in the same places.
        { 4, -0.15, 0.0f, 0.0f }, { 4, -0.4, 1.0f, 0.0f }, { 4, -0.65, 1.0f, 1.0f }, { 4, -0.9, 0.0f, 1.0f },
        // Unknown shapes (DRIFT included) are circles.
        { 5, 0.25, 0.5f, 1.0f }, { 17, 0.0, 1.0f, 0.5f },
    };

    for (const auto& c : cases)
    {
        const auto p = tesk::pad::drivePoint (c.shape, c.phase, 0.5f, 0.5f, 1.0f);
        EXPECT_NEAR (p.x, c.x, 1.0e-5f) << "shape " << c.shape << " phase " << c.phase;
        EXPECT_NEAR (p.y, c.y, 1.0e-5f) << "shape " << c.shape << " phase " << c.phase;
    }

    // Size scales the span; a centre off the middle clips at the edge.
    EXPECT_NEAR (tesk::pad::drivePoint (0, 0.0, 0.5f, 0.5f, 0.5f).x, 0.75f, 1.0e-6f);
    EXPECT_FLOAT_EQ (tesk::pad::drivePoint (0, 0.0, 0.9f, 0.5f, 1.0f).x, 1.0f);
    EXPECT_FLOAT_EQ (tesk::pad::drivePoint (0, 0.5, 0.1f, 0.5f, 1.0f).x, 0.0f);
}

TEST (PadDrive, EveryShapeRepeatsItselfBackwardsAndForwards)
{
    for (int shape = 0; shape < 5; ++shape)
    {
        // BOUNCE runs its Y at one and a half times X: its figure closes every second cycle.
        const double period = shape == 3 ? 2.0 : 1.0;

        for (double p = -2.0; p < 2.0; p += 0.0625)
        {
            const auto a = tesk::pad::drivePoint (shape, p, 0.4f, 0.6f, 0.8f);
            const auto b = tesk::pad::drivePoint (shape, p + period, 0.4f, 0.6f, 0.8f);
            EXPECT_NEAR (a.x, b.x, 1.0e-5f) << "shape " << shape << " phase " << p;
            EXPECT_NEAR (a.y, b.y, 1.0e-5f) << "shape " << shape << " phase " << p;
            EXPECT_TRUE (a.x >= 0.0f && a.x <= 1.0f && a.y >= 0.0f && a.y <= 1.0f);
        }
    }
}

TEST_F (PadMotion, DriveFollowsTheHostPositionOverABar)
{
    engine->set ("size", 1.0);
    engine->set ("rate", 2);    // 1 BAR: 4 beats a cycle

    for (int shape = 0; shape < 5; ++shape)
    {
        SCOPED_TRACE ("shape " + std::to_string (shape));
        engine->set ("shape", shape);
        engine->setDrive (false);
        moveDot (0.5f, 0.5f);
        engine->setDrive (true);

        // Pre-roll, one bar, and on into the next bars.
        for (double ppq = -4.0; ppq <= 9.0; ppq += 0.25)
        {
            engine->setClock (120.0, ppq, true);
            tick();

            const auto want = tesk::pad::drivePoint (shape, ppq / 4.0, 0.5f, 0.5f, 1.0f);
            ASSERT_NEAR (axis (0), want.x, 1.0e-6f) << "ppq " << ppq;
            ASSERT_NEAR (axis (1), want.y, 1.0e-6f) << "ppq " << ppq;
        }
    }

    // SQUARE over a bar in beats: a corner per beat, backwards in pre-roll.
    const std::pair<double, juce::Point<float>> square[] = {
        { 0.5, { 0, 1 } }, { 1.5, { 1, 1 } }, { 2.5, { 1, 0 } }, { 3.5, { 0, 0 } }, { 4.5, { 0, 1 } },
        { -0.5, { 0, 0 } }, { -1.5, { 1, 0 } }, { -2.5, { 1, 1 } }, { -3.5, { 0, 1 } },
    };

    for (const auto& [ppq, corner] : square)
    {
        engine->setClock (90.0, ppq, true);
        tick();
        EXPECT_NEAR (axis (0), corner.x, 1.0e-6f) << "ppq " << ppq;
        EXPECT_NEAR (axis (1), corner.y, 1.0e-6f) << "ppq " << ppq;
    }

    // The targets follow the dot one tick later.
    tick();
    EXPECT_NORM ("kickDecay", axis (0));
    EXPECT_NORM ("kickShapeA", axis (1));
}

TEST_F (PadMotion, FreeRunningDriveKeepsTempoAndSurvivesStalls)
{
    engine->set ("size", 1.0);
    engine->set ("rate", 2);    // 1 BAR at 120 BPM: a cycle every 2 s
    engine->setClock (120.0, 7.3, false);
    engine->setDrive (true);

    // The very first tick has no time behind it.
    tick (3000.0);
    EXPECT_NEAR (axis (0), 1.0f, 1.0e-6f);
    EXPECT_NEAR (axis (1), 0.5f, 1.0e-6f);

    for (int i = 0; i < 50; ++i)
        tick (20.0);

    EXPECT_NEAR (axis (0), 0.0f, 1.0e-5f);      // 1 s: half a circle
    EXPECT_NEAR (axis (1), 0.5f, 1.0e-5f);

    // Held or OFF, the phase stands still.
    engine->setHeld (true);
    tick (200.0);
    tick (200.0);
    engine->setHeld (false);
    engine->set ("on", false);
    tick (200.0);
    engine->set ("on", true);
    tick (20.0);
    EXPECT_NEAR (axis (0), tesk::pad::drivePoint (0, 0.51, 0.5f, 0.5f, 1.0f).x, 1.0e-5f);

    for (int i = 0; i < 49; ++i)
        tick (20.0);

    EXPECT_NEAR (axis (0), 1.0f, 1.0e-5f);      // 2 s: round once
    EXPECT_NEAR (axis (1), 0.5f, 1.0e-5f);

    // A two-second stall moves it by a quarter second only: 1/8 of a cycle.
    tick (2000.0);
    const auto want = tesk::pad::drivePoint (0, 1.125, 0.5f, 0.5f, 1.0f);
    EXPECT_NEAR (axis (0), want.x, 1.0e-5f);
    EXPECT_NEAR (axis (1), want.y, 1.0e-5f);
}

TEST_F (PadMotion, DriveStartsFromTheDotAndRecentres)
{
    engine->set ("size", 0.4);
    engine->set ("rate", 0);
    moveDot (0.3f, 0.7f);
    engine->setDrive (true);
    EXPECT_FLOAT_EQ (engine->driveCentre().x, 0.3f);
    EXPECT_FLOAT_EQ (engine->driveCentre().y, 0.7f);

    engine->setClock (120.0, 0.25, true);
    tick();
    EXPECT_NEAR (axis (0), 0.3f, 1.0e-6f);
    EXPECT_NEAR (axis (1), 0.9f, 1.0e-6f);

    engine->recentreDrive();
    EXPECT_NEAR (engine->driveCentre().y, 0.9f, 1.0e-6f);
}

TEST_F (PadMotion, DriftWandersInLegsThatJoinUpAlsoBackwards)
{
    engine->set ("size", 0.6);
    engine->set ("shape", 5);
    engine->set ("rate", 0);    // one beat a cycle: a leg per sixteenth
    engine->setDrive (true);

    const auto at = [this] (double ppq)
    {
        engine->setClock (120.0, ppq, true);
        tick();
        const juce::Point<float> p (axis (0), axis (1));
        EXPECT_TRUE (p.x >= 0.2f - 1.0e-6f && p.x <= 0.8f + 1.0e-6f && p.y >= 0.2f - 1.0e-6f && p.y <= 0.8f + 1.0e-6f)
            << "ppq " << ppq << " at " << p.x << ", " << p.y;
        return p;
    };

    const auto near = [] (juce::Point<float> a, juce::Point<float> b) { return a.getDistanceFrom (b) < 1.0e-5f; };

    EXPECT_TRUE (near (at (0.0), { 0.5f, 0.5f }));     // the first leg leaves from the centre
    const auto to1 = at (0.2499);
    EXPECT_TRUE (near (at (0.25), to1));                // the next leaves from where that ended
    const auto to2 = at (0.4999);

    // Backwards into the previous quarter: a new leg from the last end point.
    const auto to3 = at (0.2499);
    EXPECT_TRUE (near (at (0.0), to2));
    EXPECT_TRUE (near (at (-0.25), to3));               // pre-roll quarters count as well

    // Pre-roll legs join up with each other as well.
    const auto toMinus1 = at (-0.0001);
    EXPECT_TRUE (near (at (-0.5), toMinus1));

    // After a restart the next leg leaves from the centre again, whatever quarter it is in.
    at (-0.25);
    engine->restartDrift();
    EXPECT_TRUE (near (at (-0.25), { 0.5f, 0.5f }));
}

TEST_F (PadMotion, AHostPositionThatIsNoNumberLeavesTheDotWhereItIs)
{
    engine->set ("size", 1.0);
    engine->set ("rate", 2);    // 1 BAR
    engine->setDrive (true);

    engine->setClock (120.0, 1.0, true);
    tick();
    EXPECT_AXIS (0, 0.5f);
    EXPECT_AXIS (1, 1.0f);

    const double broken[] = { std::numeric_limits<double>::quiet_NaN(),
                              std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity() };

    for (const int shape : { 0, 4, 5 })
    {
        SCOPED_TRACE ("shape " + std::to_string (shape));
        engine->set ("shape", shape);
        engine->restartDrift();
        const auto before = std::make_pair (log.writes[indexOf ("padX")], log.writes[indexOf ("padY")]);
        const float x = axis (0), y = axis (1);

        for (const double ppq : broken)
        {
            engine->setClock (120.0, ppq, true);
            tick();
            tick();
        }

        EXPECT_EQ (std::make_pair (log.writes[indexOf ("padX")], log.writes[indexOf ("padY")]), before);
        EXPECT_EQ (axis (0), x);
        EXPECT_EQ (axis (1), y);
    }

    // A real position again: DRIFT's first leg still leaves from the centre.
    engine->setClock (120.0, 0.0, true);
    tick();
    EXPECT_AXIS (0, 0.5f);
    EXPECT_AXIS (1, 0.5f);
}

TEST_F (PadMotion, DriftSwitchedOnInPreRollLeavesFromTheDot)
{
    engine->set ("shape", 5);
    engine->set ("rate", 0);
    moveDot (0.3f, 0.6f);
    engine->setDrive (true);

    engine->setClock (120.0, -0.25, true);
    tick();
    EXPECT_NEAR (axis (0), 0.3f, 1.0e-6f);
    EXPECT_NEAR (axis (1), 0.6f, 1.0e-6f);
}
