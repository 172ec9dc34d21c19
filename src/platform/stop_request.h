#pragma once

namespace qf::platform {

// What a wait that a stop request ended says.
inline constexpr const char* kStoppedText = "Stopped: the program was asked to end.";

// A request to stop that a signal (SIGINT, SIGTERM) makes. Waits on the
// network end with an error when it arrives, and export runs stop between
// messages; what has been written stays complete.
void InstallStopSignalHandlers();
bool StopRequested();
// The signal that asked to stop, 0 when none did.
int StopSignal();
// A descriptor that becomes readable when a stop is requested (-1 before the
// handlers are installed): waits poll it beside their own.
int StopWakeFd();
// Forgets a request (for a program that goes on, and for tests).
void ClearStopRequest();

}  // namespace qf::platform
