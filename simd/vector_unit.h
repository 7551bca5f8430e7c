// The one way this program picks its vector code. Each pass that runs per cell or per pixel
// is written once, as an inline body, and compiled once per vector unit its processor family
// has: SSE2, AVX2 and AVX-512 on x86-64, NEON on aarch64, SIMD128 on WebAssembly, plain C++
// anywhere else. The
// widest unit the processor has runs from start-up; tests and the benchmark switch between
// them. A switch per call, not per cell, and no loader support (ifunc) needed, so it works
// alike with GCC and Clang, on glibc, musl and MinGW.
//
// Standard headers and compiler built-ins only: life/ and platform/ both include this.
#pragma once

#include <cstdint>
#include <initializer_list>

// NOISELIFE_PORTABLE_VECTORS builds the plain version alone, whatever the processor: the
// generic vector code that NEON and other families run, tested on any machine.
// VECTOR_UNITS(F, ...) lists the family's units, narrowest first; everything else here is
// derived from it.
#if (defined(__x86_64__) || defined(_M_X64)) && !defined(NOISELIFE_PORTABLE_VECTORS)
#define VECTOR_X86 1
#define VECTOR_UNITS(F, ...) F(Sse2, __VA_ARGS__) F(Avx2, __VA_ARGS__) F(Avx512, __VA_ARGS__)
// Named feature by feature, each one a feature that both compilers can test for at run time.
#define VECTOR_TARGET_Sse2
#define VECTOR_TARGET_Avx2 __attribute__((target("avx2,bmi,bmi2,fma,popcnt")))
#define VECTOR_TARGET_Avx512 __attribute__((target("avx512f,avx512bw,avx512vl,avx512dq,avx512cd,avx2,bmi,bmi2,fma,popcnt")))
#elif defined(__aarch64__) && !defined(NOISELIFE_PORTABLE_VECTORS)
#define VECTOR_NEON 1
#define VECTOR_UNITS(F, ...) F(Neon, __VA_ARGS__)
#define VECTOR_TARGET_Neon  // part of every aarch64 processor
#elif defined(__wasm_simd128__) && !defined(NOISELIFE_PORTABLE_VECTORS)
#define VECTOR_WASM 1
#define VECTOR_UNITS(F, ...) F(Simd128, __VA_ARGS__)
#define VECTOR_TARGET_Simd128  // chosen when the module is built: a browser without it refuses the module
#else
#define VECTOR_UNITS(F, ...) F(Portable, __VA_ARGS__)
#define VECTOR_TARGET_Portable
#endif

#define VECTOR_ENUMERATOR(unit, ...) unit,
enum class VectorUnit { VECTOR_UNITS(VECTOR_ENUMERATOR) };
#undef VECTOR_ENUMERATOR
#define VECTOR_ELEMENT(unit, ...) VectorUnit::unit,
inline constexpr VectorUnit vectorUnits[] = {VECTOR_UNITS(VECTOR_ELEMENT)};
#undef VECTOR_ELEMENT

// How wide the unit's registers are, in bytes: what generic vector code should be cut to.
// Wider generic vectors than the unit has are split up by the compiler, not always well.
constexpr int VectorBytes(VectorUnit unit) {
#if defined(VECTOR_X86)
    if (unit == VectorUnit::Avx512) return 64;
    if (unit == VectorUnit::Avx2) return 32;
#endif
    return (void)unit, 16;
}

inline const char* VectorUnitName(VectorUnit unit) {
    constexpr const char* names[] = {
#define VECTOR_NAME(unit, ...) #unit,
        VECTOR_UNITS(VECTOR_NAME)
#undef VECTOR_NAME
    };
    return names[static_cast<int>(unit)];
}

inline bool HasVectorUnit(VectorUnit unit) {
#if defined(VECTOR_X86) && defined(__GNUC__)
    __builtin_cpu_init();
    switch (unit) {
    case VectorUnit::Avx512:
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
               __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq") &&
               __builtin_cpu_supports("avx512cd") && HasVectorUnit(VectorUnit::Avx2);
    case VectorUnit::Avx2:
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
               __builtin_cpu_supports("fma") && __builtin_cpu_supports("popcnt");
    case VectorUnit::Sse2: return true;
    }
    return false;
#else
    return unit == vectorUnits[0];  // the baseline, which every processor of the family has
#endif
}

inline VectorUnit WidestVectorUnit() {
    VectorUnit widest = vectorUnits[0];
    for (VectorUnit unit : vectorUnits)
        if (HasVectorUnit(unit)) widest = unit;
    return widest;
}

inline VectorUnit activeVectorUnit = WidestVectorUnit();

// Switches every pass to `unit`; false, changing nothing, when the processor lacks it.
inline bool UseVectorUnit(VectorUnit unit) {
    if (!HasVectorUnit(unit)) return false;
    activeVectorUnit = unit;
    return true;
}

// VECTOR_VERSIONS(result, Name, (parameters), body) defines a function NameSse2, NameAvx2, ...
// per unit, each compiling `body` for its unit; inside it, `vectorUnit` names the unit as a
// constant, for bodies that differ by unit. VECTOR_VERSION(Name) is the one in use.
#define VECTOR_DEFINE_ONE(unit, result, name, parameters, ...)                          \
    VECTOR_TARGET_##unit __attribute__((unused)) static result name##unit parameters { \
        [[maybe_unused]] constexpr VectorUnit vectorUnit = VectorUnit::unit;            \
        return __VA_ARGS__;                                                             \
    }
#define VECTOR_VERSIONS(result, name, parameters, ...) \
    VECTOR_UNITS(VECTOR_DEFINE_ONE, result, name, parameters, __VA_ARGS__)

// The same for a function template: VECTOR_TEMPLATE_VERSIONS(int n, ...) defines NameSse2<n>
// and the rest, and VECTOR_TEMPLATE_VERSION(void(), Name, 3) is Name<3>, of that type, for the
// unit in use.
#define VECTOR_DEFINE_TEMPLATE(unit, parameter, result, name, parameters, ...)                      \
    template <parameter> VECTOR_TARGET_##unit __attribute__((unused)) static result name##unit parameters { \
        [[maybe_unused]] constexpr VectorUnit vectorUnit = VectorUnit::unit;                        \
        return __VA_ARGS__;                                                                         \
    }
#define VECTOR_TEMPLATE_VERSIONS(parameter, result, name, parameters, ...) \
    VECTOR_UNITS(VECTOR_DEFINE_TEMPLATE, parameter, result, name, parameters, __VA_ARGS__)

template <typename Function>
inline Function* ChooseVectorVersion(std::initializer_list<Function*> versions) {
    return versions.begin()[static_cast<int>(activeVectorUnit)];
}
#define VECTOR_POINTER(unit, name) name##unit,
#define VECTOR_VERSION(name) ChooseVectorVersion({VECTOR_UNITS(VECTOR_POINTER, name)})
#define VECTOR_TEMPLATE_POINTER(unit, name, argument) name##unit<argument>,
#define VECTOR_TEMPLATE_VERSION(type, name, argument) \
    ChooseVectorVersion<type>({VECTOR_UNITS(VECTOR_TEMPLATE_POINTER, name, argument)})
