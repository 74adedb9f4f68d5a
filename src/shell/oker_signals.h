// Signal handling of the platform layer. The quit signals (SIGHUP, SIGQUIT, SIGINT,
// SIGTERM, and SIGABRT sent by another process) are reported and handed to the main
// thread, which runs the orderly exit that lets the exit handlers run (saving
// preferences, finishing a film); a failed assertion of the program itself runs that
// exit at once; a fault (SIGSEGV, SIGBUS, SIGFPE, SIGILL) prints a stack dump and
// leaves at once.
#pragma once

namespace vask {

// Installs the handlers; oker_startup calls it right after giving up root rights, so
// before SDL starts: SDL then leaves the program's handlers in place.
void oker_trapsignals();

// A procedure run before the orderly exit of a caught signal.
using oker_cleanup_procedure = void (*)();
void oker_setcleanup(oker_cleanup_procedure procedure);

void oker_selfbreak();
void oker_fatalsignal(int signal);

// The hand-off. A signal handler may only do async-signal-safe work, so it prints
// its report, records the signal and wakes the main thread; the main thread then
// runs oker_checksignals, which calls the cleanup procedure and exits with the
// signal's number as the status, so that the exit handlers run on the main thread.
// Called once per main-loop pass (the modal dialogs' passes included); a loop that
// waits for long ends its wait when oker_pendingsignal is set.
void oker_checksignals();
// The signal waiting for the main thread, or 0.
int oker_pendingsignal();
// A descriptor that becomes readable when a signal waits: loops that block in
// poll or select add it to their set.
int oker_signalfd();

} // namespace vask
