// The one parser every reader goes through, on its own.
#include "base/XmlGuard.h"

#include <cstddef>
#include <cstdint>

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

        if (again.root == nullptr || ! again.root->isEquivalentTo (doc.root.get(), false))
            __builtin_trap();
    }

    return 0;
}
