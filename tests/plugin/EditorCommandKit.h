#pragma once

// An editor whose menus are caught instead of shown, with the processor's history read back as
// the labels of its steps.

#include "EditorKit.h"
#include "MenuKit.h"

#include "engine/Values.h"
#include "ui/HistoryPanel.h"
#include "base/UndoNames.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace tesk::test
{

class EditorCommands : public ::testing::Test
{
protected:
    struct Shown
    {
        std::vector<MenuRow> rows;
        juce::Component* target = nullptr;
        std::function<void (int)> done;
        int rowHeight = 0, minimumWidth = 0;     // as the options ask; 0 is JUCE's own
    };

    void open (juce::AudioProcessor::WrapperType type = juce::AudioProcessor::wrapperType_Undefined)
    {
        juce::StringPairArray settings;
        settings.set ("boxesSeen", "1");
        rig = std::make_unique<EditorRig> (type, settings);
        rig->editor->setPopUp ([this] (juce::PopupMenu m, juce::PopupMenu::Options o, std::function<void (int)> done)
        {
            menus.push_back ({ rowsOf (m), o.getTargetComponent(), std::move (done), o.getStandardItemHeight(), o.getMinimumWidth() });
        });
        forget();
    }

    void SetUp() override { open(); }
    void TearDown() override { rig.reset(); }

    TeskKaldroEditor& editor() { return *rig->editor; }
    TeskKaldroProcessor& proc() { return *rig->processor; }
    tesk::kaldro::Values now() { return proc().values(); }

    /** Sets values outside the history, then starts it afresh. */
    void prepare (const std::vector<std::pair<int, float>>& changes)
    {
        setOutsideHistory (proc(), changes);
        forget();
    }

    void forget()
    {
        tesk::test::Probe::undoManager (proc()).clearUndoHistory();
        menus.clear();
    }

    int steps() { return proc().history().undoNames().size(); }
    juce::String lastStep() { return tesk::undo::labelOf (proc().history().undoName()); }

    /** Answers the last caught menu. */
    void choose (int result)
    {
        ASSERT_FALSE (menus.empty());
        menus.back().done (result);
    }

    std::unique_ptr<EditorRig> rig;
    std::vector<Shown> menus;
};

} // namespace tesk::test
