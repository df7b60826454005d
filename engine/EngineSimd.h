#pragma once

// Eight lanes of float or double, one per drum, written once and built for two instruction sets:
// `Wide` holds eight floats in one AVX register, `Narrow` in two SSE2 registers. The code that
// uses them is a template inlined into one entry point per set (see EngineLanes.cpp), so each
// copy is compiled for its own registers. Every operation is a single IEEE operation per lane,
// the same a scalar expression does: lanes give the same numbers as the voice-by-voice code.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "engine/EngineLane.h"

#if defined (__x86_64__)
 #include <immintrin.h>
#endif

namespace tesk::kaldro::simd
{

#define KALDRO_INLINE inline __attribute__ ((always_inline))
#define KALDRO_INLINE_LAMBDA __attribute__ ((always_inline))

typedef float f4 __attribute__ ((vector_size (16)));
typedef float f8 __attribute__ ((vector_size (32)));
typedef double d2 __attribute__ ((vector_size (16)));
typedef double d4 __attribute__ ((vector_size (32)));
typedef int32_t i4 __attribute__ ((vector_size (16)));
typedef int32_t i8 __attribute__ ((vector_size (32)));
typedef int64_t q2 __attribute__ ((vector_size (16)));
typedef int64_t q4 __attribute__ ((vector_size (32)));
typedef int32_t i2 __attribute__ ((vector_size (8)));
typedef float f2 __attribute__ ((vector_size (8)));
typedef uint32_t u4 __attribute__ ((vector_size (16)));
typedef uint32_t u8 __attribute__ ((vector_size (32)));
typedef uint64_t uq2 __attribute__ ((vector_size (16)));
typedef uint64_t uq4 __attribute__ ((vector_size (32)));

// What plain vector code says badly, said with the instruction each register width has. The
// wide ones carry the AVX2 target: they are only ever inlined into the wide entry point.
#if defined (__x86_64__) && defined (__GNUC__) && ! defined (__clang__)
 #define KALDRO_WIDE_INTRINSICS 1
 #define KALDRO_WIDE_TARGET __attribute__ ((target ("avx2")))
#else
 #define KALDRO_WIDE_INTRINSICS 0
 #define KALDRO_WIDE_TARGET
#endif

/** A whole register read from or written to an aligned row of floats (may_alias: the rows are
    plain float arrays). */
typedef float f4Row __attribute__ ((vector_size (16), may_alias));
typedef float f8Row __attribute__ ((vector_size (32), may_alias));

typedef float f4Loose __attribute__ ((vector_size (16), may_alias, aligned (4)));
typedef float f8Loose __attribute__ ((vector_size (32), may_alias, aligned (4)));

KALDRO_INLINE void loadLoose (f4& x, const float* p) noexcept { x = *reinterpret_cast<const f4Loose*> (p); }
KALDRO_INLINE void loadLoose (f8& x, const float* p) noexcept { x = *reinterpret_cast<const f8Loose*> (p); }

typedef double d2Row __attribute__ ((vector_size (16), may_alias));
typedef double d4Row __attribute__ ((vector_size (32), may_alias));

KALDRO_INLINE void loadRow (d2& x, const double* p) noexcept { x = *reinterpret_cast<const d2Row*> (p); }
KALDRO_INLINE void loadRow (d4& x, const double* p) noexcept { x = *reinterpret_cast<const d4Row*> (p); }
KALDRO_INLINE void storeRow (double* p, d2 x) noexcept      { *reinterpret_cast<d2Row*> (p) = x; }
KALDRO_INLINE void storeRow (double* p, d4 x) noexcept      { *reinterpret_cast<d4Row*> (p) = x; }
KALDRO_INLINE void loadRow (f4& x, const float* p) noexcept { x = *reinterpret_cast<const f4Row*> (p); }
KALDRO_INLINE void loadRow (f8& x, const float* p) noexcept { x = *reinterpret_cast<const f8Row*> (p); }
KALDRO_INLINE void storeRow (float* p, f4 x) noexcept       { *reinterpret_cast<f4Row*> (p) = x; }
KALDRO_INLINE void storeRow (float* p, f8 x) noexcept       { *reinterpret_cast<f8Row*> (p) = x; }

/** N registers of type V taken as one value of 8 lanes. */
template <typename V, int N>
struct Pack
{
    V v[N];
};

#define KALDRO_PACK_BINARY(op)                                                                       \
    template <typename V, int N>                                                                     \
    KALDRO_INLINE Pack<V, N> operator op (Pack<V, N> a, Pack<V, N> b) noexcept                       \
    {                                                                                                \
        Pack<V, N> r;                                                                                \
        _Pragma ("GCC unroll 8")                                                                     \
        for (int i = 0; i < N; ++i)                                                                  \
            r.v[i] = a.v[i] op b.v[i];                                                               \
        return r;                                                                                    \
    }                                                                                                \
    template <typename V, int N, typename S>                                                         \
    KALDRO_INLINE Pack<V, N> operator op (Pack<V, N> a, S b) noexcept                                \
    {                                                                                                \
        Pack<V, N> r;                                                                                \
        _Pragma ("GCC unroll 8")                                                                     \
        for (int i = 0; i < N; ++i)                                                                  \
            r.v[i] = a.v[i] op b;                                                                    \
        return r;                                                                                    \
    }                                                                                                \
    template <typename V, int N, typename S>                                                         \
    KALDRO_INLINE Pack<V, N> operator op (S a, Pack<V, N> b) noexcept                                \
    {                                                                                                \
        Pack<V, N> r;                                                                                \
        _Pragma ("GCC unroll 8")                                                                     \
        for (int i = 0; i < N; ++i)                                                                  \
            r.v[i] = a op b.v[i];                                                                    \
        return r;                                                                                    \
    }

KALDRO_PACK_BINARY (+)
KALDRO_PACK_BINARY (-)
KALDRO_PACK_BINARY (*)
KALDRO_PACK_BINARY (/)
KALDRO_PACK_BINARY (&)
KALDRO_PACK_BINARY (|)
KALDRO_PACK_BINARY (^)
KALDRO_PACK_BINARY (<<)
KALDRO_PACK_BINARY (>>)
#undef KALDRO_PACK_BINARY

/** The lanes' integer mask type: all ones where a comparison holds. */
template <typename V> struct MaskOf;
template <> struct MaskOf<f4> { using type = i4; };
template <> struct MaskOf<f8> { using type = i8; };
template <> struct MaskOf<d2> { using type = q2; };
template <> struct MaskOf<d4> { using type = q4; };
template <> struct MaskOf<i4> { using type = i4; };
template <> struct MaskOf<i8> { using type = i8; };
template <> struct MaskOf<q2> { using type = q2; };
template <> struct MaskOf<q4> { using type = q4; };
template <> struct MaskOf<u4> { using type = i4; };
template <> struct MaskOf<u8> { using type = i8; };

template <typename V, int N> using MaskPack = Pack<typename MaskOf<V>::type, N>;

#define KALDRO_PACK_COMPARE(name, op)                                                                \
    template <typename V, int N>                                                                     \
    KALDRO_INLINE MaskPack<V, N> name (Pack<V, N> a, Pack<V, N> b) noexcept                          \
    {                                                                                                \
        MaskPack<V, N> r;                                                                            \
        _Pragma ("GCC unroll 8")                                                                     \
        for (int i = 0; i < N; ++i)                                                                  \
            r.v[i] = a.v[i] op b.v[i];                                                               \
        return r;                                                                                    \
    }

KALDRO_PACK_COMPARE (lt, <)
KALDRO_PACK_COMPARE (le, <=)
KALDRO_PACK_COMPARE (gt, >)
KALDRO_PACK_COMPARE (ge, >=)
KALDRO_PACK_COMPARE (eq, ==)
KALDRO_PACK_COMPARE (ne, !=)
#undef KALDRO_PACK_COMPARE

/** m ? a : b, lane by lane (a mask lane is all ones or all zeros, so its sign bit decides: one
    blend instruction where the machine has one). */
template <typename V, typename M>
KALDRO_INLINE V blend (M m, V a, V b) noexcept { return m < 0 ? a : b; }

#if KALDRO_WIDE_INTRINSICS
KALDRO_WIDE_TARGET inline f8 blend (i8 m, f8 a, f8 b) noexcept { return (f8) _mm256_blendv_ps ((__m256) b, (__m256) a, (__m256) m); }
KALDRO_WIDE_TARGET inline i8 blend (i8 m, i8 a, i8 b) noexcept { return (i8) _mm256_blendv_ps ((__m256) b, (__m256) a, (__m256) m); }
KALDRO_WIDE_TARGET inline d4 blend (q4 m, d4 a, d4 b) noexcept { return (d4) _mm256_blendv_pd ((__m256d) b, (__m256d) a, (__m256d) m); }
KALDRO_WIDE_TARGET inline q4 blend (q4 m, q4 a, q4 b) noexcept { return (q4) _mm256_blendv_pd ((__m256d) b, (__m256d) a, (__m256d) m); }
#endif

template <typename V, int N>
KALDRO_INLINE Pack<V, N> select (MaskPack<V, N> m, Pack<V, N> a, Pack<V, N> b) noexcept
{
    Pack<V, N> r;
    _Pragma ("GCC unroll 8")
    for (int i = 0; i < N; ++i)
        r.v[i] = blend (m.v[i], a.v[i], b.v[i]);
    return r;
}

template <typename M, int N>
KALDRO_INLINE Pack<M, N> operator~ (Pack<M, N> a) noexcept
{
    Pack<M, N> r;
    _Pragma ("GCC unroll 8")
    for (int i = 0; i < N; ++i)
        r.v[i] = ~a.v[i];
    return r;
}

/** True if any bit of the register is set. */
#if defined (__SSE2__)
KALDRO_INLINE bool anyBit (i4 m) noexcept { return _mm_movemask_ps ((__m128) m) != 0; }
KALDRO_INLINE bool anyBit (q2 m) noexcept { return _mm_movemask_pd ((__m128d) m) != 0; }
#else
KALDRO_INLINE bool anyBit (i4 m) noexcept { return (m[0] | m[1] | m[2] | m[3]) != 0; }
KALDRO_INLINE bool anyBit (q2 m) noexcept { return (m[0] | m[1]) != 0; }
#endif

#if KALDRO_WIDE_INTRINSICS
KALDRO_WIDE_TARGET inline bool anyBit (i8 m) noexcept { return ! _mm256_testz_si256 ((__m256i) m, (__m256i) m); }
KALDRO_WIDE_TARGET inline bool anyBit (q4 m) noexcept { return ! _mm256_testz_si256 ((__m256i) m, (__m256i) m); }
#else
template <typename M>
inline bool anyBit (M m) noexcept
{
    int64_t words[sizeof (M) / 8];
    std::memcpy (words, &m, sizeof (M));
    int64_t acc = 0;
    for (auto w : words)
        acc |= w;
    return acc != 0;
}
#endif

/** The sign bits of a float mask's lanes, lane 0 in bit 0. */
#if defined (__SSE2__)
KALDRO_INLINE unsigned signBits (i4 m) noexcept { return (unsigned) _mm_movemask_ps ((__m128) m); }
#else
KALDRO_INLINE unsigned signBits (i4 m) noexcept
{
    return (m[0] < 0 ? 1u : 0u) | (m[1] < 0 ? 2u : 0u) | (m[2] < 0 ? 4u : 0u) | (m[3] < 0 ? 8u : 0u);
}
#endif

#if KALDRO_WIDE_INTRINSICS
KALDRO_WIDE_TARGET inline unsigned signBits (i8 m) noexcept { return (unsigned) _mm256_movemask_ps ((__m256) m); }
#else
inline unsigned signBits (i8 m) noexcept
{
    unsigned bits = 0;
    for (int i = 0; i < 8; ++i)
        bits |= (m[i] < 0 ? 1u : 0u) << i;
    return bits;
}
#endif

/** True if any lane of a mask is set. */
template <typename M, int N>
KALDRO_INLINE bool any (Pack<M, N> m) noexcept
{
    M all = m.v[0];
    _Pragma ("GCC unroll 8")
    for (int i = 1; i < N; ++i)
        all |= m.v[i];
    return anyBit (all);
}

/** True if every lane of a mask is set. */
template <typename M, int N>
KALDRO_INLINE bool all (Pack<M, N> m) noexcept
{
    return ! any (~m);
}

/** table[index] for each 64-bit lane (index 0..31). */
KALDRO_INLINE q2 gather (const int64_t* table, q2 index) noexcept
{
    return q2 { table[index[0]], table[index[1]] };
}

#if KALDRO_WIDE_INTRINSICS
KALDRO_WIDE_TARGET inline q4 gather (const int64_t* table, q4 index) noexcept
{
    return (q4) _mm256_i64gather_epi64 ((const long long*) table, (__m256i) index, 8);
}
#else
inline q4 gather (const int64_t* table, q4 index) noexcept
{
    return q4 { table[index[0]], table[index[1]], table[index[2]], table[index[3]] };
}
#endif

/** The same bits seen as another lane type of the same size. */
template <typename To, typename V, int N>
KALDRO_INLINE Pack<To, N> bitsAs (Pack<V, N> a) noexcept
{
    static_assert (sizeof (To) == sizeof (V));
    Pack<To, N> r;
    _Pragma ("GCC unroll 8")
    for (int i = 0; i < N; ++i)
        r.v[i] = (To) a.v[i];
    return r;
}

template <typename V, int N, typename S>
KALDRO_INLINE Pack<V, N> broadcast (S s) noexcept
{
    Pack<V, N> r;
    _Pragma ("GCC unroll 8")
    for (int i = 0; i < N; ++i)
        for (size_t j = 0; j < sizeof (V) / sizeof (S); ++j)
            r.v[i][j] = s;
    return r;
}

/** |x|: the sign bit cleared, as std::abs does. */
template <typename V, int N>
KALDRO_INLINE Pack<V, N> abs (Pack<V, N> x) noexcept
{
    using M = typename MaskOf<V>::type;
    const M sign = (M) (-(V {}));   // -0.0: the sign bit alone
    Pack<V, N> r;
    _Pragma ("GCC unroll 8")
    for (int i = 0; i < N; ++i)
        r.v[i] = (V) ((M) x.v[i] & ~sign);
    return r;
}

/** std::max (a, b) lane by lane: b only where a < b (so a NaN b gives a). */
template <typename V, int N>
KALDRO_INLINE Pack<V, N> maxOf (Pack<V, N> a, Pack<V, N> b) noexcept { return select (lt (a, b), b, a); }


#if KALDRO_WIDE_INTRINSICS
KALDRO_WIDE_TARGET inline f8 permuteWide (f8 x, const int32_t* index) noexcept
{
    return (f8) _mm256_permutevar8x32_ps ((__m256) x, _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (index)));
}

KALDRO_WIDE_TARGET inline void widenWide (f8 x, d4& low, d4& high) noexcept
{
    low = (d4) _mm256_cvtps_pd (_mm256_castps256_ps128 ((__m256) x));
    high = (d4) _mm256_cvtps_pd (_mm256_extractf128_ps ((__m256) x, 1));
}

KALDRO_WIDE_TARGET inline f8 narrowWide (d4 low, d4 high) noexcept
{
    return (f8) _mm256_insertf128_ps (_mm256_castps128_ps256 (_mm256_cvtpd_ps ((__m256d) low)), _mm256_cvtpd_ps ((__m256d) high), 1);
}
#else
inline f8 permuteWide (f8 x, const int32_t*) noexcept { return x; }
inline void widenWide (f8, d4&, d4&) noexcept {}
inline f8 narrowWide (d4, d4) noexcept { return {}; }
#endif

//==============================================================================
/** Eight float lanes and eight double lanes, and the moves between them, for one register width. */
template <typename F, typename D>
struct Set
{
    static constexpr int floatsPer = (int) (sizeof (F) / sizeof (float));
    static constexpr int doublesPer = (int) (sizeof (D) / sizeof (double));
    static constexpr int nf = 8 / floatsPer;
    static constexpr int nd = 8 / doublesPer;

    using FloatReg = F;
    using DoubleReg = D;
    using LongReg = typename MaskOf<D>::type;
    using ULongReg = std::conditional_t<doublesPer == 4, uq4, uq2>;
    using Float = Pack<F, nf>;
    using Double = Pack<D, nd>;
    using Int = Pack<typename MaskOf<F>::type, nf>;     // 32-bit lanes
    using UIntReg = std::conditional_t<floatsPer == 8, u8, u4>;
    using UInt = Pack<UIntReg, nf>;                     // unsigned 32-bit lanes
    using Long = Pack<typename MaskOf<D>::type, nd>;    // 64-bit lanes
    using FloatMask = Int;
    using DoubleMask = Long;

    // Loads and stores go straight between registers and rows aligned to 32 bytes (the lane
    // blocks and the lanes' own arrays are), never through a copy on the stack.
    static KALDRO_INLINE Float load (const float* p) noexcept
    {
        Float r;
        _Pragma ("GCC unroll 8")
        for (int i = 0; i < nf; ++i)
            loadRow (r.v[i], p + i * floatsPer);
        return r;
    }

    /** Eight floats from anywhere (no alignment asked). */
    static KALDRO_INLINE Float loadLoose (const float* p) noexcept
    {
        Float r;
        _Pragma ("GCC unroll 8")
        for (int i = 0; i < nf; ++i)
            simd::loadLoose (r.v[i], p + i * floatsPer);
        return r;
    }

    /** Lane i of the result is lane index[i] of x (index 0..7 in each lane). */
    static KALDRO_INLINE Float permute (Float x, const int32_t* index) noexcept
    {
        if constexpr (floatsPer == 8 && KALDRO_WIDE_INTRINSICS)
        {
            return { { permuteWide (x.v[0], index) } };
        }
        else
        {
            alignas (32) float in[8], out[8];
            store (in, x);
            for (int i = 0; i < 8; ++i)
                out[i] = in[index[i]];
            return load (out);
        }
    }

    static KALDRO_INLINE void store (float* p, Float x) noexcept
    {
        _Pragma ("GCC unroll 8")
        for (int i = 0; i < nf; ++i)
            storeRow (p + i * floatsPer, x.v[i]);
    }

    static KALDRO_INLINE Double load (const double* p) noexcept
    {
        Double r;
        _Pragma ("GCC unroll 8")
        for (int i = 0; i < nd; ++i)
            loadRow (r.v[i], p + i * doublesPer);
        return r;
    }

    static KALDRO_INLINE void store (double* p, Double x) noexcept
    {
        _Pragma ("GCC unroll 8")
        for (int i = 0; i < nd; ++i)
            storeRow (p + i * doublesPer, x.v[i]);
    }

    static KALDRO_INLINE UInt load (const uint32_t* p) noexcept
    {
        return bitsAs<UIntReg> (load (reinterpret_cast<const float*> (p)));
    }

    static KALDRO_INLINE void store (uint32_t* p, UInt x) noexcept
    {
        store (reinterpret_cast<float*> (p), bitsAs<F> (x));
    }

    static KALDRO_INLINE Float splat (float s) noexcept   { return broadcast<F, nf> (s); }
    static KALDRO_INLINE Double splat (double s) noexcept { return broadcast<D, nd> (s); }

    /** The lower and upper halves of x's lanes, each converted to To (lanes twice as wide). */
    template <typename To, typename V>
    static KALDRO_INLINE void halves (V x, To& low, To& high) noexcept
    {
        if constexpr (floatsPer == 8)
        {
            low = __builtin_convertvector (__builtin_shufflevector (x, x, 0, 1, 2, 3), To);
            high = __builtin_convertvector (__builtin_shufflevector (x, x, 4, 5, 6, 7), To);
        }
        else
        {
            low = __builtin_convertvector (__builtin_shufflevector (x, x, 0, 1), To);
            high = __builtin_convertvector (__builtin_shufflevector (x, x, 2, 3), To);
        }
    }

    /** Two registers of wide lanes converted to Half (lanes half as wide) and joined into one. */
    template <typename Half, typename V>
    static KALDRO_INLINE auto joined (V low, V high) noexcept
    {
        const Half lo = __builtin_convertvector (low, Half);
        const Half hi = __builtin_convertvector (high, Half);

        if constexpr (floatsPer == 8)
            return __builtin_shufflevector (lo, hi, 0, 1, 2, 3, 4, 5, 6, 7);
        else
            return __builtin_shufflevector (lo, hi, 0, 1, 2, 3);
    }

    /** Each float lane widened to double (exact). */
    static KALDRO_INLINE Double widen (Float x) noexcept
    {
        Double r;

        _Pragma ("GCC unroll 8")
        for (int i = 0; i < nf; ++i)
        {
            if constexpr (floatsPer == 8 && KALDRO_WIDE_INTRINSICS)
                widenWide (x.v[i], r.v[2 * i], r.v[2 * i + 1]);
            else
                halves (x.v[i], r.v[2 * i], r.v[2 * i + 1]);
        }

        return r;
    }

    /** Each double lane rounded to float, as a (float) cast does. */
    static KALDRO_INLINE Float narrow (Double x) noexcept
    {
        Float r;

        _Pragma ("GCC unroll 8")
        for (int i = 0; i < nf; ++i)
        {
            if constexpr (floatsPer == 8 && KALDRO_WIDE_INTRINSICS)
                r.v[i] = narrowWide (x.v[2 * i], x.v[2 * i + 1]);
            else
                r.v[i] = joined<std::conditional_t<floatsPer == 8, f4, f2>> (x.v[2 * i], x.v[2 * i + 1]);
        }

        return r;
    }

    /** A float mask as a double mask (each 32-bit lane widened to 64 bits). */
    static KALDRO_INLINE DoubleMask widen (FloatMask m) noexcept
    {
        DoubleMask r;

        _Pragma ("GCC unroll 8")
        for (int i = 0; i < nf; ++i)
            halves (m.v[i], r.v[2 * i], r.v[2 * i + 1]);

        return r;
    }

    /** A double mask as a float mask. */
    static KALDRO_INLINE FloatMask narrowMask (DoubleMask m) noexcept
    {
        FloatMask r;

        _Pragma ("GCC unroll 8")
        for (int i = 0; i < nf; ++i)
            r.v[i] = joined<std::conditional_t<floatsPer == 8, i4, i2>> (m.v[2 * i], m.v[2 * i + 1]);

        return r;
    }

    /** Int lanes to float (exact below 2^24, rounded to nearest above, as a cast does). */
    static KALDRO_INLINE Float toFloat (Int x) noexcept
    {
        Float r;
        _Pragma ("GCC unroll 8")
        for (int i = 0; i < nf; ++i)
            r.v[i] = __builtin_convertvector (x.v[i], F);
        return r;
    }

    /** Lane i of the result is lane I[i] of x. */
    template <int... I>
    static KALDRO_INLINE Float permute (Float x) noexcept
    {
        static_assert (sizeof... (I) == 8);

        if constexpr (floatsPer == 8)
        {
            return { { __builtin_shufflevector (x.v[0], x.v[0], I...) } };
        }
        else
        {
            constexpr int index[8] { I... };
            return { { __builtin_shufflevector (x.v[0], x.v[1], index[0], index[1], index[2], index[3]),
                       __builtin_shufflevector (x.v[0], x.v[1], index[4], index[5], index[6], index[7]) } };
        }
    }

    /** Lane i from a where bit i of `lanes` is set, else from b: a fixed choice of lanes, one
        blend with the choice built in. */
    template <unsigned lanes>
    static KALDRO_INLINE Float pick (Float a, Float b) noexcept
    {
        #define KALDRO_FROM(i, n) (((lanes >> (i)) & 1u) != 0 ? (i) % (n) : (n) + (i) % (n))

        if constexpr (floatsPer == 8)
            return { { __builtin_shufflevector (a.v[0], b.v[0], KALDRO_FROM (0, 8), KALDRO_FROM (1, 8), KALDRO_FROM (2, 8), KALDRO_FROM (3, 8),
                                                KALDRO_FROM (4, 8), KALDRO_FROM (5, 8), KALDRO_FROM (6, 8), KALDRO_FROM (7, 8)) } };
        else
            return { { __builtin_shufflevector (a.v[0], b.v[0], KALDRO_FROM (0, 4), KALDRO_FROM (1, 4), KALDRO_FROM (2, 4), KALDRO_FROM (3, 4)),
                       __builtin_shufflevector (a.v[1], b.v[1], KALDRO_FROM (4, 4), KALDRO_FROM (5, 4), KALDRO_FROM (6, 4), KALDRO_FROM (7, 4)) } };

        #undef KALDRO_FROM
    }

    /** Eight rows of eight lanes (rows[s][v]) written out as eight columns (out[v][s]); all
        aligned to 32 bytes. */
    static KALDRO_INLINE void transpose (const float (*rows)[8], float* const* out) noexcept
    {
        const float* const in[8] { rows[0], rows[1], rows[2], rows[3], rows[4], rows[5], rows[6], rows[7] };
        transpose (in, out);
    }

    /** The same, from eight rows anywhere (each aligned to 32 bytes). */
    static KALDRO_INLINE void transpose (const float* const* rows, float* const* out) noexcept
    {
        if constexpr (floatsPer == 8)
        {
            F r[8], a[8], c[8];

            for (int i = 0; i < 8; ++i)
                loadRow (r[i], rows[i]);

            for (int k = 0; k < 4; ++k)
            {
                a[2 * k] = __builtin_shufflevector (r[2 * k], r[2 * k + 1], 0, 8, 1, 9, 4, 12, 5, 13);
                a[2 * k + 1] = __builtin_shufflevector (r[2 * k], r[2 * k + 1], 2, 10, 3, 11, 6, 14, 7, 15);
            }

            for (int h = 0; h < 2; ++h)
            {
                const F* p = a + 4 * h;
                c[4 * h] = __builtin_shufflevector (p[0], p[2], 0, 1, 8, 9, 4, 5, 12, 13);
                c[4 * h + 1] = __builtin_shufflevector (p[0], p[2], 2, 3, 10, 11, 6, 7, 14, 15);
                c[4 * h + 2] = __builtin_shufflevector (p[1], p[3], 0, 1, 8, 9, 4, 5, 12, 13);
                c[4 * h + 3] = __builtin_shufflevector (p[1], p[3], 2, 3, 10, 11, 6, 7, 14, 15);
            }

            for (int j = 0; j < 4; ++j)
            {
                const F low = __builtin_shufflevector (c[j], c[4 + j], 0, 1, 2, 3, 8, 9, 10, 11);
                const F high = __builtin_shufflevector (c[j], c[4 + j], 4, 5, 6, 7, 12, 13, 14, 15);
                storeRow (out[j], low);
                storeRow (out[j + 4], high);
            }
        }
        else
        {
            for (int bi = 0; bi < 2; ++bi)          // rows 4 bi ..
                for (int bj = 0; bj < 2; ++bj)      // lanes 4 bj ..
                {
                    F r[4];

                    for (int i = 0; i < 4; ++i)
                        loadRow (r[i], rows[4 * bi + i] + 4 * bj);

                    const F t0 = __builtin_shufflevector (r[0], r[1], 0, 4, 1, 5);
                    const F t1 = __builtin_shufflevector (r[0], r[1], 2, 6, 3, 7);
                    const F t2 = __builtin_shufflevector (r[2], r[3], 0, 4, 1, 5);
                    const F t3 = __builtin_shufflevector (r[2], r[3], 2, 6, 3, 7);
                    const F col[4] { __builtin_shufflevector (t0, t2, 0, 1, 4, 5), __builtin_shufflevector (t0, t2, 2, 3, 6, 7),
                                     __builtin_shufflevector (t1, t3, 0, 1, 4, 5), __builtin_shufflevector (t1, t3, 2, 3, 6, 7) };

                    for (int j = 0; j < 4; ++j)
                        storeRow (out[4 * bj + j] + 4 * bi, col[j]);
                }
        }
    }

    /** The lanes of a float mask as bits, lane 0 in bit 0. */
    static KALDRO_INLINE unsigned bits (FloatMask m) noexcept
    {
        unsigned b = 0;
        _Pragma ("GCC unroll 8")
        for (int i = 0; i < nf; ++i)
            b |= signBits (m.v[i]) << (i * floatsPer);
        return b;
    }

};

using Wide = Set<f8, d4>;
using Narrow = Set<f4, d2>;

//==============================================================================
// The C library's single-precision exponential and power, lane by lane.
//
// Its expf, exp2f and powf work in double: a table of 2^(i/32), a short polynomial, one rounding
// to float at the end. Done here in the same order with the same constants, each lane gives the
// library's double result. The library may be built with fused multiply-adds for the machine it
// runs on, which moves that double result by a few units in its last place; it can only change
// the float where the double lies within a hair of halfway between two floats. Those lanes (about
// one in 60000), and inputs off the plain path (huge, tiny or not finite), are handed to the
// library itself, so every lane is the library's own float on whatever machine this runs.

namespace mathData
{
    // 2^(i/32) rounded to double, less i/32 in the exponent field (added back from the integer part).
    constexpr double twoToTheIth[32] {
        0x1p+0,               0x1.059b0d3158574p+0, 0x1.0b5586cf9890fp+0, 0x1.11301d0125b51p+0,
        0x1.172b83c7d517bp+0, 0x1.1d4873168b9aap+0, 0x1.2387a6e756238p+0, 0x1.29e9df51fdee1p+0,
        0x1.306fe0a31b715p+0, 0x1.371a7373aa9cbp+0, 0x1.3dea64c123422p+0, 0x1.44e086061892dp+0,
        0x1.4bfdad5362a27p+0, 0x1.5342b569d4f82p+0, 0x1.5ab07dd485429p+0, 0x1.6247eb03a5585p+0,
        0x1.6a09e667f3bcdp+0, 0x1.71f75e8ec5f74p+0, 0x1.7a11473eb0187p+0, 0x1.82589994cce13p+0,
        0x1.8ace5422aa0dbp+0, 0x1.93737b0cdc5e5p+0, 0x1.9c49182a3f09p+0,  0x1.a5503b23e255dp+0,
        0x1.ae89f995ad3adp+0, 0x1.b7f76f2fb5e47p+0, 0x1.c199bdd85529cp+0, 0x1.cb720dcef9069p+0,
        0x1.d5818dcfba487p+0, 0x1.dfc97337b9b5fp+0, 0x1.ea4afa2a490dap+0, 0x1.f50765b6e454p+0,
    };

    struct Table
    {
        int64_t bits[32];
    };

    constexpr Table makeTable() noexcept
    {
        Table t {};
        for (int i = 0; i < 32; ++i)
            t.bits[i] = (int64_t) (__builtin_bit_cast (uint64_t, twoToTheIth[i]) - ((uint64_t) i << 47));
        return t;
    }

    inline constexpr Table table = makeTable();

    constexpr double shift = 0x1.8p+52;              // adding it rounds to a whole number
    constexpr double shiftScaled = 0x1.8p+47;        // ... to a 32nd
    constexpr double invLn2N = 0x1.71547652b82fep+5; // 32 / ln 2
    constexpr double poly[3] { 0x1.c6af84b912394p-5, 0x1.ebfce50fac4f3p-3, 0x1.62e42ff0c52d6p-1 };
    constexpr double polyScaled[3] { 0x1.c6af84b912394p-20, 0x1.ebfce50fac4f3p-13, 0x1.62e42ff0c52d6p-6 };

    // log2 for the power: 1/c and log2(c) for 16 subintervals, and its polynomial.
    constexpr double invc[16] {
        0x1.661ec79f8f3bep+0, 0x1.571ed4aaf883dp+0, 0x1.49539f0f010bp+0,  0x1.3c995b0b80385p+0,
        0x1.30d190c8864a5p+0, 0x1.25e227b0b8eap+0,  0x1.1bb4a4a1a343fp+0, 0x1.12358f08ae5bap+0,
        0x1.0953f419900a7p+0, 0x1p+0,               0x1.e608cfd9a47acp-1, 0x1.ca4b31f026aap-1,
        0x1.b2036576afce6p-1, 0x1.9c2d163a1aa2dp-1, 0x1.886e6037841edp-1, 0x1.767dcf5534862p-1,
    };
    constexpr double logc[16] {
        -0x1.efec65b963019p-2, -0x1.b0b6832d4fca4p-2, -0x1.7418b0a1fb77bp-2, -0x1.39de91a6dcf7bp-2,
        -0x1.01d9bf3f2b631p-2, -0x1.97c1d1b3b7afp-3,  -0x1.2f9e393af3c9fp-3, -0x1.960cbbf788d5cp-4,
        -0x1.a6f9db6475fcep-5, 0x0p+0,                0x1.338ca9f24f53dp-4,  0x1.476a9543891bap-3,
        0x1.e840b4ac4e4d2p-3,  0x1.40645f0c6651cp-2,  0x1.88e9c2c1b9ff8p-2,  0x1.ce0a44eb17bccp-2,
    };
    constexpr double logPoly[5] { 0x1.27616c9496e0bp-2, -0x1.71969a075c67ap-2, 0x1.ec70a6ca7baddp-2,
                                  -0x1.7154748bef6c8p-1, 0x1.71547652ab82bp+0 };
}

/** 2^(k/32) scaled by 2^(ki / 32) for the whole number ki of 32nds (plus extra in the exponent),
    as the table and the integer part give it. */
template <class S>
KALDRO_INLINE typename S::Double scaleOf (typename S::Long ki) noexcept
{
    typename S::Long t;

    _Pragma ("GCC unroll 8")
    for (int i = 0; i < S::nd; ++i)
        t.v[i] = gather (mathData::table.bits, ki.v[i] & 31);

    // (Unsigned: the sum may wrap, as the library's does.)
    return bitsAs<typename S::DoubleReg> (bitsAs<typename S::ULongReg> (t) + (bitsAs<typename S::ULongReg> (ki) << 47));
}

/** 2^(r/32) - ish: the exponentials' common polynomial, scaled by s; c is poly or polyScaled. */
template <class S>
KALDRO_INLINE typename S::Double polynomial (typename S::Double r, typename S::Double s, const double* c) noexcept
{
    const auto z = c[0] * r + c[1];
    const auto r2 = r * r;
    auto y = c[2] * r + 1.0;
    y = z * r2 + y;
    return y * s;
}

/** True where the double y may round to a different float than the library's own double result:
    its bits below float precision within 2^12 units of halfway. */
template <class S>
KALDRO_INLINE typename S::DoubleMask nearHalfway (typename S::Double y) noexcept
{
    const auto below = (bitsAs<typename S::LongReg> (y) & (int64_t) 0x1fffffff) - (int64_t) 0x10000000;
    return gt (below, broadcast<typename S::LongReg, S::nd> ((int64_t) -4096))
         & lt (below, broadcast<typename S::LongReg, S::nd> ((int64_t) 4096));
}

/** The float result, with the lanes in `slow` handed to the library function f. */
template <class S, typename Fn>
KALDRO_INLINE typename S::Float settle (typename S::Double y, typename S::FloatMask plain, typename S::Float x,
                                        Fn&& f) noexcept
{
    const auto result = S::narrow (y);
    const auto slow = ~S::widen (plain) | nearHalfway<S> (y);

    if (__builtin_expect (! any (slow), 1))
        return result;

    // (Through arrays: a lane picked by a variable index would keep the vectors in memory.)
    alignas (32) float in[8], out[8];
    S::store (in, x);
    S::store (out, result);
    const unsigned lanes = S::bits (S::narrowMask (slow));

    for (int i = 0; i < 8; ++i)
        if (((lanes >> i) & 1) != 0)
            out[i] = f (in[i]);

    return S::load (out);
}

/** std::exp (float) on eight lanes. */
template <class S>
KALDRO_INLINE typename S::Float exp (typename S::Float x) noexcept
{
    using namespace mathData;
    const auto xd = S::widen (x);
    const auto z = xd * invLn2N;
    auto kd = z + shift;
    const auto ki = bitsAs<typename S::LongReg> (kd);
    kd = kd - shift;
    const auto r = z - kd;
    const auto y = polynomial<S> (r, scaleOf<S> (ki), polyScaled);

    // Between e^-87 and e^88 the result is a normal float and the library takes this path.
    const auto plain = gt (x, S::splat (-87.0f)) & lt (x, S::splat (88.0f));
    return settle<S> (y, plain, x, [] (float v) { return std::exp (v); });
}

/** std::exp2 (float) on eight lanes. */
template <class S>
KALDRO_INLINE typename S::Float exp2 (typename S::Float x) noexcept
{
    using namespace mathData;
    const auto xd = S::widen (x);
    auto kd = xd + shiftScaled;
    const auto ki = bitsAs<typename S::LongReg> (kd);
    kd = kd - shiftScaled;
    const auto r = xd - kd;
    const auto y = polynomial<S> (r, scaleOf<S> (ki), poly);

    const auto plain = gt (x, S::splat (-126.0f)) & lt (x, S::splat (127.0f));
    return settle<S> (y, plain, x, [] (float v) { return std::exp2 (v); });
}

/** std::pow (x, e) (float) on eight lanes, for one exponent e that is finite and not 0. */
template <class S>
KALDRO_INLINE typename S::Float pow (typename S::Float x, float e) noexcept
{
    using namespace mathData;
    using I = typename S::Int;
    using Reg = typename MaskOf<typename S::FloatReg>::type;

    if (! (std::isfinite (e) && e != 0.0f))
    {
        alignas (32) float lanes[8];
        S::store (lanes, x);
        for (auto& lane : lanes)
            lane = std::pow (lane, e);
        return S::load (lanes);
    }

    // log2 x: x = 2^k z with z near 1, z = c (1 + r) for the table's c of z's subinterval.
    // (The bits are worked on unsigned, as the library does, so that they may wrap.)
    using U = typename S::UIntReg;
    const auto bits = bitsAs<U> (x);
    const auto tmp = bits - 0x3f330000u;
    const auto top = tmp & 0xff800000u;
    const auto iz = bits - top;
    const I ix = bitsAs<Reg> (bits);
    const I k = bitsAs<Reg> (top) >> 23;    // arithmetic: k may be negative
    const I index = bitsAs<Reg> ((tmp >> 19) & 15u);

    alignas (32) int32_t indexes[8], powers[8];
    alignas (32) double invcs[8], logcs[8], ks[8];
    S::store (reinterpret_cast<float*> (indexes), bitsAs<typename S::FloatReg> (index));
    S::store (reinterpret_cast<float*> (powers), bitsAs<typename S::FloatReg> (k));

    for (int i = 0; i < 8; ++i)
    {
        invcs[i] = invc[indexes[i]];
        logcs[i] = logc[indexes[i]];
        ks[i] = (double) powers[i];
    }

    const auto z = S::widen (bitsAs<typename S::FloatReg> (iz));
    const auto r = z * S::load (invcs) - 1.0;
    const auto y0 = S::load (logcs) + S::load (ks);
    const auto r2 = r * r;
    auto y = logPoly[0] * r + logPoly[1];
    const auto p = logPoly[2] * r + logPoly[3];
    const auto r4 = r2 * r2;
    auto q = logPoly[4] * r + y0;
    q = p * r2 + q;
    y = y * r4 + q;
    const auto ylogx = (double) e * y;

    // 2^ylogx as exp2 does it.
    auto kd = ylogx + shiftScaled;
    const auto ki = bitsAs<typename S::LongReg> (kd);
    kd = kd - shiftScaled;
    const auto result = polynomial<S> (ylogx - kd, scaleOf<S> (ki), poly);

    // The plain path: x positive and normal, and |e log2 x| below 126 (a normal float result).
    const auto normal = ge (ix, broadcast<Reg, S::nf> ((int32_t) 0x00800000))
                      & lt (ix, broadcast<Reg, S::nf> ((int32_t) 0x7f800000));
    const auto inRange = lt (abs (ylogx), S::splat (126.0));
    const auto plain = normal & S::narrowMask (inRange);
    return settle<S> (result, plain, x, [e] (float v) { return std::pow (v, e); });
}

//==============================================================================
KALDRO_INLINE bool lt (float a, float b) noexcept                 { return a < b; }
KALDRO_INLINE bool gt (float a, float b) noexcept                 { return a > b; }
KALDRO_INLINE bool ge (float a, float b) noexcept                 { return a >= b; }
KALDRO_INLINE bool eq (float a, float b) noexcept                 { return a == b; }
KALDRO_INLINE bool ne (float a, float b) noexcept                 { return a != b; }
KALDRO_INLINE bool gt (double a, double b) noexcept               { return a > b; }
KALDRO_INLINE bool ge (double a, double b) noexcept               { return a >= b; }
KALDRO_INLINE float select (bool m, float a, float b) noexcept    { return m ? a : b; }
KALDRO_INLINE double select (bool m, double a, double b) noexcept { return m ? a : b; }
KALDRO_INLINE float abs (float x) noexcept                        { return std::abs (x); }
KALDRO_INLINE bool all (bool m) noexcept                          { return m; }
KALDRO_INLINE bool any (bool m) noexcept                          { return m; }

/** Both masks, either mask: lane by lane (one lane: the logical operators). */
template <typename M> KALDRO_INLINE M both (M a, M b) noexcept     { return a & b; }
template <typename M> KALDRO_INLINE M either (M a, M b) noexcept   { return a | b; }
KALDRO_INLINE bool both (bool a, bool b) noexcept                 { return a && b; }
KALDRO_INLINE bool either (bool a, bool b) noexcept               { return a || b; }
KALDRO_INLINE float maxOf (float a, float b) noexcept             { return std::max (a, b); }

template <> inline float exp<One> (float x) noexcept   { return std::exp (x); }
template <> inline float exp2<One> (float x) noexcept  { return std::exp2 (x); }
template <> inline float pow<One> (float x, float e) noexcept  { return std::pow (x, e); }

} // namespace tesk::kaldro::simd
