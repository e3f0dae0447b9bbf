// Private: a mutex that clang's thread-safety analysis knows as a lock, and the guard that holds
// it for a scope (the standard library's are not annotated). The same std::mutex underneath.
#ifndef QUORELL_PLATFORM_INTERNAL_MUTEX_H
#define QUORELL_PLATFORM_INTERNAL_MUTEX_H

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "ThreadAnnotations.h"

namespace platform {

class CAPABILITY("mutex") Mutex {
public:
    Mutex() = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void Lock() ACQUIRE() { fMutex.lock(); }
    void Unlock() RELEASE() { fMutex.unlock(); }

private:
    friend class MutexLock;
    std::mutex fMutex;
};

// Holds `mutex` until the end of the scope, and waits on condition variables with it.
class SCOPED_CAPABILITY MutexLock {
public:
    explicit MutexLock(Mutex& mutex) ACQUIRE(mutex) : fMutex(mutex) { fMutex.Lock(); }
    ~MutexLock() RELEASE() { fMutex.Unlock(); }
    MutexLock(const MutexLock&) = delete;
    MutexLock& operator=(const MutexLock&) = delete;

    // As std::condition_variable's waits with a predicate: the lock is let go while asleep and
    // held again whenever `done` is called and when the wait returns. A `done` that reads guarded
    // members says so: [this]() REQUIRES(fLock) { ... }.
    template <typename Predicate>
    void Wait(std::condition_variable& condition, Predicate done) {
        Borrowed held(fMutex);
        condition.wait(held.lock, done);
    }
    template <typename Rep, typename Period, typename Predicate>
    bool WaitFor(std::condition_variable& condition, std::chrono::duration<Rep, Period> limit,
                 Predicate done) {
        Borrowed held(fMutex);
        return condition.wait_for(held.lock, limit, done);
    }

private:
    // The held mutex lent to a wait and given back held, also when `done` throws: only the
    // MutexLock lets go of it.
    struct Borrowed {
        explicit Borrowed(Mutex& mutex) : lock(mutex.fMutex, std::adopt_lock) {}
        ~Borrowed() { lock.release(); }
        std::unique_lock<std::mutex> lock;
    };

    Mutex& fMutex;
};

}  // namespace platform

#endif
