#include "editor/EditorMenus.h"

// The standalone application's window and its device settings are JUCE's own, compiled into the
// standalone alone; the application lends this shared code the two things it asks of them.
namespace
{
tesk::kaldro::ui::StandaloneDevices& lent()
{
    static tesk::kaldro::ui::StandaloneDevices devices;
    return devices;
}
} // namespace

void tesk::kaldro::ui::lendStandaloneDevices (StandaloneDevices devices)
{
    lent() = std::move (devices);
}

bool tesk::kaldro::ui::openStandalonePorts()
{
    if (lent().openSettings == nullptr)
        return false;
    lent().openSettings();
    return true;
}

bool tesk::kaldro::ui::standaloneSilent()
{
    return lent().silent != nullptr && lent().silent();
}
