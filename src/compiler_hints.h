// How the hot paths ask the compiler to compile a piece into its caller, to keep it out, or to
// lay a test's way: one spelling for every file that asks.
#ifndef MML2VOZ_COMPILER_HINTS_H
#define MML2VOZ_COMPILER_HINTS_H

// A hot function's pieces are functions of their own, to be read one at a time, but compiled
// into it: its state then stays in registers. A seldom piece that would make it save or hold
// registers for that way is kept out of it.
#if defined(__GNUC__)
#define MML2VOZ_INLINE inline __attribute__((always_inline))
#define MML2VOZ_OUT_OF_LINE __attribute__((noinline))
#else
#define MML2VOZ_INLINE inline
#define MML2VOZ_OUT_OF_LINE
#endif

// A test that the input seldom passes: the compiler lays its way out of the common one's. And
// one whose way the compiler is to lay first, in the hot function's own way.
#if defined(__GNUC__)
#define MML2VOZ_SELDOM(x) __builtin_expect(static_cast<bool>(x), 0)
#define MML2VOZ_FIRST(x) __builtin_expect(static_cast<bool>(x), 1)
#else
#define MML2VOZ_SELDOM(x) (x)
#define MML2VOZ_FIRST(x) (x)
#endif

#endif
