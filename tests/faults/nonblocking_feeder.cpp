// Built by input_test.sh: runs a command with standard input a pipe that is
// non-blocking (O_NONBLOCK on the command's end, as a parent may leave it)
// and writes what it reads from its own standard input into that pipe
// slowly, a few bytes at a time with pauses, lines cut in the middle.
//
// Usage: nonblocking_feeder BYTES PAUSE_MS COMMAND [ARG...]
// Exits with the command's status; 2 when the command's standard input was
// not non-blocking as it started, 3 when the feeder itself failed.
#include <fcntl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <string>

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: nonblocking_feeder BYTES PAUSE_MS COMMAND [ARG...]\n");
    return 3;
  }
  const long piece = std::strtol(argv[1], nullptr, 10);
  const long pauseMs = std::strtol(argv[2], nullptr, 10);
  const std::string input((std::istreambuf_iterator<char>(std::cin)),
                          std::istreambuf_iterator<char>());
  int ends[2];
  if (piece <= 0 || pipe(ends) != 0) {
    return 3;
  }
  const int flags = fcntl(ends[0], F_GETFL);
  if (flags < 0 || fcntl(ends[0], F_SETFL, flags | O_NONBLOCK) != 0) {
    return 3;
  }
  std::signal(SIGPIPE, SIG_IGN);
  const pid_t child = fork();
  if (child < 0) {
    return 3;
  }
  if (child == 0) {
    dup2(ends[0], STDIN_FILENO);
    close(ends[0]);
    close(ends[1]);
    if ((fcntl(STDIN_FILENO, F_GETFL) & O_NONBLOCK) == 0) {
      _exit(2);
    }
    execvp(argv[3], argv + 3);
    _exit(127);
  }
  close(ends[0]);
  const timespec pause{pauseMs / 1000, (pauseMs % 1000) * 1000000};
  for (size_t at = 0; at < input.size();) {
    nanosleep(&pause, nullptr);
    const size_t count = std::min(input.size() - at, static_cast<size_t>(piece));
    const ssize_t wrote = write(ends[1], input.data() + at, count);
    if (wrote < 0 && errno == EINTR) {
      continue;
    }
    if (wrote <= 0) {
      break;
    }
    at += static_cast<size_t>(wrote);
  }
  // The last bytes arrive a pause before the end of the input.
  nanosleep(&pause, nullptr);
  close(ends[1]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) {
      return 3;
    }
  }
  if (WIFSIGNALED(status)) {
    return 128 + WTERMSIG(status);
  }
  return WEXITSTATUS(status);
}
