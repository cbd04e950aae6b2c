// For a host without a terminal to reset (mld play): after a crash (SIGSEGV, SIGBUS, SIGILL,
// SIGFPE, SIGABRT, SIGTRAP, SIGSYS, and SIGXCPU, which a service's processor limit sends while the
// program computes) the speaker falls silent from the handler, on an alternate stack so that a
// stack overflow reaches it too, and the process then dies of the signal.
#pragma once

// Installs the handlers (once is enough; again does no harm).
void InstallCrashSilence();
