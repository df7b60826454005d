#include "ui/FontFallback.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

namespace tesk::kaldro
{
namespace
{
    // Which characters a font file holds, asked of FreeType once per character.
    class Coverage
    {
    public:
        Coverage (const void* data, size_t size)
        {
            if (FT_Init_FreeType (&library) == 0
                && FT_New_Memory_Face (library, static_cast<const FT_Byte*> (data), (FT_Long) size, 0, &face) != 0)
                face = nullptr;
        }

        ~Coverage()
        {
            if (face != nullptr)
                FT_Done_Face (face);
            if (library != nullptr)
                FT_Done_FreeType (library);
        }

        bool has (juce::juce_wchar c) const { return face != nullptr && FT_Get_Char_Index (face, (FT_ULong) c) != 0; }

    private:
        FT_Library library = nullptr;
        FT_Face face = nullptr;

        JUCE_DECLARE_NON_COPYABLE (Coverage)
    };

    // The file of the system's font for a character, as fontconfig ranks them for a plain sans
    // face; none when the best it has does not hold the character either.
    juce::File systemFontFileFor (juce::juce_wchar c)
    {
        if (FcInit() == FcFalse)
            return {};
        auto* pattern = FcPatternCreate();
        auto* wanted = FcCharSetCreate();
        FcCharSetAddChar (wanted, (FcChar32) c);
        FcPatternAddCharSet (pattern, FC_CHARSET, wanted);
        FcPatternAddString (pattern, FC_FAMILY, reinterpret_cast<const FcChar8*> ("sans-serif"));
        FcConfigSubstitute (nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute (pattern);
        FcResult result = FcResultNoMatch;
        auto* match = FcFontMatch (nullptr, pattern, &result);

        juce::File found;
        FcCharSet* held = nullptr;
        FcChar8* path = nullptr;
        if (match != nullptr && FcPatternGetCharSet (match, FC_CHARSET, 0, &held) == FcResultMatch
            && FcCharSetHasChar (held, (FcChar32) c) && FcPatternGetString (match, FC_FILE, 0, &path) == FcResultMatch)
            found = juce::File (juce::String (juce::CharPointer_UTF8 (reinterpret_cast<const char*> (path))));
        if (match != nullptr)
            FcPatternDestroy (match);
        FcCharSetDestroy (wanted);
        FcPatternDestroy (pattern);
        return found;
    }

    // The height of a capital H in a face's own units (a font's height is 1): how tall its letters
    // stand; 0 for a face without an H.
    float capitalHeight (juce::Typeface& face)
    {
        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        face.getGlyphPositions ("H", glyphs, offsets);
        juce::Path outline;
        if (glyphs.size() != 1 || ! face.getOutlineForGlyph (glyphs[0], outline))
            return 0.0f;
        return outline.getBounds().getHeight();
    }

    // A system font loaded whole (JUCE's own font list leaves out collections, .ttc), with what
    // it covers; the first face of a collection.
    struct SystemFace
    {
        explicit SystemFace (const juce::File& file)
        {
            if (file.getSize() > 0 && file.getSize() < 64 * 1024 * 1024 && file.loadFileAsData (data))
            {
                typeface = juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
                coverage = std::make_unique<Coverage> (data.getData(), data.getSize());
            }
        }

        juce::MemoryBlock data;
        juce::Typeface::Ptr typeface;
        std::unique_ptr<Coverage> coverage;
        float scale = 1.0f;     // its letters drawn as tall as the instrument's face's
    };

    class FallbackTypeface final : public juce::Typeface
    {
    public:
        FallbackTypeface (juce::Typeface::Ptr own, const void* data, size_t size)
            : Typeface (own->getName(), own->getStyle()), primary (own), coverage (data, size),
              ownCapitals (capitalHeight (*own))
        {
            others.reserve (mostFaces);
            for (const auto mark : { (juce::juce_wchar) 0xfffd, (juce::juce_wchar) 0x25a1 })
                if (coverage.has (mark))
                {
                    replacement = mark;
                    break;
                }
        }

        float getAscent() const override { return primary->getAscent(); }
        float getDescent() const override { return primary->getDescent(); }
        float getHeightToPointsFactor() const override { return primary->getHeightToPointsFactor(); }
        bool isHinted() const override { return primary->isHinted(); }

        float getStringWidth (const juce::String& text) override
        {
            juce::Array<int> glyphs;
            juce::Array<float> offsets;
            getGlyphPositions (text, glyphs, offsets);
            return offsets.isEmpty() ? 0.0f : offsets.getLast();
        }

        // Runs of characters that one face draws, each laid out by that face (its kerning kept);
        // a glyph carries its face's number in its top bits. A character no face has is drawn as
        // the replacement mark of the instrument's face: a face lacking a character asks JUCE's
        // one fallback typeface, which may be this one.
        void getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& offsets) override
        {
            const Reentry entry;

            // Most text is the instrument's own face's alone: laid out by it, as it is.
            bool ownOnly = true;
            for (auto c = text.getCharPointer(); ownOnly && ! c.isEmpty();)
                ownOnly = ownHas (c.getAndAdvance());
            if (ownOnly)
            {
                primary->getGlyphPositions (text, glyphs, offsets);
                return;
            }

            offsets.add (0.0f);
            float x = 0.0f;
            auto t = text.getCharPointer();
            while (! t.isEmpty())
            {
                const int face = entry.again ? 0 : faceFor (*t);
                juce::String run;
                while (! t.isEmpty() && (entry.again ? 0 : faceFor (*t)) == face)
                {
                    const auto c = t.getAndAdvance();
                    run += juce::String::charToString (face == 0 && ! ownHas (c) ? replacement : c);
                }

                juce::Array<int> runGlyphs;
                juce::Array<float> runOffsets;
                const auto [typeface, scale] = faceAt (face);
                typeface->getGlyphPositions (run, runGlyphs, runOffsets);
                for (int i = 0; i < runGlyphs.size(); ++i)
                {
                    glyphs.add (runGlyphs[i] < 0 || face == 0 ? runGlyphs[i] : (runGlyphs[i] | (face << faceShift)));
                    offsets.add (x + scale * runOffsets[i + 1]);
                }
                x += runOffsets.isEmpty() ? 0.0f : scale * runOffsets.getLast();
            }
        }

        bool getOutlineForGlyph (int glyph, juce::Path& path) override
        {
            const Reentry entry;
            if (entry.again)
                return false;
            const auto [face, own, scale] = split (glyph);
            if (! face->getOutlineForGlyph (own, path))
                return false;
            path.applyTransform (juce::AffineTransform::scale (scale));
            return true;
        }

        juce::EdgeTable* getEdgeTableForGlyph (int glyph, const juce::AffineTransform& transform, float height) override
        {
            const Reentry entry;
            if (entry.again)
                return nullptr;
            const auto [face, own, scale] = split (glyph);
            return face->getEdgeTableForGlyph (own, juce::AffineTransform::scale (scale).followedBy (transform), height);
        }

    private:
        static constexpr int faceShift = 24;        // glyph numbers are characters or indices below 2^24
        static constexpr int mostFaces = 64;

        // Marks a call made from inside another of this typeface's: the face it handed a
        // character to lacked it after all and came back through JUCE's fallback.
        struct Reentry
        {
            Reentry() : again (depth++ > 0) {}
            ~Reentry() { --depth; }
            const bool again;
            static inline thread_local int depth = 0;
        };

        bool ownHas (juce::juce_wchar c) const { return (c >= 0x20 && c < 0x7f) || coverage.has (c); }

        // 0, the instrument's own face, unless it lacks the character and a system font has it.
        int faceFor (juce::juce_wchar c)
        {
            if (ownHas (c))
                return 0;
            const juce::ScopedLock lock (guard);
            if (const auto known = chosen.find (c); known != chosen.end())
                return known->second;

            int face = 0;
            if (const auto file = systemFontFileFor (c); file != juce::File())
            {
                auto same = std::find_if (others.begin(), others.end(), [&] (const auto& f) { return f.file == file; });
                if (same == others.end() && (int) others.size() < mostFaces)
                {
                    auto loaded = std::make_shared<SystemFace> (file);
                    // Scaled about the baseline so its capitals stand as tall as ours; a face
                    // without capitals keeps its own size.
                    if (const auto theirs = loaded->typeface != nullptr ? capitalHeight (*loaded->typeface) : 0.0f;
                        theirs > 0.0f && ownCapitals > 0.0f)
                        loaded->scale = juce::jlimit (0.5f, 2.0f, ownCapitals / theirs);
                    same = others.insert (others.end(), { file, std::move (loaded) });
                }
                if (same != others.end() && same->face->typeface != nullptr && same->face->coverage->has (c))
                    face = 1 + (int) (same - others.begin());
            }
            chosen[c] = face;
            return face;
        }

        std::pair<juce::Typeface::Ptr, float> faceAt (int face)
        {
            const juce::ScopedLock lock (guard);
            if (face <= 0 || face > (int) others.size())
                return { primary, 1.0f };
            const auto& other = *others[(size_t) face - 1].face;
            return { other.typeface, other.scale };
        }

        std::tuple<juce::Typeface::Ptr, int, float> split (int glyph)
        {
            const int face = glyph < 0 ? 0 : glyph >> faceShift;
            if (face == 0)
                return { primary, glyph, 1.0f };
            const auto [typeface, scale] = faceAt (face);
            return { typeface, glyph & ((1 << faceShift) - 1), scale };
        }

        const juce::Typeface::Ptr primary;
        Coverage coverage;
        const float ownCapitals;
        juce::juce_wchar replacement = '?';
        juce::CriticalSection guard;
        struct Other
        {
            juce::File file;
            std::shared_ptr<SystemFace> face;
        };
        std::vector<Other> others;
        std::map<juce::juce_wchar, int> chosen;
    };
} // namespace

juce::Typeface::Ptr withFallback (juce::Typeface::Ptr own, const void* data, size_t size)
{
    return new FallbackTypeface (own, data, size);
}
} // namespace tesk::kaldro
