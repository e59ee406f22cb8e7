// The thread behind a serial link: it runs one turn of the link's work (open
// or close the wanted port, write one queued command, read once), sleeps a
// little, and again, until the link goes away. Both programs' links are this
// loop with their own turn.
//
// The sleeps are a plain condition variable with a flag rather than a wait
// on a stop token: MinGW's libstdc++ waits on a stop token through an atomic
// wait that can miss its wake-up, which left a destructor joining a worker
// that never woke.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace serial {

class WorkerLoop {
 public:
  // `pause`: the sleep between turns.
  explicit WorkerLoop(std::chrono::milliseconds pause) : pause_(pause) {}
  // Stops the thread (see stop()).
  ~WorkerLoop() { stop(); }
  WorkerLoop(const WorkerLoop&) = delete;
  WorkerLoop& operator=(const WorkerLoop&) = delete;

  // Starts the thread running `turn`. The owner calls it last in its
  // constructor, once everything the turn uses exists.
  void start(std::function<void()> turn);
  // Cuts any sleep short and waits for the current turn to end; no turn
  // runs after it returns. The owner calls it first in its destructor,
  // before anything the turn uses goes away. Safe to call more than once.
  void stop();
  // Sleeps up to `duration` inside a turn (a device settling); false when
  // the loop is being stopped.
  bool sleep(std::chrono::milliseconds duration);
  // Turns finished so far. Once it has grown by two after a call, a turn has
  // begun and ended after that call: the link has acted on it (tests wait on
  // it to see that something did not happen).
  std::uint64_t turns() const { return turns_.load(); }

 private:
  std::chrono::milliseconds pause_;
  std::atomic<std::uint64_t> turns_{0};
  std::mutex lock_;
  bool stopping_ = false;  // guarded by lock_
  std::condition_variable wake_;
  std::thread thread_;
};

}  // namespace serial
