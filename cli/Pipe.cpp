#include "cli/Pipe.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace quillet::cli {

bool PipeClosed(int error) { return error == EPIPE; }

void EndOnClosedPipe() {
  std::signal(SIGPIPE, SIG_DFL);
  std::raise(SIGPIPE);
  _exit(128 + SIGPIPE);  // only if the signal is blocked
}

}  // namespace quillet::cli
