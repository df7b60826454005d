#include "processor/PluginProcessor.h"

void TeskKaldroProcessor::makePadEngine()
{
    // The templates file sits beside the preset folder; nothing reads it until the pad panel asks.
    const auto templates = tesk::kaldro::userPresetFolder().getParentDirectory().getChildFile ("Pad Templates.xml");
    padEngine = std::make_unique<tesk::pad::Engine> (apvts, tesk::pad::makeSetup (apvts, templates));
    editHistory.onStepped = [this] { if (padEngine != nullptr) padEngine->historyStepped(); };
}

void TeskKaldroProcessor::sendClockToPad (double bpm, double ppq, bool sync) noexcept
{
    if (padEngine != nullptr)
        padEngine->setClock (bpm, ppq, sync);
}
