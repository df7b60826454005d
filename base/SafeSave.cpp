#include "base/SafeSave.h"

#include "base/XmlGuard.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>

#include <chrono>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tesk::files
{

const char* const leftoverSuffix = ".kaldro-saving";

//==============================================================================
int SystemCalls::create (int folder, const char* name, int flags, mode_t mode) { return ::openat (folder, name, flags, mode); }
ssize_t SystemCalls::write (int fd, const void* data, size_t size)             { return ::write (fd, data, size); }
int SystemCalls::syncFile (int fd)                                             { return ::fsync (fd); }
int SystemCalls::close (int fd)                                                { return ::close (fd); }
int SystemCalls::rename (int folder, const char* from, const char* to)         { return ::renameat (folder, from, folder, to); }
int SystemCalls::syncFolder (int folder)                                       { return ::fsync (folder); }

namespace
{

SystemCalls systemsOwn;
std::atomic<SystemCalls*> injected { nullptr };

SystemCalls& calls() noexcept
{
    auto* c = injected.load();
    return c != nullptr ? *c : systemsOwn;
}

constexpr size_t hexDigits = 16;
constexpr int maxLinks = 40;        // as the kernel follows them

size_t suffixLength() noexcept { return std::strlen (leftoverSuffix); }

// "." + name + "." + 16 hex digits + suffix: what a leftover adds to the name it stands for.
size_t addedLength() noexcept { return 2 + hexDigits + suffixLength(); }

long nameMaxOf (int folder) noexcept
{
    const long n = ::fpathconf (folder, _PC_NAME_MAX);
    return n > 0 ? n : 255;
}

// The part of `name` a leftover carries: cut to fit the file system, never inside a character.
std::string leftoverStem (const std::string& name, long nameMax)
{
    const auto room = (size_t) std::max (1L, nameMax - (long) addedLength());
    auto cut = std::min (name.size(), room);

    while (cut > 0 && cut < name.size() && ((unsigned char) name[cut] & 0xc0) == 0x80)
        --cut;

    return name.substr (0, cut);
}

// A fresh hidden name for a save of `name`.
std::string leftoverName (const std::string& name, long nameMax)
{
    std::random_device device;
    const auto n = ((unsigned long long) device() << 32) ^ device();
    char hex[hexDigits + 1];
    std::snprintf (hex, sizeof (hex), "%016llx", n);

    std::string result (1, '.');
    result.append (leftoverStem (name, nameMax)).append (1, '.').append (hex).append (leftoverSuffix);
    return result;
}

// Exactly the form writeWhole gives its temporary files; `stem`, when given, must be the one.
bool isLeftoverName (const std::string& entry, const std::string* stem)
{
    const auto tail = 1 + hexDigits + suffixLength();

    if (entry.size() < 2 + tail || entry[0] != '.' || entry.compare (entry.size() - suffixLength(), std::string::npos, leftoverSuffix) != 0)
        return false;

    const auto dot = entry.size() - tail;

    if (entry[dot] != '.')
        return false;

    for (size_t i = dot + 1; i < dot + 1 + hexDigits; ++i)
        if (! ((entry[i] >= '0' && entry[i] <= '9') || (entry[i] >= 'a' && entry[i] <= 'f')))
            return false;

    return stem == nullptr || (dot - 1 == stem->size() && entry.compare (1, dot - 1, *stem) == 0);
}

Written outcomeOf (int error) noexcept
{
    switch (error)
    {
        case ENOSPC:
        case EDQUOT:        return Written::noRoom;
        case ENAMETOOLONG:  return Written::nameTooLong;
        case EBUSY:
        case ETXTBSY:       return Written::busy;
        case EROFS:         return Written::diskReadOnly;
        default:            return Written::failed;
    }
}

// Making the hidden file beside the target is the first write into its folder.
Written outcomeOfCreating (int error) noexcept
{
    return error == EACCES || error == EPERM ? Written::folderReadOnly : outcomeOf (error);
}

// Follows links to the file a save must replace; a path with nothing there yet is its own
// target, so a link to a file not made yet makes it.
bool followLinks (std::string& path, int& error)
{
    // As many links as the kernel follows, then the file they lead to.
    for (int hop = 0; hop <= maxLinks; ++hop)
    {
        struct stat st {};

        if (::lstat (path.c_str(), &st) != 0)
        {
            error = errno;
            return error == ENOENT;
        }

        if (! S_ISLNK (st.st_mode))
            return true;

        if (hop == maxLinks)
            break;

        std::string target (4096, '\0');
        const auto n = ::readlink (path.c_str(), target.data(), target.size());

        if (n <= 0 || (size_t) n >= target.size())
        {
            error = n < 0 ? errno : ENAMETOOLONG;
            return false;
        }

        target.resize ((size_t) n);
        path = target[0] == '/' ? target : (std::filesystem::path (path).parent_path() / target).string();
    }

    error = ELOOP;
    return false;
}

// Root may write anything, yet a file its owner marked read-only is still not written over.
bool isReadOnly (const struct stat& st, int folder, const char* name) noexcept
{
    if (::geteuid() == 0 || ::geteuid() == st.st_uid)
        return (st.st_mode & S_IWUSR) == 0;

    return ::faccessat (folder, name, W_OK, AT_EACCESS) != 0 && errno == EACCES;
}

// A folder the user may write into but not list (mode 0311) takes a save all the same: it is
// reached by path alone then, and its entry cannot be synced.
struct Folder
{
    explicit Folder (const std::string& path)
        : fd (open (path, O_RDONLY)), listable (fd >= 0)
    {
        if (fd < 0 && errno == EACCES)
            fd = open (path, O_PATH);
    }

    ~Folder() { if (fd >= 0) ::close (fd); }
    Folder (const Folder&) = delete;
    Folder& operator= (const Folder&) = delete;

    static int open (const std::string& path, int mode) { return ::open (path.c_str(), mode | O_DIRECTORY | O_CLOEXEC); }

    int fd;
    const bool listable;
};

// The temporary file from its creation to the rename; whatever fails on the way removes it.
class Temporary
{
public:
    Temporary (int folderFd, std::string fileName, bool replacing) : folder (folderFd), name (std::move (fileName))
    {
        // Private while it is written: a file that was readable by its owner alone stays so.
        fd = calls().create (folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, replacing ? 0600 : 0666);
        createError = fd < 0 ? errno : 0;
    }

    ~Temporary()
    {
        if (fd >= 0)
            calls().close (fd);

        if (! renamed && fd != notCreated)
            ::unlinkat (folder, name.c_str(), 0);
    }

    Temporary (const Temporary&) = delete;
    Temporary& operator= (const Temporary&) = delete;

    bool created() const noexcept { return fd >= 0; }
    int whyNotCreated() const noexcept { return createError; }

    int writeAll (const char* data, size_t size)
    {
        while (size > 0)
        {
            const auto n = calls().write (fd, data, size);

            if (n < 0 && errno == EINTR)
                continue;

            if (n < 0)
                return errno;

            if (n == 0)
                return ENOSPC;      // no progress: a full disk that does not say so

            data += n;
            size -= (size_t) n;
        }

        return 0;
    }

    // A replaced file keeps its owner, group and mode. Where its group cannot be kept, the
    // group loses its access rather than pass it to the user's own group.
    int takeOver (const struct stat& st) const
    {
        auto mode = st.st_mode & 07777;

        if (::fchown (fd, st.st_uid, st.st_gid) != 0 && ::fchown (fd, (uid_t) -1, st.st_gid) != 0)
            mode &= ~(mode_t) (S_IRWXG | S_ISGID);

        return ::fchmod (fd, mode) == 0 ? 0 : errno;
    }

    int finish (size_t expectedSize)
    {
        if (calls().syncFile (fd) != 0)
            return errno;

        // A write that claimed more than it wrote shows here, before the old file is gone.
        struct stat st {};

        if (::fstat (fd, &st) != 0)
            return errno;

        if ((size_t) st.st_size != expectedSize)
            return EIO;

        const int result = calls().close (fd);
        fd = closed;
        return result == 0 ? 0 : errno;
    }

    int renameTo (const std::string& target)
    {
        if (calls().rename (folder, name.c_str(), target.c_str()) != 0)
            return errno;

        renamed = true;
        return 0;
    }

private:
    static constexpr int notCreated = -1, closed = -2;

    const int folder;
    const std::string name;
    int fd = notCreated, createError = 0;
    bool renamed = false;
};

} // namespace

//==============================================================================
namespace
{
    // An attribute's value as JUCE wrote it, its escapes undone. Built in a std::string, which
    // grows by doubling: a juce::String copies itself whole at each append.
    std::string unescaped (std::string_view value)
    {
        std::string out;
        out.reserve (value.size());

        for (size_t i = 0; i < value.size();)
        {
            const auto end = value[i] == '&' ? value.find (';', i) : std::string_view::npos;

            if (end == std::string_view::npos)
            {
                out += value[i++];
                continue;
            }

            const auto entity = value.substr (i + 1, end - i - 1);

            if (entity == "lt")         out += '<';
            else if (entity == "gt")    out += '>';
            else if (entity == "quot")  out += '"';
            else if (entity == "apos")  out += '\'';
            else if (entity == "amp")   out += '&';
            else if (! entity.empty() && entity[0] == '#')
                out += juce::String::charToString ((juce::juce_wchar) juce::String (std::string (entity.substr (1))).getIntValue()).toStdString();
            else
                out.append (value.substr (i, end + 1 - i));

            i = end + 1;
        }

        return out;
    }

    // The comments a reader carried as elements are written back as comments, their line ends as
    // the rest of the text has them. No element of another name is written so: a name that
    // starts like this one is no XML name.
    std::string withComments (std::string_view text, const char* newLine)
    {
        const auto open = std::string ("<") + xml::commentTag + " text=\"";
        std::string out;
        out.reserve (text.size());
        size_t from = 0;

        for (auto at = text.find (open); at != std::string_view::npos; at = text.find (open, from))
        {
            const auto valueStart = at + open.size();
            const auto valueEnd = text.find ('"', valueStart);

            // Anything else stays as it is, and the read-back refuses it.
            if (valueEnd == std::string_view::npos || text.substr (valueEnd, 3) != "\"/>")
            {
                out.append (text.substr (from, valueStart - from));
                from = valueStart;
                continue;
            }

            out.append (text.substr (from, at - from)).append ("<!--");

            // The reader hands on only what a comment may hold, which goes back as it came;
            // two hyphens would end a comment early, and one at its end would too.
            const auto comment = unescaped (text.substr (valueStart, valueEnd - valueStart));
            for (size_t i = 0; i < comment.size(); ++i)
            {
                if (comment[i] == '\n' && newLine != nullptr)
                    out += newLine;
                else
                    out += comment[i];

                if (comment[i] == '-' && (i + 1 == comment.size() || comment[i + 1] == '-'))
                    out += ' ';
            }

            out.append ("-->");
            from = valueEnd + 3;
        }

        return out.append (text.substr (from));
    }
}

Written writeWhole (const juce::XmlElement& xml, const juce::File& file, const juce::XmlElement::TextFormat& format)
{
    juce::MemoryOutputStream text;
    xml.writeTo (text, format);

    if (const std::string_view written (static_cast<const char*> (text.getData()), text.getDataSize());
        written.find (xml::commentTag) != std::string_view::npos)
    {
        const auto restored = withComments (written, format.newLineChars);
        text.reset();
        text.write (restored.data(), restored.size());
    }

    if (const auto back = xml::parse (static_cast<const char*> (text.getData()), text.getDataSize()).outcome; back != xml::Outcome::read)
        return back == xml::Outcome::tooBig ? Written::tooBig : Written::wouldNotRead;

    auto target = file.getFullPathName().toStdString();
    int error = 0;

    if (file == juce::File() || ! followLinks (target, error))
        return outcomeOf (error);

    const std::filesystem::path path (target);
    const auto name = path.filename().string();
    const Folder folder (path.parent_path().string());

    if (folder.fd < 0)
        return outcomeOf (errno);

    const auto nameMax = nameMaxOf (folder.fd);

    if ((long) name.size() > nameMax)
        return Written::nameTooLong;

    struct stat present {};
    const bool replacing = ::fstatat (folder.fd, name.c_str(), &present, AT_SYMLINK_NOFOLLOW) == 0;

    if (! replacing && errno != ENOENT)
        return outcomeOf (errno);

    if (replacing && ! S_ISREG (present.st_mode))
        return Written::failed;

    if (replacing && isReadOnly (present, folder.fd, name.c_str()))
        return Written::readOnly;

    // Hidden, and ending in a suffix of its own: no listing of presets, kits or sequences and no
    // reader takes it for the file itself. A name met by chance is drawn again.
    std::unique_ptr<Temporary> temp;

    for (int attempt = 0; attempt < 4; ++attempt)
    {
        temp = std::make_unique<Temporary> (folder.fd, leftoverName (name, nameMax), replacing);

        if (temp->created() || temp->whyNotCreated() != EEXIST)
            break;
    }

    if (! temp->created())
        return outcomeOfCreating (temp->whyNotCreated());

    if (const int failed = temp->writeAll (static_cast<const char*> (text.getData()), text.getDataSize()))
        return outcomeOf (failed);

    if (replacing)
        if (const int failed = temp->takeOver (present))
            return outcomeOf (failed);

    // On the disk before the rename: a rename of a file still in the cache can land first.
    if (const int failed = temp->finish (text.getDataSize()))
        return outcomeOf (failed);

    if (const int failed = temp->renameTo (name))
        return outcomeOf (failed);

    // The rename is only as lasting as the folder's own entry for it. A file system that cannot
    // sync a folder says so with EINVAL; that is no failure of the save.
    if (folder.listable && calls().syncFolder (folder.fd) != 0 && errno != EINVAL && errno != ENOTSUP)
        return outcomeOf (errno);

    return Written::whole;
}

juce::File linkedFile (const juce::File& file)
{
    auto path = file.getFullPathName().toStdString();
    int error = 0;
    return file != juce::File() && followLinks (path, error) ? juce::File (path) : file;
}

juce::String whyNotWritten (Written result, const juce::String& what)
{
    switch (result)
    {
        case Written::whole:        return {};
        case Written::tooBig:       return "THE " + what + " WOULD BE TOO BIG";
        case Written::wouldNotRead: return "THE " + what + " WOULD NOT READ BACK";
        case Written::noRoom:       return "NO ROOM ON THE DISK FOR THE " + what;
        case Written::readOnly:     return "THE " + what + " IS READ-ONLY";
        case Written::folderReadOnly: return "THE FOLDER OF THE " + what + " IS READ-ONLY";
        case Written::diskReadOnly: return "THE DISK OF THE " + what + " IS READ-ONLY";
        case Written::nameTooLong:  return "THE NAME OF THE " + what + " IS TOO LONG";
        case Written::busy:         return "THE " + what + " IS IN USE BY THE SYSTEM";
        case Written::failed:
        default:                    return "CANNOT WRITE THE " + what;
    }
}

//==============================================================================
namespace
{

// Removes the old leftovers in `folder`: of every name, or only of `fileName` when given.
void removeMatching (const juce::File& folder, const juce::String& fileName, juce::Time now)
{
    const Folder dir (folder.getFullPathName().toStdString());

    if (dir.fd < 0)
        return;

    const auto stem = leftoverStem (fileName.toStdString(), nameMaxOf (dir.fd));
    const auto* onlyOf = fileName.isEmpty() ? nullptr : &stem;
    const auto oldest = (time_t) (now - juce::RelativeTime::minutes (1)).toMilliseconds() / 1000;
    const int listed = ::dup (dir.fd);
    auto* listing = listed >= 0 ? ::fdopendir (listed) : nullptr;

    if (listing == nullptr)
    {
        if (listed >= 0)
            ::close (listed);

        return;
    }

    while (const auto* entry = ::readdir (listing))
    {
        struct stat st {};

        if (isLeftoverName (entry->d_name, onlyOf)
            && ::fstatat (dir.fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0
            && S_ISREG (st.st_mode) && st.st_mtime < oldest)
            ::unlinkat (dir.fd, entry->d_name, 0);
    }

    ::closedir (listing);
}

} // namespace

void removeLeftovers (const juce::File& folder, juce::Time now)
{
    removeMatching (folder, {}, now);
}

void removeLeftoversOf (const juce::File& file, juce::Time now)
{
    removeMatching (file.getParentDirectory(), file.getFileName(), now);
}

namespace
{
    // Each level in turn, a level made meanwhile by another instance counting as made.
    bool makeFolder (const juce::File& folder, int depth)
    {
        if (folder.isDirectory())
            return true;

        const auto parent = folder.getParentDirectory();

        if (parent == folder || depth > 64 || ! makeFolder (parent, depth + 1))
            return false;

        return ::mkdir (folder.getFullPathName().toRawUTF8(), 0777) == 0 || folder.isDirectory();
    }
}

bool makeFolderFor (const juce::File& file)
{
    return makeFolder (file.getParentDirectory(), 0);
}

//==============================================================================
SharedFileLock::SharedFileLock (const juce::File& file)
{
    if (file == juce::File())
        return;

    const auto real = linkedFile (file);
    path = real.getSiblingFile ("." + real.getFileName() + ".kaldro-lock").getFullPathName().toStdString();

    // Another instance's save holds it for the time of one write and sync: waits of a
    // millisecond growing to 20, for five seconds in all at most.
    int waitedMs = 0;

    for (int pause = 1; waitedMs < 5000;)
    {
        fd = ::open (path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);

        if (fd < 0)
            return;

        if (::flock (fd, LOCK_EX | LOCK_NB) == 0)
        {
            // Its holder removes the file before it lets go: a lock taken on a file that is no
            // longer at the path (or not the one there now) is no lock, and is taken again.
            struct stat held {}, there {};

            if (::fstat (fd, &held) == 0 && ::stat (path.c_str(), &there) == 0
                 && held.st_dev == there.st_dev && held.st_ino == there.st_ino)
                return;

            // Counted against the wait too, so that a lock file replaced over and over cannot
            // keep a save here for ever.
            ::close (fd);
            fd = -1;
            ++waitedMs;
            continue;
        }

        const int error = errno;
        ::close (fd);
        fd = -1;

        if (error != EWOULDBLOCK && error != EINTR)
            return;

        std::this_thread::sleep_for (std::chrono::milliseconds (pause));
        waitedMs += pause;
        pause = std::min (pause * 2, 20);
    }
}

SharedFileLock::~SharedFileLock()
{
    if (fd < 0)
        return;

    ::unlink (path.c_str());
    ::close (fd);
}

void useSystemCalls (SystemCalls* c) noexcept
{
    injected.store (c);
}

} // namespace tesk::files
