// Running a helper program (ffmpeg, ffprobe) with an argument vector, never
// through a shell, so that no path or text from the command line is ever
// interpreted. One of its standard streams may be piped to us; its standard
// error stays ours, so its own messages reach the user.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

namespace vyxrender {

class ChildProcess {
 public:
  enum class Pipe { kNone, kToChild, kFromChild };

  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts argv[0], looked up on PATH. False with `error` set when it
  // cannot; notFound() then says whether the program is missing. With
  // `captureErrors` its standard error is kept for readErrors() instead of
  // going to ours (only for short-lived programs that say little).
  bool start(const std::vector<std::string>& argv, Pipe pipe, std::string& error, bool captureErrors = false);
  bool notFound() const { return notFound_; }

  // False when the child has closed its end (it stopped or failed).
  bool writeAll(const void* data, std::size_t size);
  // Reads up to `size` bytes, less only at the end of the stream.
  std::size_t readFully(void* data, std::size_t size);
  std::string readAll();
  // What the child wrote to standard error, when captured; call after
  // reading its output.
  std::string readErrors();
  void closePipe();
  // Closes the pipe and waits: the exit status, or 128 + signal number.
  int wait();
  bool running() const { return pid_ > 0; }

 private:
  pid_t pid_ = -1;
  int pipeFd_ = -1;
  int errorFd_ = -1;
  bool notFound_ = false;
};

}  // namespace vyxrender
