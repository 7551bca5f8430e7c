// The grid passes are plain loops that the compiler vectorises. On x86-64 each is built
// for several instruction sets and the widest the processor has is picked when the program
// loads, so one binary runs on any x86-64 and still uses AVX-512 or AVX2 where present.
#pragma once

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(NOISELIFE_BASELINE_ONLY)
#define WIDE_KERNEL __attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")))
#else
#define WIDE_KERNEL
#endif
