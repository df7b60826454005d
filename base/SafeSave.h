#pragma once

#include <juce_core/juce_core.h>

#include <sys/types.h>

#include <string>

namespace tesk::files
{

/** Every file the instrument writes (presets, kits, sequences, the MIDI map, the pad templates,
    the settings) is written whole or not at all: first to a hidden file beside it, under a name
    no listing or reader of the instrument matches, synced to the disk, then renamed over the
    target in one step. Every step is checked, so a save cut short (a crash, a killed process, a
    full disk, a failing one) leaves the old file as it was and says so, with at most a hidden
    leftover that the next start removes.

    A link is saved through: the file it leads to is replaced, in its own folder, and the link
    stays. A replaced file keeps its mode and, where the system lets us, its owner and group. */

/** How every such leftover's name ends. */
extern const char* const leftoverSuffix;

enum class Written
{
    whole,
    tooBig,         // the text would be more than the guarded reader takes: nothing is written
    wouldNotRead,   // the text would not read back (a character no XML file holds): nothing is written
    failed,         // the disk or the system refused it
    noRoom,         // the disk or the user's quota is full
    readOnly,       // the file is there and marked read-only: it is not overwritten
    folderReadOnly, // the folder takes no new file
    diskReadOnly,   // the file system is mounted read-only
    nameTooLong,    // longer than the file system takes
    busy            // the system holds it (a mount point, a running program)
};

/** Writes `xml` to `file` as above, once its text has passed the guarded reader, so that what is
    written always reads back; the old file is untouched unless the result is `whole`. */
Written writeWhole (const juce::XmlElement& xml, const juce::File& file,
                    const juce::XmlElement::TextFormat& format = {});

/** The file a path leads to through its links, as far as the kernel follows them; the path
    itself when it is no link or its links lead nowhere. */
juce::File linkedFile (const juce::File& file);

/** Why a save of `what` ("FILE", "MIDI MAP FILE", ...) was not made, for a status line in
    capitals; empty for `whole`. */
juce::String whyNotWritten (Written result, const juce::String& what);

/** Removes the leftovers of saves cut short in one of the instrument's own folders that were
    last written more than a minute before `now` (a younger one may be another instance's save
    still under way). Only plain files named exactly as a save names them go. */
void removeLeftovers (const juce::File& folder, juce::Time now = juce::Time::getCurrentTime());

/** The same for the leftovers of `file` alone, for a file that lives in a folder shared with
    other programs. */
void removeLeftoversOf (const juce::File& file, juce::Time now = juce::Time::getCurrentTime());

/** Makes the folder a file goes in, with its parents; true once it is there. Another instance
    making it at the same moment is no failure. */
bool makeFolderFor (const juce::File& file);

//==============================================================================
/** Held while a file other instances share is read, changed and written back, so that each of
    them changes only what it changed: an advisory lock (flock) on a hidden file beside the file
    a path's links lead to, which every instance takes in turn, and which goes when the lock is
    let go. Waits a few seconds at most for another instance's save; a lock that cannot be had
    (a folder that cannot be written, an instance held up) leaves the save to go ahead without
    it, as every save is whole all the same. */
class SharedFileLock
{
public:
    explicit SharedFileLock (const juce::File& file);
    ~SharedFileLock();

    bool held() const noexcept { return fd >= 0; }

    SharedFileLock (const SharedFileLock&) = delete;
    SharedFileLock& operator= (const SharedFileLock&) = delete;

private:
    std::string path;
    int fd = -1;
};

//==============================================================================
/** The calls a save makes of the system, one per step, as POSIX defines them (-1 and errno on
    failure). Tests put in their own to fail the way real disks do. */
struct SystemCalls
{
    virtual ~SystemCalls() = default;

    virtual int create (int folder, const char* name, int flags, mode_t mode);
    virtual ssize_t write (int fd, const void* data, size_t size);
    virtual int syncFile (int fd);
    virtual int close (int fd);
    virtual int rename (int folder, const char* from, const char* to);
    virtual int syncFolder (int folder);
};

/** Makes every save use `calls` until it is given null again (the system's own). */
void useSystemCalls (SystemCalls* calls) noexcept;

} // namespace tesk::files
