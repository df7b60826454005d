#pragma once

#include "processor/EditorModel.h"

#include <functional>

namespace tesk::kaldro
{

/** The editor's view of an undo manager: the few things it does with the history, so that no
    view reaches the manager's transactions itself. */
class UndoHistory final : public EditHistory
{
public:
    explicit UndoHistory (juce::UndoManager& manager) : undoManager (manager) {}

    bool undo() override                            { return stepped (undoManager.undo()); }
    bool redo() override                            { return stepped (undoManager.redo()); }
    bool canUndo() const override                   { return undoManager.canUndo(); }
    bool canRedo() const override                   { return undoManager.canRedo(); }
    juce::StringArray undoNames() const override    { return undoManager.getUndoDescriptions(); }
    juce::StringArray redoNames() const override    { return undoManager.getRedoDescriptions(); }
    juce::String undoName() const override          { return undoManager.getUndoDescription(); }

    bool openStepHoldsChanges() const override      { return undoManager.getNumActionsInCurrentTransaction() > 0; }
    void nameOpenStep (const juce::String& name) override { undoManager.setCurrentTransactionName (name); }
    void dropOpenStep() override                    { undoManager.undoCurrentTransactionOnly(); }

    std::shared_ptr<Mark> markOpenStep() override;
    void takeBack (std::shared_ptr<Mark> mark) override;

    /** Told after every undo or redo made through this history, once the step is through. */
    std::function<void()> onStepped;

private:
    bool stepped (bool done)
    {
        if (done && onStepped)
            onStepped();
        return done;
    }

    juce::UndoManager& undoManager;

    JUCE_DECLARE_NON_COPYABLE (UndoHistory)
};

} // namespace tesk::kaldro
