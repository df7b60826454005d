/*
 * Upper-cases text through ICU on its UTF-16 form, and falls back to JUCE's own upper-casing when
 * ICU fails.
 */
#include "base/Capitals.h"

#include <unicode/ustring.h>

#include <vector>

namespace tesk
{

juce::String capitals (const juce::String& text)
{
    if (text.isEmpty())
        return text;

    const auto utf16 = text.toUTF16();
    // The byte size includes the terminating null, hence the minus one: "ab" takes 6 bytes and
    // gives 2.
    const auto length = (int32_t) (utf16.sizeInBytes() / sizeof (UChar)) - 1;
    const auto* source = reinterpret_cast<const UChar*> (utf16.getAddress());

    // Capitals may be longer than the letters they stand for (ß is SS): ask, then size to fit.
    std::vector<UChar> out ((size_t) length + 16);

    for (int attempt = 0; attempt < 2; ++attempt)
    {
        UErrorCode status = U_ZERO_ERROR;
        const auto n = u_strToUpper (out.data(), (int32_t) out.size() - 1, source, length, "", &status);

        if (U_SUCCESS (status) && n < (int32_t) out.size())
        {
            out[(size_t) n] = 0;
            return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (out.data())));
        }

        if (status != U_BUFFER_OVERFLOW_ERROR)
            break;

        // On overflow n is the full length needed: twenty ß get room for 35 units, n comes back as
        // 40, and 41 slots hold them and the null.
        out.resize ((size_t) n + 1);
    }

    return text.toUpperCase();
}

} // namespace tesk
