// Private: waiting awake for a few microseconds before going to sleep, where another CPU can make
// the awaited thing happen meanwhile. Only for waits that are usually short; no sleeping here.
#ifndef QUORELL_PLATFORM_INTERNAL_SPIN_H
#define QUORELL_PLATFORM_INTERNAL_SPIN_H

#include <sched.h>

#include <chrono>
#include <thread>

namespace platform {

// With one CPU the thread we wait for cannot run while we spin: every spin is wasted.
inline bool SpinningPays() {
    static const bool pays = [] {
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) return CPU_COUNT(&allowed) > 1;
        return std::thread::hardware_concurrency() > 1;
    }();
    return pays;
}

// Tells the CPU we are spinning: it saves power and lets the sibling hyperthread run.
inline void RelaxCpu() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield" ::: "memory");
#else
    std::this_thread::yield();
#endif
}

// Gives the CPU up between looks: for a wait whose other side may have been put on this CPU.
inline void YieldCpu() {
    std::this_thread::yield();
}

// Spins until done() or until `budget` has passed, calling relax() between checks; returns done().
// Reads the clock only every few checks, since reading it costs more than a check.
template <typename Done, typename Relax = void (*)()>
bool SpinUntil(const Done& done, std::chrono::microseconds budget, const Relax& relax = RelaxCpu) {
    constexpr int kChecksPerClockRead = 16;
    const auto deadline = std::chrono::steady_clock::now() + budget;
    for (;;) {
        for (int i = 0; i < kChecksPerClockRead; ++i) {
            if (done()) return true;
            relax();
        }
        if (std::chrono::steady_clock::now() >= deadline) return done();
    }
}

}  // namespace platform

#endif
