// The one parser every reader goes through, on its own.
#include "processor/XmlGuard.h"

#include <cstddef>
#include <cstdint>

namespace
{
// Text between elements is kept but read by nothing, and JUCE writes a carriage return in it as
// it stands (which any parser reads back as a new line): the elements and attributes are what
// must come back.
void dropText (juce::XmlElement& e)
{
    e.deleteAllTextElements();
    for (auto* child : e.getChildIterator())
        dropText (*child);
}
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto doc = tesk::xml::parse (reinterpret_cast<const char*> (data), size);

    if ((doc.root != nullptr) != (doc.outcome == tesk::xml::Outcome::read))
        __builtin_trap();

    // What was read writes out and reads back the same.
    if (doc.root != nullptr)
    {
        const auto text = doc.root->toString().toStdString();
        const auto again = tesk::xml::parse (text.data(), text.size());

        if (again.root == nullptr)
            __builtin_trap();

        dropText (*doc.root);
        dropText (*again.root);

        if (! again.root->isEquivalentTo (doc.root.get(), false))
            __builtin_trap();
    }

    return 0;
}
