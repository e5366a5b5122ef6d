#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "cursor/cursor_fixture.h"
#include "file/dbase/dbase_fixture.h"
#include "kyr/platform/thread/application.h"

namespace kyr::test {

/// Starts threads that wait for one another at a starting line, so that they truly overlap, and
/// joins them.
class Crowd {
 public:
  Crowd() = default;
  Crowd(const Crowd&) = delete;
  Crowd& operator=(const Crowd&) = delete;
  ~Crowd() { Join(); }

  template <class Work>
  void Add(Work work) {
    ++expected_;
    threads_.emplace_back([this, work]() mutable {
      ++ready_;
      while (ready_.load() < expected_.load()) std::this_thread::yield();
      work();
    });
  }
  void Join() {
    for (std::thread& thread : threads_)
      if (thread.joinable()) thread.join();
    threads_.clear();
  }

 private:
  std::atomic<int> expected_{0};
  std::atomic<int> ready_{0};
  std::vector<std::thread> threads_;
};

/// A folder of dBase tables with a table "t" of `rows` rows: ID 1 .. rows and NAME "row <id>".
class ThreadsDbase : public DbaseTest {
 protected:
  void MakeTable(const std::string& name, int rows) {
    KyrDBFTable* table = Create(
        name, {{"ID", KyrDatabaseType::Decimal, 8, 0}, {"NAME", KyrDatabaseType::VarChar, 20, 0}});
    ASSERT_NE(table, nullptr);
    for (int id = 1; id <= rows; ++id)
      ASSERT_TRUE(Insert(*table, {Cell::Num(id), Cell::Str("row " + std::to_string(id))}));
  }

  /// A cursor on a statement of a connection, opened; null (and a failed test) when it does not
  /// open. The cache size 0 leaves the cursor without a row cache.
  static CursorRef Query(KyrConnection& connection, const std::string& sql, std::uint16_t cache = 0,
                         bool background = true) {
    CursorRef cursor(connection.CreateCursor(1, 0));
    if (!cursor) {
      ADD_FAILURE() << connection.Status().GetMessage();
      return cursor;
    }
    cursor->SetBackgroundCounting(background);
    cursor->SetCacheSize(cache);
    if (!cursor->Open(sql, false, KyrCursor::kKeep, KyrCursor::kKeep)) {
      ADD_FAILURE() << sql << ": " << cursor->Status().GetMessage();
      cursor.reset();
    }
    return cursor;
  }

  /// The IDs of a query's rows in order, through a cursor of its own.
  static std::vector<std::int32_t> Ids(KyrConnection& connection, const std::string& sql) {
    std::vector<std::int32_t> ids;
    CursorRef cursor = Query(connection, sql);
    if (!cursor) return ids;
    for (bool on = cursor->GetMode() == KyrCursor::OnRow; on;
         on = cursor->Move(KyrCursorPosition::Next, 1))
      ids.push_back(IntOf(cursor->GetCurrentRow(), 1));
    EXPECT_EQ(cursor->Status().GetCode(), KyrStatusCode::NoData) << cursor->Status().GetMessage();
    return ids;
  }
};

/// Lets the application's timers fall due on a clock of the test's own, from a thread that pumps
/// them as a host's main loop does, until the object goes.
class TimerPump {
 public:
  explicit TimerPump(std::chrono::milliseconds step) {
    GetpApp()->SetClock([this] { return now_.load(); });
    thread_ = std::thread([this, step] {
      while (!stop_) {
        now_ = now_.load() + step;
        GetpApp()->RunDueTimers();
        std::this_thread::yield();
      }
    });
  }
  TimerPump(const TimerPump&) = delete;
  TimerPump& operator=(const TimerPump&) = delete;
  ~TimerPump() {
    stop_ = true;
    thread_.join();
    GetpApp()->SetClock({});
  }

 private:
  std::atomic<std::chrono::milliseconds> now_{std::chrono::milliseconds(1'000'000)};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace kyr::test
