// The world's second thread. It waits for a job by watching a counter, a little while awake,
// since the jobs of a frame come a few microseconds apart, and then asleep, so that a run
// between frames costs nothing.
#include <thread>

#include "life.h"

namespace {
constexpr int spins = 4000;  // some tens of microseconds

void Relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Until `counter` is no longer `was`.
void AwaitChange(const std::atomic<std::uint32_t>& counter, std::uint32_t was) {
    for (int i = 0; i < spins; ++i) {
        if (counter.load(std::memory_order_acquire) != was) return;
        Relax();
    }
    while (counter.load(std::memory_order_acquire) == was) counter.wait(was, std::memory_order_acquire);
}
}  // namespace

struct Helper::Thread {
    std::thread thread;
};

Helper::Helper() : running(new Thread) {
    running->thread = std::thread([this] { Serve(); });
}

Helper::~Helper() {
    ending.store(true, std::memory_order_relaxed);
    started.fetch_add(1, std::memory_order_release);
    started.notify_one();
    running->thread.join();
}

void Helper::Serve() {
    for (std::uint32_t seen = 0;;) {
        AwaitChange(started, seen);
        seen = started.load(std::memory_order_acquire);
        if (ending.load(std::memory_order_relaxed)) return;
        job(context);
        finished.store(seen, std::memory_order_release);
        finished.notify_one();
    }
}

void Helper::Start(void (*work)(void*), void* with) {
    job = work, context = with;
    started.fetch_add(1, std::memory_order_release);
    started.notify_one();
}

void Helper::Wait() {
    const std::uint32_t target = started.load(std::memory_order_relaxed);
    for (std::uint32_t now = finished.load(std::memory_order_acquire); now != target; now = finished.load(std::memory_order_acquire))
        AwaitChange(finished, now);
}
