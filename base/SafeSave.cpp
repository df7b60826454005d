#include "base/SafeSave.h"

#include "base/XmlGuard.h"

#include <filesystem>

#include <fcntl.h>
#include <unistd.h>

namespace tesk::files
{

const char* const leftoverSuffix = ".kaldro-saving";

namespace
{

// The rename is only as lasting as the folder's own entry for it.
void syncFolder (const juce::File& folder)
{
    const int fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    if (fd >= 0)
    {
        ::fsync (fd);
        ::close (fd);
    }
}

} // namespace

Written writeWhole (const juce::XmlElement& xml, const juce::File& file, const juce::XmlElement::TextFormat& format)
{
    juce::MemoryOutputStream text;
    xml.writeTo (text, format);

    if (xml::parse (static_cast<const char*> (text.getData()), text.getDataSize()).outcome != xml::Outcome::read)
        return Written::tooBig;

    // Hidden, and ending in a suffix of its own: no listing of presets, kits or sequences and no
    // reader takes it for the file itself.
    const auto temp = file.getSiblingFile ("." + file.getFileName() + "."
                                           + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64())
                                           + leftoverSuffix);
    bool written = false;
    {
        juce::FileOutputStream out (temp);

        if (out.openedOk() && out.setPosition (0) && out.truncate().wasOk())
        {
            out.write (text.getData(), text.getDataSize());
            out.flush();    // and to the disk: a rename of a file still in the cache can land first
            written = out.getStatus().wasOk();
        }
    }

    std::error_code failed;

    if (written)
        std::filesystem::rename (temp.getFullPathName().toStdString(), file.getFullPathName().toStdString(), failed);

    if (! written || failed)
    {
        temp.deleteFile();
        return Written::failed;
    }

    syncFolder (file.getParentDirectory());
    return Written::whole;
}

void removeLeftovers (const juce::File& folder, juce::Time now)
{
    if (! folder.isDirectory())
        return;

    const auto oldest = now - juce::RelativeTime::minutes (1);

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, juce::String ("*") + leftoverSuffix,
                                                            juce::File::findFiles))
    {
        const auto f = entry.getFile();

        if (f.getFileName().startsWithChar ('.') && f.getLastModificationTime() < oldest)
            f.deleteFile();
    }
}

} // namespace tesk::files
