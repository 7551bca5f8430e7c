// Runs a test's statement with little memory to spare, as a machine that has run out would
// give it: for death tests, in the child they start. Only where the system can limit a
// process's memory and the tests run natively (under an emulator the limit would be the
// emulator's), and not under AddressSanitizer, whose shadow memory needs terabytes of address
// space.
#pragma once

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NOISELIFE_UNDER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define NOISELIFE_UNDER_ASAN 1
#endif

#if defined(__linux__) && defined(NOISELIFE_RUNS_NATIVELY) && !defined(NOISELIFE_UNDER_ASAN)
#define NOISELIFE_CAN_LIMIT_MEMORY 1
#include <sys/resource.h>

#include <cstdio>
#include <cstring>

// The address space as it is now, and `spare` bytes more; no more after that.
inline void LeaveSpareMemory(long spare) {
    long kilobytes = 0;
    if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, status))
            if (std::strncmp(line, "VmSize:", 7) == 0) kilobytes = std::strtol(line + 7, nullptr, 10);
        std::fclose(status);
    }
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(kilobytes * 1024 + spare);
    setrlimit(RLIMIT_AS, &limit);
}
#endif
