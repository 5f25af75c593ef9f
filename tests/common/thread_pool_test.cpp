/*
 * Checks ThreadPool and RunTasks where threads go wrong: tasks that throw, tasks that wait for
 * each other, shutdown with work left, and a thread that cannot start. Promises and futures fix
 * the order of events, so most steps need no sleep.
 */
#include "common/thread_pool.h"

#include <gmock/gmock.h>

#include <atomic>

#include "support/scarcity.h"

namespace velarn::test {
namespace {

TEST(ThreadPool, RunsTasksSideBySideAndSurvivesTheirExceptions) {
  ThreadPool pool(2);
  auto failing = pool.enqueue([] { throw std::out_of_range("task"); });
  std::promise<int> handed_over;
  // Blocks one worker until the next task has run, which takes a second worker that outlived the
  // exception above.
  auto waiting = pool.enqueue([&] { return handed_over.get_future().get(); });
  pool.enqueue([&](int value) { handed_over.set_value(value); }, 7).get();
  EXPECT_EQ(waiting.get(), 7);
  EXPECT_THROW(failing.get(), std::out_of_range);
}

TEST(ThreadPool, DestructionFinishesTheRunningTaskAndAbandonsTheQueue) {
  std::promise<void> started;
  std::future<std::string> running;
  std::future<void> queued;
  {
    ThreadPool pool(1);
    // The task learns that the destructor has begun when the pool turns its tasks away.
    running = pool.enqueue([&]() -> std::string {
      started.set_value();
      try {
        for (;; std::this_thread::yield()) pool.enqueue([] {});
      } catch (const std::runtime_error& error) {
        return error.what();
      }
    });
    // Cannot run, as the only worker is busy until the destructor has begun. Its future then
    // reports a broken promise.
    queued = pool.enqueue([] {});
    started.get_future().wait();
  }
  EXPECT_EQ(running.get(), "enqueue on stopped ThreadPool");
  EXPECT_THROW(queued.get(), std::future_error);
}

TEST(ThreadPool, JoinsEarlierWorkersWhenALaterOneCannotStart) {
  // The second thread fails to start. Destroying the first unjoined would end the process through
  // std::terminate.
  const Scarcity one_thread(Resource::kThread, 1);
  EXPECT_THROW(ThreadPool(2), std::system_error);
}

TEST(RunTasks, RaisesTheFirstFailureOnlyAfterAllTasksHaveEnded) {
  ThreadPool pool(2);
  std::atomic<bool> slow_task_ended = false;
  const auto slow_task = [&] {
    // Long enough for both failures to happen first, so an early return would leave the flag
    // false.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    slow_task_ended = true;
  };
  EXPECT_THROW(RunTasks(&pool, {[] { throw std::out_of_range("first"); }, slow_task,
                                [] { throw std::length_error("last"); }}),
               std::out_of_range);
  EXPECT_TRUE(slow_task_ended);
  EXPECT_THROW(RunTasks(&pool, {[] {}, [] { throw std::length_error("last"); }}),
               std::length_error);
}

}  // namespace
}  // namespace velarn::test
