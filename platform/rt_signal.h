// Signals, the x87 precision and helper threads for the runtime.
//
// The runtime numbers signals as the system's C library does (SIGINT 2,
// SIGILL 4, SIGFPE 8, SIGSEGV 11, SIGTERM 15, SIGABRT 22); this layer maps
// those numbers onto the host's and back. Exception-free.
#pragma once

namespace Rt_signal {

// Host number of a runtime signal number, or -1 when the host has none.
int to_host(int s);
// Runtime number of a host signal, or -1.
int from_host(int host);

// Actions: 0 default, 1 ignore, 2 the given handler. Returns the previous
// action as 0, 1 or 2 (2 when it was `handler`), or -1 with errno.
int set_action(int s, int action, void (*handler)(int runtime_signal));
// Sends a runtime signal to the process (whichever thread calls it).
int raise(int s);

// Write to a closed pipe fails with EPIPE instead of ending the process.
void ignore_sigpipe();

// Sets the x87 unit to 53-bit (double) precision.
void set_double_precision();

// Starts a detached thread with every signal blocked; false on failure.
bool start_thread(void* (*body)(void*), void* arg);

}  // namespace Rt_signal
