// Internal invariants.
//
// VIRLA_CHECK(cond, msg) states something the code relies on and that no
// input can make false: a broken one is a fault of the tool-chain itself, not
// of the user's program. In a checked build (configured with -DVIRLA_CHECKS=ON;
// CI's sanitizer configuration is one) a false condition prints
//
//     Internal check failed: MSG (CONDITION) at FILE:LINE
//
// on the standard error stream and aborts, so that a test, a fuzzer or a
// debugger stops at the fault with its message. In other builds the condition
// is not evaluated. The check is usable from the runtime too: it throws
// nothing and allocates nothing.
//
// VIRLA_UNREACHABLE(msg) marks a branch that no correct caller takes (the
// default of a switch over a closed set, the end of a walk that must have
// returned). There is nothing sound to continue with, so it reports and
// aborts in every build.
//
// Errors that the system reports to its user (Misc.fatal_error, an
// Assert_failure raised as the system's own behaviour, a module's Error) are
// output, not checks, and keep their own forms. Verifiers that are too
// costly to run always (a walk over a whole term or heap) test
// Check::enabled.
#pragma once

namespace Check {

#ifdef VIRLA_CHECKS
inline constexpr bool enabled = true;
#else
inline constexpr bool enabled = false;
#endif

// Prints the failed check and aborts.
[[noreturn]] void failed(const char* msg, const char* cond, const char* file, int line) noexcept;

}  // namespace Check

#ifdef VIRLA_CHECKS
#define VIRLA_CHECK(cond, msg) \
  ((cond) ? (void)0 : ::Check::failed((msg), #cond, __FILE__, __LINE__))
#else
#define VIRLA_CHECK(cond, msg) ((void)sizeof(!(cond)))
#endif

#define VIRLA_UNREACHABLE(msg) ::Check::failed((msg), "unreachable", __FILE__, __LINE__)
