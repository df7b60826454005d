#pragma once

// Files that would hurt JUCE's XML parser if they reached it: every reader of the instrument's
// files must refuse them, change nothing and write nothing over them.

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

    return {
        { "300,000 nested elements", deep },
        { "over 4 MiB", big },
        // A document type: entities are expanded without limit (forever, when one names itself).
        { "an entity that names itself",
          "<?xml version=\"1.0\"?><!DOCTYPE " + root + " [<!ENTITY a \"&a;&a;\">]><" + root + " x=\"&a;\"/>" },
    };
}

} // namespace tesk::test
