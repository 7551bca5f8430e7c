// Which vector unit the hand-vectorised platform code runs on. The grid passes in life/
// choose theirs through the compiler's function clones instead.
#include <initializer_list>

#include "parts.h"

static bool Has(VectorUnit unit) {
#if defined(__x86_64__) && defined(__GNUC__)
    __builtin_cpu_init();
    switch (unit) {
    case VectorUnit::Avx512: return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                                    __builtin_cpu_supports("avx512vl");
    case VectorUnit::Avx2: return __builtin_cpu_supports("avx2");
    case VectorUnit::Sse2: return true;
    }
    return false;
#else
    return unit == VectorUnit::Sse2;  // the portable fallbacks stand in for it
#endif
}

VectorUnit WidestVectorUnit() {
    for (VectorUnit unit : {VectorUnit::Avx512, VectorUnit::Avx2})
        if (Has(unit)) return unit;
    return VectorUnit::Sse2;
}

bool UseVectorUnit(VectorUnit unit) {
    if (!Has(unit)) return false;
    UsePixelPainter(unit);
    UseRandomKernel(unit);
    return true;
}
