#pragma once

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define VELMORA_FLOAT_PAIR_SSE2 1
#else
 #define VELMORA_FLOAT_PAIR_SSE2 0
#endif

// Two floats, a stereo pair's left and right samples, that go through the same arithmetic side
// by side. Each operator is the IEEE single-precision operation on each lane, exactly what the
// scalar expression computes (the build allows no reassociation and no fused multiply-add), so
// an expression written over FloatPair gives each lane the bits the same expression over float
// gives that channel. On x86-64 the lanes are 0 and 1 of an SSE2 register; elsewhere two floats.
namespace velmora::dsp
{
#if VELMORA_FLOAT_PAIR_SSE2
    struct FloatPair
    {
        __m128 lanes;

        FloatPair() noexcept : lanes (_mm_setzero_ps()) {}
        FloatPair (float left, float right) noexcept : lanes (_mm_setr_ps (left, right, 0.0f, 0.0f)) {}
        explicit FloatPair (float both) noexcept : lanes (_mm_set1_ps (both)) {}
        explicit FloatPair (__m128 value) noexcept : lanes (value) {}

        float left() const noexcept { return _mm_cvtss_f32 (lanes); }
        float right() const noexcept { return _mm_cvtss_f32 (_mm_shuffle_ps (lanes, lanes, _MM_SHUFFLE (1, 1, 1, 1))); }
    };

    inline FloatPair operator+ (FloatPair a, FloatPair b) noexcept { return FloatPair (_mm_add_ps (a.lanes, b.lanes)); }
    inline FloatPair operator- (FloatPair a, FloatPair b) noexcept { return FloatPair (_mm_sub_ps (a.lanes, b.lanes)); }
    inline FloatPair operator* (FloatPair a, FloatPair b) noexcept { return FloatPair (_mm_mul_ps (a.lanes, b.lanes)); }
#else
    struct FloatPair
    {
        float l = 0.0f, r = 0.0f;

        FloatPair() noexcept = default;
        FloatPair (float left, float right) noexcept : l (left), r (right) {}
        explicit FloatPair (float both) noexcept : l (both), r (both) {}

        float left() const noexcept { return l; }
        float right() const noexcept { return r; }
    };

    inline FloatPair operator+ (FloatPair a, FloatPair b) noexcept { return { a.l + b.l, a.r + b.r }; }
    inline FloatPair operator- (FloatPair a, FloatPair b) noexcept { return { a.l - b.l, a.r - b.r }; }
    inline FloatPair operator* (FloatPair a, FloatPair b) noexcept { return { a.l * b.l, a.r * b.r }; }
#endif
} // namespace velmora::dsp
