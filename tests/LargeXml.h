#pragma once

// Documents near the size limit in the shapes that cost a reader more than their size when it
// builds its tree carelessly: many siblings, many attributes, many names, many references, one
// parameter over and over, many settings values, and settings damaged where a tag never ends.

#include <string>
#include <vector>

namespace tesk::test::large
{

/** `count` copies of `item` (with "#" replaced by the copy's number) inside `<root>`. */
inline std::string repeated (const std::string& root, const std::string& item, size_t count,
                             const std::string& rootAttributes = {})
{
    std::string text = "<" + root + rootAttributes + ">";
    const auto mark = item.find ('#');
    text.reserve (count * (item.size() + 6) + 64);

    for (size_t i = 0; i < count; ++i)
    {
        if (mark == std::string::npos)
            text += item;
        else
            text.append (item, 0, mark).append (std::to_string (i)).append (item, mark + 1);
    }

    return text + "</" + root + ">";
}

/** `count` empty elements side by side. */
inline std::string siblings (const std::string& root, size_t count, const std::string& child = "a")
{
    return repeated (root, "<" + child + "/>", count);
}

/** One element with `count` attributes, each of a name of its own. */
inline std::string attributes (const std::string& root, size_t count)
{
    std::string text = "<" + root;
    text.reserve (count * 12 + 64);

    for (size_t i = 0; i < count; ++i)
        text.append (" a").append (std::to_string (i)).append ("=\"\"");

    return text + "/>";
}

/** `count` elements, each of a name of its own. */
inline std::string names (const std::string& root, size_t count)
{
    return repeated (root, "<e#/>", count);
}

/** Text and an attribute made of `count` character references each, half of them to control
    characters (which the reader carries through the parser and back). */
inline std::string references (const std::string& root, size_t count)
{
    std::string refs;
    refs.reserve (count * 5);

    for (size_t i = 0; i < count; ++i)
        refs += (i % 2 == 0) ? "&#65;" : "&#1;";

    return "<" + root + " x=\"" + refs + "\">" + refs + "</" + root + ">";
}

/** A state holding one parameter `count` times. */
inline std::string sameParameter (size_t count, const std::string& id = "tempo", const std::string& value = "99")
{
    return repeated ("TESK_KALDRO", "<PARAM id=\"" + id + "\" value=\"" + value + "\"/>", count);
}

/** A settings file of `count` values, each under a name of its own. */
inline std::string settingsValues (size_t count)
{
    return repeated ("PROPERTIES", "<VALUE name=\"k#\" val=\"v\"/>", count);
}

/** A settings file whose every value tag is cut before its end. */
inline std::string unendedSettings (size_t count)
{
    return repeated ("PROPERTIES", "<VALUE name=\"k\" val=\"v\"", count);
}

/** The fullest MIDI map file the reader takes: a link on every controller of every channel (to
    `ids` in turn, then to the actions), and beside them, carried, a chain of elements down to the
    deepest level, elements of new names up to the last name and plain elements up to the last
    element the reader takes. */
inline std::string fullestMap (const std::vector<std::string>& ids, int depth, size_t names, size_t elements)
{
    std::string text = "<MIDI_MAP>";
    size_t used = 1, named = 6;     // MIDI_MAP, LINK, channel, cc, param, action

    for (int i = 0; i < 16 * 128; ++i, ++used)
    {
        const auto n = (size_t) i % (ids.size() + 9);
        text += "<LINK channel=\"" + std::to_string (i / 128 + 1) + "\" cc=\"" + std::to_string (i % 128) + "\" "
              + (n < ids.size() ? "param=\"" + ids[n] : "action=\"" + std::to_string (n - ids.size())) + "\"/>";
    }

    for (int level = 1; level < depth; ++level, ++used, ++named)
        text += "<n" + std::to_string (level) + ">";
    for (int level = depth - 1; level >= 1; --level)
        text += "</n" + std::to_string (level) + ">";

    for (size_t i = 0; named < names; ++i, ++used, ++named)
        text += "<e" + std::to_string (i) + "/>";

    for (; used < elements; ++used)
        text += "<e0/>";

    return text + "</MIDI_MAP>";
}

} // namespace tesk::test::large
