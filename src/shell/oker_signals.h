// Fatal-signal handling of the platform layer: SIGHUP, SIGQUIT, SIGABRT and SIGSEGV
// print what happened to standard error; the orderly exit that lets the exit
// handlers run (saving preferences, finishing a film) is made by the main thread.
#pragma once

namespace vask {

// Installs the handler; oker_startup calls it right after giving up root rights.
void oker_trapsignals();

// A procedure the main thread runs before the orderly exit of a caught signal.
using oker_cleanup_procedure = void (*)();
void oker_setcleanup(oker_cleanup_procedure procedure);

void oker_selfbreak();
void oker_fatalsignal(int signal);

// The hand-off. A signal handler may only do async-signal-safe work, so it prints
// its report, records the signal and wakes the main thread; the main thread then
// runs oker_checksignals, which calls the cleanup procedure and exits with the
// signal's number as the status, so that the exit handlers run on the main thread.
// Called once per main-loop pass (and by any loop that waits for long).
void oker_checksignals();
// The signal waiting for the main thread, or 0.
int oker_pendingsignal();
// A descriptor that becomes readable when a signal waits: loops that block in
// poll or select add it to their set.
int oker_signalfd();

} // namespace vask
