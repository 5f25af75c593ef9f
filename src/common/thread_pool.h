#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <future>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <queue>
#include <thread>
#include <utility>
#include <vector>

namespace velarn {

/// A fixed set of workers that start tasks in the order in which they were queued.
class ThreadPool {
 public:
  explicit ThreadPool(std::size_t num_workers);
  /// Waits for the running tasks. Queued ones are abandoned: their futures report a broken promise.
  ~ThreadPool();
  ThreadPool(const ThreadPool&) = delete;
  ThreadPool& operator=(const ThreadPool&) = delete;

  /// Queues a call and returns the future of its result or exception.
  template <typename Function, typename... Args>
  auto enqueue(Function&& function, Args&&... args) {
    auto call = std::bind(std::forward<Function>(function), std::forward<Args>(args)...);
    // Shared, because std::function holds only what can be copied.
    auto task = std::make_shared<std::packaged_task<decltype(call())()>>(std::move(call));
    auto result = task->get_future();
    Push([task] { (*task)(); });
    return result;
  }

 private:
  void Push(std::function<void()> task);
  void Work();
  void StopAndJoin();

  std::vector<std::thread> workers;
  std::queue<std::function<void()>> tasks;
  std::mutex queue_mutex;  // Guards `tasks` and `stop`.
  std::condition_variable condition;
  bool stop = false;
};

/// Runs the tasks side by side with the help of `pool`, or one after the other when it is null.
/// Raises the exception of the first task that failed. Never leaves while a task can still run, so
/// the tasks may refer to the caller's variables.
void RunTasks(ThreadPool* pool, std::initializer_list<std::function<void()>> tasks);

}  // namespace velarn
