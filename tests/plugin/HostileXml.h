#pragma once

// Files that hang or crash a parser that is not made for hostile input: every reader of the
// instrument's files must refuse them, change nothing and write nothing over them.

#include <string>
#include <vector>

namespace tesk::test
{

struct HostileXml
{
    const char* what;
    std::string text;
};

/** Hostile documents under the root element `root`. */
inline std::vector<HostileXml> hostileXml (const std::string& root)
{
    // About 2 MB: 300,000 levels run the parser, which recurses once a level, out of stack.
    std::string deep = "<" + root + ">";
    for (int i = 0; i < 300000; ++i)
        deep += "<LINK>";

    // Well-formed, but over 4 MiB: far more than anything the instrument writes.
    std::string big = "<" + root + "><!--" + std::string (4 * 1024 * 1024, 'x') + "--></" + root + ">";

    std::string deepAfter = []
    {
        std::string t;
        for (int i = 0; i < 60000; ++i)
            t += "<a>";
        return t;
    }();

    return {
        { "300,000 nested elements", deep },
        { "over 4 MiB", big },
        // A document type: entities are expanded without limit (forever, when one names itself).
        { "an entity that names itself",
          "<?xml version=\"1.0\"?><!DOCTYPE " + root + " [<!ENTITY a \"&a;&a;\">]><" + root + " x=\"&a;\"/>" },
        // A processing instruction inside an element, then text: a parser that rewinds to it loops.
        { "an instruction inside an element", "<" + root + "><?x?>d</" + root + ">" },
        // Shapes a nesting count taken apart from the parser gets wrong.
        { "a stray quote in a tag, then deep nesting", "<" + root + "><r '>" + deepAfter },
        { "closing tags inside a leading instruction, then deep nesting",
          "<?x " + std::string (2000, ' ') + "</a></a></a></a>?><" + root + ">" + deepAfter },
        { "an unclosed comment around closing tags", "<" + root + "><!-- </a></a>" + deepAfter },
    };
}

} // namespace tesk::test
