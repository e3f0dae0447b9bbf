// Private: the lock rules written as clang's thread-safety attributes, checked at compile time by
// -Wthread-safety (the build's QUORELL_THREAD_SAFETY option). They expand to nothing for other
// compilers and change no generated code.
#ifndef QUORELL_PLATFORM_INTERNAL_THREADANNOTATIONS_H
#define QUORELL_PLATFORM_INTERNAL_THREADANNOTATIONS_H

#if defined(__clang__)
#define QUORELL_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define QUORELL_THREAD_ANNOTATION(x)
#endif

// A type whose objects are locks.
#define CAPABILITY(name) QUORELL_THREAD_ANNOTATION(capability(name))
// An object that holds a lock from its construction to its destruction.
#define SCOPED_CAPABILITY QUORELL_THREAD_ANNOTATION(scoped_lockable)
// A member read or written only with the lock held.
#define GUARDED_BY(lock) QUORELL_THREAD_ANNOTATION(guarded_by(lock))
// A function called only with the locks held, and one called only without them.
#define REQUIRES(...) QUORELL_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define EXCLUDES(...) QUORELL_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
// A function that takes the locks and returns holding them, and one that lets go of them.
#define ACQUIRE(...) QUORELL_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) QUORELL_THREAD_ANNOTATION(release_capability(__VA_ARGS__))

#endif
