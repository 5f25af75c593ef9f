/*
 * Runs queued tasks on a fixed set of threads that share one queue, one mutex and a stop flag.
 * Push adds a task and wakes a worker, Work takes tasks until the flag is set, and RunTasks
 * spreads a group over the pool and the calling thread.
 */
#include "common/thread_pool.h"

#include <exception>
#include <stdexcept>

namespace velarn {

ThreadPool::ThreadPool(std::size_t num_workers) {
  try {
    for (std::size_t i = 0; i < num_workers; ++i) workers.emplace_back([this] { Work(); });
  } catch (...) {
    // No destructor runs now, and destroying a thread that was not joined ends the process.
    StopAndJoin();
    throw;
  }
}

ThreadPool::~ThreadPool() { StopAndJoin(); }

void ThreadPool::Push(std::function<void()> task) {
  {
    const std::lock_guard lock(queue_mutex);
    if (stop) throw std::runtime_error("enqueue on stopped ThreadPool");
    tasks.push(std::move(task));
  }
  condition.notify_one();
}

void ThreadPool::Work() {
  while (true) {
    std::unique_lock lock(queue_mutex);
    condition.wait(lock, [this] { return stop || !tasks.empty(); });
    // Tested before the queue, so tasks still waiting at a stop are dropped.
    if (stop) return;
    const std::function<void()> task = std::move(tasks.front());
    tasks.pop();
    // Unlocked before the call, so that other workers can proceed and the task itself may queue
    // more.
    lock.unlock();
    task();
  }
}

void ThreadPool::StopAndJoin() {
  {
    const std::lock_guard lock(queue_mutex);
    stop = true;
  }
  condition.notify_all();
  // The lock is released by now; workers need it to see `stop`.
  for (std::thread& worker : workers) worker.join();
}

void RunTasks(ThreadPool* pool, std::initializer_list<std::function<void()>> tasks) {
  if (pool == nullptr) {
    for (const auto& task : tasks) task();
    return;
  }
  std::vector<std::future<void>> results;
  results.reserve(tasks.size());
  std::exception_ptr own_failure;
  try {
    for (const auto& task : tasks) {
      // This thread takes the last task: it is awake already, and would otherwise only wait.
      if (results.size() + 1 < tasks.size()) {
        results.push_back(pool->enqueue([&task] { task(); }));
      } else {
        task();
      }
    }
  } catch (...) {
    own_failure = std::current_exception();
  }
  // Waits for all results before any get() can throw, since queued calls refer to the caller's
  // `tasks`.
  for (const std::future<void>& result : results) result.wait();
  for (std::future<void>& result : results) result.get();
  // Comes last because this thread ran the last task, so failures of earlier tasks take
  // precedence.
  if (own_failure) std::rethrow_exception(own_failure);
}

}  // namespace velarn
