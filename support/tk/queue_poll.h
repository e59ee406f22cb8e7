// Handing work from worker threads to the UI thread. Workers only put items
// into a UiQueue (any thread); a QueuePoll drains it on the Tk event loop at a
// fixed period, so no worker ever touches a widget.
#pragma once

#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

#include "support/tk/tk.h"

namespace tk {

// How often the windows drain their workers' queues: fast enough that a
// reply shows "at once" to a person, slow enough to batch a burst of lines.
inline constexpr int kQueuePollMs = 80;

template <typename Item>
class UiQueue {
 public:
  void put(Item item) {
    const std::lock_guard lock(mutex_);
    items_.push_back(std::move(item));
  }
  std::deque<Item> take_all() {
    std::deque<Item> out;
    const std::lock_guard lock(mutex_);
    out.swap(items_);
    return out;
  }

 private:
  std::mutex mutex_;
  std::deque<Item> items_;
};

// Calls `handle` for every queued item, in order, every `period_ms` while it
// lives. The queue is shared so that workers may outlive the poll safely.
template <typename Item>
class QueuePoll {
 public:
  QueuePoll(Interp& interp, std::shared_ptr<UiQueue<Item>> queue, std::function<void(Item&)> handle,
            int period_ms = kQueuePollMs)
      : interp_(interp),
        queue_(std::move(queue)),
        handle_(std::move(handle)),
        period_ms_(period_ms) {
    schedule();
  }
  QueuePoll(const QueuePoll&) = delete;
  QueuePoll& operator=(const QueuePoll&) = delete;

  // Runs `fn` before every drain, and `after` after it, items or not (a
  // batch to open and close, state to compare each tick). `after` runs even
  // when an item's handling failed.
  void on_draining(std::function<void()> fn) { before_ = std::move(fn); }
  void on_drained(std::function<void()> fn) { after_ = std::move(fn); }

  // Drains the queue now (the timer keeps running). An item whose handling
  // fails is reported and the items after it are still handled.
  void drain() {
    if (before_) {
      try {
        before_();
      } catch (const std::exception& e) {
        interp_.report_background_error(e.what());
      }
    }
    for (Item& item : queue_->take_all()) {
      try {
        handle_(item);
      } catch (const std::exception& e) {
        interp_.report_background_error(e.what());
      }
    }
    if (!after_) return;
    try {
      after_();
    } catch (const std::exception& e) {
      interp_.report_background_error(e.what());
    }
  }

 private:
  void schedule() {
    timer_ = interp_.after(period_ms_, [this] {
      drain();
      schedule();
    });
  }

  Interp& interp_;
  std::shared_ptr<UiQueue<Item>> queue_;
  std::function<void(Item&)> handle_;
  std::function<void()> before_;
  std::function<void()> after_;
  int period_ms_;
  Timer timer_;
};

}  // namespace tk
