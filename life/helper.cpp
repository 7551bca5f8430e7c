// The world's second thread. Each side waits for the other by watching a counter, a little
// while awake, since the jobs of a frame come a few microseconds apart, and then asleep on a
// condition variable, so that a run between frames costs nothing. (Not the atomic's own wait:
// where the system has no futex, GCC 12's can miss a wake-up.)
#include <condition_variable>
#include <mutex>
#include <thread>

#include "life.h"

static constexpr int spins = 4000;  // some tens of microseconds

void Helper::Relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

struct Helper::Thread {
    std::thread thread;
    std::mutex lock;
    std::condition_variable changed;
};

// Until `counter` is no longer `was`.
static void AwaitChange(const std::atomic<std::uint32_t>& counter, std::uint32_t was, std::mutex& lock,
                        std::condition_variable& changed) {
    for (int i = 0; i < spins; ++i) {
        if (counter.load(std::memory_order_acquire) != was) return;
        Helper::Relax();
    }
    std::unique_lock<std::mutex> held(lock);
    changed.wait(held, [&] { return counter.load(std::memory_order_acquire) != was; });
}

// Under the lock, so that a side about to sleep has either seen the change or is asleep and
// is woken.
static void Tell(std::atomic<std::uint32_t>& counter, std::uint32_t value, std::mutex& lock, std::condition_variable& changed) {
    {
        std::lock_guard<std::mutex> held(lock);
        counter.store(value, std::memory_order_release);
    }
    changed.notify_all();
}

Helper::Helper() : running(new Thread) {
    running->thread = std::thread([this] { Serve(); });
}

Helper::~Helper() {
    ending.store(true, std::memory_order_relaxed);
    Tell(started, started.load(std::memory_order_relaxed) + 1, running->lock, running->changed);
    running->thread.join();
}

void Helper::Serve() {
    for (std::uint32_t seen = 0;;) {
        AwaitChange(started, seen, running->lock, running->changed);
        seen = started.load(std::memory_order_acquire);
        if (ending.load(std::memory_order_relaxed)) return;
        job(context);
        Tell(finished, seen, running->lock, running->changed);
    }
}

void Helper::Start(void (*work)(void*), void* with) {
    job = work, context = with;
    Tell(started, started.load(std::memory_order_relaxed) + 1, running->lock, running->changed);
}

void Helper::Wait() {
    const std::uint32_t target = started.load(std::memory_order_relaxed);
    for (std::uint32_t now = finished.load(std::memory_order_acquire); now != target; now = finished.load(std::memory_order_acquire))
        AwaitChange(finished, now, running->lock, running->changed);
}
