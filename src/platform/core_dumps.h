#pragma once

namespace qf::platform {

// Keeps the process's memory (a password, a token) out of core files and
// away from other processes of the same user: no core dump (a zero core size
// limit) and not dumpable, which also refuses them ptrace and /proc/PID/mem.
// Called first thing by every program.
void DisableCoreDumps();

}  // namespace qf::platform
