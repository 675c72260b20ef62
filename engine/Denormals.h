#pragma once

// Flush-to-zero and denormals-are-zero for the lifetime of a scope. Reverb and
// delay tails decay into denormal range, where x86 arithmetic gets very slow;
// the audio callback, the offline export and the benchmark each hold one guard.

#if defined(__SSE__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 1)
#include <xmmintrin.h>
#define TVL_HAS_MXCSR 1
#else
#define TVL_HAS_MXCSR 0
#endif

namespace tvl
{
/** Sets FTZ and DAZ (MXCSR bits 15 and 6) on x86/x64 and restores the previous
    mode on destruction; does nothing on other processors. Per thread; no allocation. */
class ScopedFlushDenormals final
{
public:
    ScopedFlushDenormals() noexcept
    {
#if TVL_HAS_MXCSR
        saved = _mm_getcsr();
        _mm_setcsr (saved | flushBits);
#endif
    }

    ~ScopedFlushDenormals()
    {
#if TVL_HAS_MXCSR
        _mm_setcsr (saved);
#endif
    }

    ScopedFlushDenormals (const ScopedFlushDenormals&) = delete;
    ScopedFlushDenormals& operator= (const ScopedFlushDenormals&) = delete;

private:
#if TVL_HAS_MXCSR
    static constexpr unsigned int flushBits = 0x8040u; // FTZ | DAZ
    unsigned int saved = 0;
#endif
};
} // namespace tvl
