#ifndef CRASHHANDLER_H
#define CRASHHANDLER_H

// The crash-dump writer. installCrashHandler puts a handler for SIGSEGV, SIGBUS, SIGILL, SIGFPE
// and SIGABRT in place, running on an alternate stack (of the installing thread). On a crash it
// writes one dump into crashDumpFolder() (crashdumpfolder.h), named by a fresh GUID with ".dmp",
// created exclusively with mode 0600; when that succeeded it starts the program again under its
// own path with the arguments "--gui" and "--report-crash" and lets the signal end the process.
// A failed dump write hands the signal to whatever handler was there before, without a restart.
// The handler uses only memory prepared at installation and async-signal-safe calls; the
// backtrace machinery is loaded at installation so that its first use in the handler allocates
// nothing.
//
// Dump layout, every number little-endian:
//   offset  size  field
//        0     4  magic "ODMP"
//        4     4  layout version, 1
//        8     4  signal number
//       12     4  signal code (si_code)
//       16     8  fault address (si_addr)
//       24     8  kernel thread id of the crashing thread
//       32     8  process id
//       40     8  crash time, seconds since 1970-01-01 UTC
//       48     8  load address of the program file (to map the frames onto its symbols)
//       56     4  length N of the program version in bytes
//       60     N  program version, UTF-8, no terminator
//     60+N     4  number M of stack frames (at most 64)
//     64+N   8*M  return addresses, innermost first
//
// Called once by the application object; further calls do nothing.
void installCrashHandler();

#endif
