#include "processor/UndoHistory.h"

namespace tesk::kaldro
{

struct EditHistory::Mark
{
    bool done = true;       // the step is in force (performed or redone, not undone)
    bool joined = false;    // something was added to the step's transaction after it
    bool kept = true;       // the history still holds the step
    juce::String name;      // the step's name once marked
};

namespace
{
    /** Rides at the end of a step's transaction and changes nothing: it only watches the step. */
    class StepMarker : public juce::UndoableAction
    {
    public:
        explicit StepMarker (std::shared_ptr<EditHistory::Mark> m) : mark (std::move (m)) {}
        ~StepMarker() override { mark->kept = false; }

        bool perform() override { mark->done = true; return true; }
        bool undo() override { mark->done = false; return true; }
        int getSizeInUnits() override { return 0; }

        // The undo manager offers every later action of the same transaction to its last one.
        juce::UndoableAction* createCoalescedAction (juce::UndoableAction*) override
        {
            mark->joined = true;
            return nullptr;
        }

    private:
        std::shared_ptr<EditHistory::Mark> mark;
    };
}

std::shared_ptr<EditHistory::Mark> UndoHistory::markOpenStep()
{
    // Every change opens a new transaction; it holds actions only when the change was recorded.
    if (! openStepHoldsChanges())
        return nullptr;

    auto mark = std::make_shared<Mark>();

    if (! undoManager.perform (new StepMarker (mark)))
        return nullptr;

    mark->name = undoManager.getUndoDescription();
    return mark;
}

void UndoHistory::takeBack (std::shared_ptr<Mark> mark)
{
    // Only while the marked step is still the latest one, untouched; otherwise the history
    // moved on (another edit, a MIDI action, an undo) and is left as it is.
    if (mark != nullptr && mark->kept && mark->done && ! mark->joined
        && undoManager.canUndo() && undoManager.getUndoDescription() == mark->name)
        stepped (undoManager.undo());
}

} // namespace tesk::kaldro
