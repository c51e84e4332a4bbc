// The end of a run whose reader has gone, as in `quillet-cli --json ... | head -1`.
#pragma once

namespace quillet::cli {

// True when the last failed write to an output failed because its reader closed the pipe.
bool PipeClosed(int error);

// Ends the program as a filter ends when its reader is gone: no message, nothing more checked,
// killed by SIGPIPE (what the shell expects, and what happens anyway when SIGPIPE is not
// ignored by whoever started us).
[[noreturn]] void EndOnClosedPipe();

}  // namespace quillet::cli
