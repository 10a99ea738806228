// Signals and blocking sections.
//
// A signal is only recorded when it arrives: its flag is set, and the
// interpreter runs the program's handler at its next poll point through
// dovo_process_event. Inside a blocking section the program's thread is
// waiting in a system call; the catcher still only records the signal, and
// the handler runs on the program's own thread: when the call was
// interrupted (dovo_leave_blocking_section runs it before the call is
// retried), else at the next poll point.
#pragma once

#include "runtime/dovo/mlvalues.h"

#define DOVO_NSIG 23

DOVO_BEGIN_DECLS

extern volatile int dovo_pending_signals[DOVO_NSIG];
extern volatile int dovo_signals_are_pending;
extern volatile int dovo_something_to_do;
extern void (*volatile dovo_async_action_hook)(void);

extern void (*dovo_enter_blocking_section_hook)(void);
extern void (*dovo_leave_blocking_section_hook)(void);
extern int (*dovo_try_leave_blocking_section_hook)(void);
void dovo_enter_blocking_section_default(void);
void dovo_leave_blocking_section_default(void);
int dovo_try_leave_blocking_section_default(void);

void dovo_record_signal(int s);
void dovo_process_pending_signals(void);
void dovo_run_signal_handler(int s);
void dovo_process_event(void);
void dovo_enter_blocking_section(void);
void dovo_leave_blocking_section(void);
int dovo_convert_signal_number(int n);
int dovo_rev_convert_signal_number(int s);
int dovo_set_signal_action(int s, int action);
void dovo_signal_catcher(int s);
Value dovo_install_signal_handler(Value signal_number, Value action);

DOVO_END_DECLS
