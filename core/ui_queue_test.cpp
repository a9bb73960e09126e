/*
 * Tests the queue first on one thread for exact contents, then with several producers and a
 * consumer running together. The second test tags each item with its thread and a sequence number,
 * because order is promised within a thread and not between threads.
 */
#include "core/ui_queue.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <utility>

namespace {

TEST(UiQueue, TakesEverythingInPushOrderAndEmptiesTheQueue) {
  core::UiQueue<std::string> queue;
  EXPECT_TRUE(queue.take_all().empty());
  queue.push("a");
  queue.push("b");
  EXPECT_FALSE(queue.empty());
  EXPECT_EQ(queue.take_all(), (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(queue.empty());
  queue.push("c");
  EXPECT_EQ(queue.take_all(), (std::vector<std::string>{"c"}));
}

TEST(UiQueue, KeepsEachThreadsOrderWhileTheConsumerDrains) {
  constexpr int threads = 4;
  constexpr int per_thread = 5000;
  core::UiQueue<std::pair<int, int>> queue;
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&queue, t] {
      for (int i = 0; i < per_thread; ++i) queue.push({t, i});
    });
  }
  // The next number expected from each thread; a missing entry starts at 0, like the producers.
  std::map<int, int> next;
  int received = 0;
  auto drain = [&] {
    for (auto [t, i] : queue.take_all()) {
      ASSERT_EQ(i, next[t]) << "thread " << t;
      ++next[t];
      ++received;
    }
  };
  while (received < threads * per_thread / 2) drain();
  for (auto& w : workers) w.join();
  // Items pushed after the loop stopped at half the total are collected here, once no producer can
  // add more.
  drain();
  EXPECT_EQ(received, threads * per_thread);
}

}  // namespace
