// Silences a descriptor that is watched for readability but will never carry
// anything again: a connection to a compositor or a bus that has gone away
// stays readable (at its end) forever, and its watcher would wake without
// pause. A pipe that nobody writes to takes its number instead, so the
// watcher sleeps until the program reads the displays again some other way.
#pragma once

#include <fcntl.h>
#include <unistd.h>

namespace display {

class QuietDescriptor {
 public:
  QuietDescriptor() = default;
  ~QuietDescriptor() {
    if (write_end_ >= 0) ::close(write_end_);
  }
  QuietDescriptor(const QuietDescriptor&) = delete;
  QuietDescriptor& operator=(const QuietDescriptor&) = delete;

  // Puts a never-readable pipe in the place of `fd`; the owner of `fd`
  // closes it as before. Once is enough.
  void silence(int fd) {
    if (fd < 0 || write_end_ >= 0) return;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return;
    if (::dup3(ends[0], fd, O_CLOEXEC) >= 0) {
      write_end_ = ends[1];
    } else {
      ::close(ends[1]);
    }
    ::close(ends[0]);
  }
  bool silenced() const { return write_end_ >= 0; }

 private:
  int write_end_ = -1;  // kept open: a pipe without writers reads as ended
};

}  // namespace display
