#include "processor/MidiMap.h"

#include "base/SafeSave.h"
#include "base/XmlGuard.h"
#include "engine/Values.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>
#include <thread>

namespace tesk
{

namespace
{

const juce::Identifier mapType { "MIDI_MAP" };
const juce::Identifier linkType { "LINK" };
const juce::Identifier channelKey { "channel" };
const juce::Identifier ccKey { "cc" };
const juce::Identifier paramKey { "param" };
const juce::Identifier actionKey { "action" };

// Far beyond any channel, controller or action, small enough never to overflow when used.
constexpr juce::int64 integerLimit = 1000000000000LL;

// The leading integer of a property, read as String::getIntValue reads it (leading blanks, a minus
// sign, ASCII digits, the rest ignored; a plus sign is no number) but saturating where that would
// overflow. Nothing when no digit leads.
std::optional<juce::int64> readInteger (const juce::var& value)
{
    if (value.isInt() || value.isInt64() || value.isBool())
        return juce::jlimit (-integerLimit, integerLimit, (juce::int64) value);

    if (value.isDouble())
    {
        const double d = value;

        if (! std::isfinite (d))
            return std::nullopt;

        return (juce::int64) juce::jlimit ((double) -integerLimit, (double) integerLimit, d);
    }

    const auto text = value.toString().trimStart();
    auto p = text.getCharPointer();
    bool negative = false;

    if (*p == '-')
    {
        negative = true;
        ++p;
    }

    auto isDigit = [] (juce::juce_wchar c) { return c >= '0' && c <= '9'; };

    if (! isDigit (*p))
        return std::nullopt;

    juce::int64 n = 0;

    for (; isDigit (*p); ++p)
        n = juce::jmin (integerLimit, n * 10 + (juce::int64) (*p - '0'));

    return negative ? -n : n;
}

// A whole number and nothing else (blanks around it aside), as this instrument writes a channel
// and a controller; nothing for any other text.
std::optional<juce::int64> readWhole (const juce::var& value)
{
    if (value.isDouble() && (double) value != std::floor ((double) value))
        return std::nullopt;

    if (value.isString())
    {
        const auto text = value.toString().trim();
        const auto digits = text.startsWithChar ('-') ? text.substring (1) : text;

        if (digits.isEmpty() || ! digits.containsOnly ("0123456789"))
            return std::nullopt;
    }

    return readInteger (value);
}

// A tree holds no text: the text between a file's elements is carried as a child of this
// type, which no XML name can be, its text in "text".
const juce::Identifier textType { "#text" };
const juce::Identifier textKey { "text" };

// The map file as a tree, and back, its text kept.
juce::ValueTree treeOfFile (const juce::XmlElement& xml)
{
    juce::ValueTree tree (xml.getTagName());

    for (int i = 0; i < xml.getNumAttributes(); ++i)
        tree.setProperty (xml.getAttributeName (i), xml.getAttributeValue (i), nullptr);

    for (auto* child : xml.getChildIterator())
    {
        if (! child->isTextElement())
        {
            tree.appendChild (treeOfFile (*child), nullptr);
            continue;
        }

        juce::ValueTree text (textType);
        text.setProperty (textKey, child->getText(), nullptr);
        tree.appendChild (text, nullptr);
    }

    return tree;
}

std::unique_ptr<juce::XmlElement> fileOfTree (const juce::ValueTree& tree)
{
    if (tree.hasType (textType))
        return std::unique_ptr<juce::XmlElement> (juce::XmlElement::createTextElement (tree[textKey].toString()));

    auto element = tree.getType().toString() == xml::commentTag ? xml::makeComment ({})
                                                                 : std::make_unique<juce::XmlElement> (tree.getType());

    for (int i = 0; i < tree.getNumProperties(); ++i)
        element->setAttribute (tree.getPropertyName (i), tree[tree.getPropertyName (i)].toString());

    // From the last: JUCE's own append walks the whole list each time.
    for (int i = tree.getNumChildren(); --i >= 0;)
        element->prependChildElement (fileOfTree (tree.getChild (i)).release());

    return element;
}

} // namespace

//==============================================================================
MidiMap::MidiMap (std::vector<juce::RangedAudioParameter*> parameters, const juce::String& productName,
                  const juce::File& mapFile, std::vector<std::atomic<float>*> played)
    : params (std::move (parameters)),
      name (productName),
      file (mapFile == juce::File() ? getUserFile (productName) : mapFile),
      playedValues ([&]
      {
          played.resize (params.size(), nullptr);
          return std::move (played);
      }()),
      moves (std::make_unique<Move[]> (params.size())),
      queue (params.size() + 1, 0),
      fifo ((int) params.size() + 1)      // one place stays empty in an AbstractFifo
{
    loadFile();
}

juce::File MidiMap::getUserFile (const juce::String& productName)
{
    return juce::File::getSpecialLocation (juce::File::userMusicDirectory)
        .getChildFile ("Pavikor")
        .getChildFile (productName)
        .getChildFile ("MIDI Map.xml");
}

juce::File MidiMap::defaultFile() const
{
    return file;
}

void MidiMap::loadFile()
{
    const auto doc = xml::read (file);
    problem = problemOf (doc);

    if (doc.root != nullptr && problem.isEmpty())
        fromTree (treeOfFile (*doc.root), false);
}

juce::String MidiMap::problemOf (const xml::Document& doc) const
{
    const auto found = doc.problemWithRoot (mapType.toString());
    return found.isEmpty() ? found : "THE MIDI MAP FILE " + found;
}

std::vector<MidiMap::Link> MidiMap::getLinks() const
{
    return linksOf (slotsNow());
}

std::vector<MidiMap::Link> MidiMap::linksOf (const Slots& slots)
{
    std::vector<Link> links;

    for (int index = 0; index < numSlots; ++index)
    {
        const int value = slots[(size_t) index];

        if (value > 0)
            links.push_back ({ index / numControllers + 1, index % numControllers, value - 1 });
    }

    return links;
}

MidiMap::Reading MidiMap::read (const juce::ValueTree& child) const
{
    // Only a link on a real channel and controller is one to act on; whatever else a file holds
    // (a channel 17, another element with a "param") is carried, never played.
    if (! child.hasType (linkType) || ! child.hasProperty (channelKey) || ! child.hasProperty (ccKey))
        return {};

    const auto channel = readWhole (child[channelKey]);
    const auto cc = readWhole (child[ccKey]);

    if (! channel || ! cc || *channel < 1 || *channel > numChannels || *cc < 0 || *cc >= numControllers)
        return {};

    const int index = slotIndex ((int) *channel, (int) *cc);

    if (child.hasProperty (actionKey))
    {
        const auto n = readInteger (child[actionKey]);

        if (n.has_value() && *n >= 0 && *n < numActions)
            return { Reading::ours, index, (int32_t) (actionSlotBase + *n) };

        return { n.has_value() && *n >= numActions ? Reading::later : Reading::other, index };
    }

    if (! child.hasProperty (paramKey))
        return {};

    const auto id = child[paramKey].toString();
    const auto known = std::find_if (params.begin(), params.end(),
                                     [&id] (const auto* p) { return p != nullptr && p->getParameterID() == id; });

    if (known != params.end())
        return { Reading::ours, index, (int32_t) (known - params.begin()) + 1 };

    return { id.isNotEmpty() ? Reading::later : Reading::other, index };
}

juce::ValueTree MidiMap::linkOf (int index, int32_t value) const
{
    juce::ValueTree child (linkType);
    child.setProperty (channelKey, index / numControllers + 1, nullptr);
    child.setProperty (ccKey, index % numControllers, nullptr);
    const int target = value - 1;

    if (target >= actionBase)
    {
        child.setProperty (actionKey, target - actionBase, nullptr);
    }
    else if (target < (int) params.size())
    {
        if (auto* param = params[(size_t) target])
            child.setProperty (paramKey, param->getParameterID(), nullptr);
    }

    return child;
}

juce::ValueTree MidiMap::linksTree (const Slots& slots) const
{
    juce::ValueTree tree (mapType);

    for (int index = 0; index < numSlots; ++index)
        if (const auto value = slots[(size_t) index]; value > 0)
            tree.appendChild (linkOf (index, value), nullptr);

    return tree;
}

MidiMap::Slots MidiMap::slotsNow() const noexcept
{
    Slots now {};

    for (size_t i = 0; i < now.size(); ++i)
        now[i] = slot[i].load();

    return now;
}

juce::ValueTree MidiMap::changed (const juce::ValueTree& onDisk, const Slots& now, const Slots& base, bool restoring) const
{
    juce::ValueTree tree (mapType);
    tree.copyPropertiesFrom (onDisk, nullptr);

    // What goes to the file: a restore's links where both their controller and their target are
    // free in it; else the slots this map changed since the file and it last agreed, and the
    // targets it linked there (a learn moves its target: its links elsewhere go).
    std::vector<bool> mine ((size_t) numSlots, false), written ((size_t) numSlots, false);
    std::vector<bool> taken ((size_t) numSlots, false);
    std::set<int32_t> moved;
    const auto dropLater = laterDropped.load();

    if (restoring)
    {
        std::map<int32_t, bool> linked;

        for (const auto& child : onDisk)
            if (const auto r = read (child); r.kind != Reading::other)
            {
                taken[(size_t) r.slot] = true;
                linked[r.value] = r.kind == Reading::ours;
            }

        for (size_t i = 0; i < now.size(); ++i)
            mine[i] = now[i] != 0 && ! taken[i] && ! linked.count (now[i]);
    }
    else
    {
        for (size_t i = 0; i < now.size(); ++i)
        {
            mine[i] = now[i] != base[i];

            if (mine[i] && now[i] != 0)
                moved.insert (now[i]);
        }
    }

    // Which of the file's elements stay: every one but a link this map took away or replaced,
    // and a later version's link whose controller this map took or whose all were forgotten.
    const auto stays = [&] (const Reading& r) -> bool
    {
        const auto i = (size_t) r.slot;

        if (r.kind == Reading::later)
            return ! dropLater && (restoring || ! mine[i] || now[i] == 0);

        if (r.kind != Reading::ours || restoring)
            return true;

        if (! mine[i])
            return moved.count (r.value) == 0 || now[i] == r.value;

        // A link that is already what this map made stays in its place, as it came; one this
        // map took away goes, and one another instance made there since stays.
        if (now[i] == r.value && ! written[i])
        {
            written[i] = true;
            return true;
        }

        return now[i] == 0 && r.value != base[i];
    };

    bool touched = false;

    for (const auto& child : onDisk)
    {
        if (stays (read (child)))
            tree.appendChild (child.createCopy(), nullptr);
        else
            touched = true;
    }

    for (int index = 0; index < numSlots; ++index)
    {
        if (const auto i = (size_t) index; mine[i] && now[i] != 0 && ! written[i])
        {
            tree.appendChild (linkOf (index, now[i]), nullptr);
            touched = true;
        }
    }

    // Nothing to change: nothing to write.
    if (! touched)
        return {};

    return tree;
}

juce::ValueTree MidiMap::toTree() const
{
    return linksTree (slotsNow());
}

MidiMap::Slots MidiMap::slotsOf (const juce::ValueTree& tree) const
{
    Slots slots {};

    for (const auto& child : tree)
        if (const auto r = read (child); r.kind == Reading::ours)
            slots[(size_t) r.slot] = r.value;

    return slots;
}

juce::ValueTree MidiMap::linksOnly (const juce::ValueTree& tree) const
{
    if (! tree.isValid() || ! tree.hasType (mapType))
        return {};

    return linksTree (slotsOf (tree));
}

juce::Result MidiMap::fromTree (const juce::ValueTree& tree, bool save)
{
    if (! tree.isValid() || ! tree.hasType (mapType))
        return juce::Result::ok();

    const auto read = slotsOf (tree);

    for (size_t i = 0; i < read.size(); ++i)
        slot[i].store (read[i]);

    if (save)
        return this->save (read, true);

    const std::lock_guard saving (saveLock);
    synced = read;
    return juce::Result::ok();
}

juce::Result MidiMap::saveDefault() const
{
    return save (slotsNow(), false);
}

juce::Result MidiMap::save (const Slots& now, bool restoring) const
{
    const std::lock_guard saving (saveLock);

    // The links this map plays are its own from here on, whatever became of the file: a later
    // save takes only what changes after.
    const auto agreed = [this, &now, restoring]
    {
        if (restoring)
            synced = now;
    };

    if (! files::makeFolderFor (file))
    {
        agreed();
        return juce::Result::fail ("CANNOT CREATE THE FOLDER OF THE MIDI MAP FILE");
    }

    // Read again, under the lock every instance takes to save it: the file may have been changed
    // by another instance, mended or spoiled since the start. A file one refuses is read again a
    // few times before it is given up: a writer that takes no lock may be in the middle of it.
    const files::SharedFileLock shared (file);
    auto doc = xml::read (file);

    for (int again = 0; again < 3 && doc.mustNotBeReplaced(); ++again)
    {
        std::this_thread::yield();
        doc = xml::read (file);
    }

    if (const auto present = problemOf (doc); present.isNotEmpty())
    {
        agreed();
        return juce::Result::fail (present + "  |  NOT OVERWRITTEN");
    }

    // A file that is gone (or was never written) takes every link this map has; one that would
    // stay as it is is left alone.
    const bool there = doc.root != nullptr;
    const auto onDisk = there ? treeOfFile (*doc.root) : juce::ValueTree (mapType);
    auto tree = changed (onDisk, now, there ? synced : Slots {}, restoring);

    if (tree.isValid() || ! there)
    {
        const auto xml = fileOfTree (tree.isValid() ? tree : onDisk);
        const auto written = xml != nullptr ? files::writeWhole (*xml, file) : files::Written::failed;
        agreed();

        if (written != files::Written::whole)
            return juce::Result::fail (files::whyNotWritten (written, "MIDI MAP FILE"));
    }

    synced = now;
    laterDropped.store (false);
    return juce::Result::ok();
}

//==============================================================================
bool MidiMap::passes (const juce::MidiMessageMetadata& event, int channel, bool programs) noexcept
{
    if (event.numBytes <= 0)
        return false;

    const int status = event.data[0];

    if (status < 0x80 || status >= 0xf0)
        return true;

    if (channel != 0 && (status & 0x0f) + 1 != channel)
        return false;

    return programs || (status & 0xf0) != 0xc0;
}

void MidiMap::read (const juce::MidiBuffer& midi, int channel, bool programs) noexcept
{
    for (const auto event : midi)
    {
        if (event.numBytes < 2 || ! passes (event, channel, programs))
            continue;

        const int status = event.data[0] & 0xf0;

        if (status == 0xc0)
            pendingProgram.exchange (event.data[1] & 0x7f);
        else if (status == 0xb0 && event.numBytes >= 3)
            controller ((event.data[0] & 0x0f) * numControllers + (event.data[1] & 0x7f), event.data[2] & 0x7f);
    }
}

void MidiMap::controller (int index, int value) noexcept
{
    const int previous = lastValue[(size_t) index];
    lastValue[(size_t) index] = (uint8_t) value;

    if (const int learn = learnTarget.load(); learn >= 0)
    {
        for (auto& s : slot)
            if (s.load() == learn + 1)
                s.exchange (0);

        slot[(size_t) index].exchange (learn + 1);
        learnedSlot.exchange (index + 1);
        learnTarget.exchange (-1);
        return;
    }

    const int s = slot[(size_t) index].load();

    if (s <= 0)
        return;

    const bool rising = value >= 64 && previous < 64;

    if (s >= actionSlotBase)
    {
        if (rising)
            pendingAction.exchange (s - actionSlotBase);

        return;
    }

    // The engine takes the move now; the host and the editor hear of it from the message
    // thread (notifying them here would lock, allocate and post).
    const int target = s - 1;

    if (! toggles (target))
        move (target, (float) value / 127.0f);
    else if (rising)
        move (target, kaldro::toggledOn (position (target)) ? 0.0f : 1.0f);
}

bool MidiMap::toggles (int target) const noexcept
{
    auto* param = juce::isPositiveAndBelow (target, (int) params.size()) ? params[(size_t) target] : nullptr;
    return param != nullptr && (param->isBoolean() || param->getNumSteps() == 2);
}

float MidiMap::position (int target) const noexcept
{
    if (! juce::isPositiveAndBelow (target, (int) params.size()) || params[(size_t) target] == nullptr)
        return 0.0f;

    auto* param = params[(size_t) target];

    // The engine's value runs ahead of the parameter until the hand-over.
    if (auto* played = playedValues[(size_t) target])
        return param->convertTo0to1 (played->load());

    return moves[(size_t) target].queued.load() ? moves[(size_t) target].normalised.load() : param->getValue();
}

void MidiMap::move (int target, float normalised) noexcept
{
    if (! juce::isPositiveAndBelow (target, (int) params.size()) || params[(size_t) target] == nullptr)
        return;

    auto* param = params[(size_t) target];
    auto& m = moves[(size_t) target];
    m.normalised.store (normalised);

    if (auto* played = playedValues[(size_t) target])
    {
        // Exactly what the tree will hold once the parameter takes the value, so the hand-over
        // can tell whether anything else has moved it since.
        const float value = param->convertFrom0to1 (param->convertTo0to1 (param->convertFrom0to1 (normalised)));
        m.played.store (value);
        played->store (value);
    }

    if (m.queued.exchange (true))
        return;

    int start1, size1, start2, size2;
    fifo.prepareToWrite (1, start1, size1, start2, size2);

    if (size1 == 1)
    {
        queue[(size_t) start1] = target;
        fifo.finishedWrite (1);
    }
    else
    {
        m.queued.store (false);     // never: every target fits at once
    }
}

bool MidiMap::handOver (const Give& give)
{
    bool any = false;

    for (;;)
    {
        int start1, size1, start2, size2;
        fifo.prepareToRead (1, start1, size1, start2, size2);

        if (size1 != 1)
            return any;

        const int target = queue[(size_t) start1];
        fifo.finishedRead (1);
        any = true;

        // Cleared before the value is read: a move arriving now queues the target again.
        auto& m = moves[(size_t) target];
        m.queued.store (false);
        const float normalised = m.normalised.load();
        auto* played = playedValues[(size_t) target];

        if (played != nullptr && played->load() != m.played.load())
            continue;

        if (give)
            give (*params[(size_t) target], normalised);
        else
            params[(size_t) target]->setValueNotifyingHost (normalised);
    }
}

void MidiMap::forget (int target) noexcept
{
    // Every slot, not only the first: a target may be linked to several controllers.
    for (auto& s : slot)
    {
        int32_t linked = target + 1;
        s.compare_exchange_strong (linked, 0);
    }
}

void MidiMap::forgetAll() noexcept
{
    for (auto& s : slot)
        s.store (0);

    laterDropped.store (true);
}

} // namespace tesk
