#include "sdk/ThreadClass.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "platform/clock.h"
#include "test_util.h"

namespace {

// A worker whose body is a test-supplied function.
class TestWorker : public CThreadClass {
public:
    explicit TestWorker(std::function<int(TestWorker&)> body) : m_body(std::move(body)) { SetName("TestWorker"); }
    ~TestWorker() override { Kill(-1); }
    int Thread() override {
        m_runs++;
        return m_body(*this);
    }
    std::atomic<int> m_runs{0};
    int ExitFlag() const { return m_isExitThread.load(); }
    int RunFlag() const { return m_isRunning.load(); }
    int StopFlag() const { return m_isStoping.load(); }
    bool HasHandle() const { return m_hThread.load() != nullptr; }

private:
    std::function<int(TestWorker&)> m_body;
};

int LoopUntilStopped(TestWorker& w) {
    while (w.IsRunning()) plat::SleepMs(1);
    return 0;
}

TEST(ThreadClass, NeverStartedWorker) {
    TestWorker w(LoopUntilStopped);
    EXPECT_EQ(0, w.IsRunning());
    EXPECT_EQ(1, w.IsExitThread());
    EXPECT_EQ(0, w.Kill(0));
    EXPECT_EQ(0, w.Kill(-1));
    EXPECT_EQ(0, w.WaitForExit(1000, 0));
    EXPECT_EQ(-1, w.WaitForReady(100));
    EXPECT_EQ(1, w.SetReady());
    EXPECT_EQ(0, w.GetReadyState());
}

TEST(ThreadClass, StartStopRestartTable) {
    TestWorker w(LoopUntilStopped);
    ASSERT_EQ(0, w.Start(0));
    EXPECT_EQ(1, w.IsRunning());
    EXPECT_TRUE(w.HasHandle());

    // Start while running is refused and creates no second thread.
    EXPECT_EQ(-1, w.Start(0));
    EXPECT_EQ(0, w.GetReadyState());

    // A waiting stop returns once the run has ended.
    EXPECT_EQ(1, w.Kill(-1));
    EXPECT_EQ(1, w.ExitFlag());
    EXPECT_EQ(0, w.RunFlag());
    EXPECT_EQ(1, w.StopFlag());
    EXPECT_FALSE(w.HasHandle());
    EXPECT_EQ(1, w.m_runs.load());

    // Start after the run ended creates a new thread.
    ASSERT_EQ(0, w.Start(0));
    ASSERT_TRUE(qxtest::WaitFor([&] { return w.m_runs.load() == 2; }));

    // Start right after a stop without wait waits for the old run, then starts anew.
    w.Kill(0);
    ASSERT_EQ(0, w.Start(0));
    EXPECT_EQ(1, w.IsRunning());
    ASSERT_TRUE(qxtest::WaitFor([&] { return w.m_runs.load() == 3; }));
    w.Kill(-1);
    EXPECT_EQ(3, w.m_runs.load());
}

TEST(ThreadClass, BodyAlreadyReturned) {
    TestWorker w([](TestWorker&) { return 7; });
    ASSERT_EQ(0, w.Start(0));
    ASSERT_TRUE(qxtest::WaitFor([&] { return w.IsExitThread() == 1; }));
    EXPECT_EQ(0, w.Kill(-1));  // returns at once: the run has ended
    EXPECT_EQ(0, w.IsRunning());
}

TEST(ThreadClass, TimedKillWaitsForABodyThatIgnoresTheStop) {
    std::atomic<bool> release{false};
    TestWorker w([&](TestWorker&) {
        while (!release) plat::SleepMs(1);
        return 0;
    });
    ASSERT_EQ(0, w.Start(0));
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        release = true;
    });
    // The wait passes its 50 ms, but a live thread is never marked ended: the call returns only
    // when the body has really returned.
    EXPECT_EQ(0, w.Kill(50));
    EXPECT_TRUE(release.load());
    EXPECT_EQ(1, w.ExitFlag());
    releaser.join();
}

TEST(ThreadClass, StopBeforeTheThreadBeginsIsKept) {
    // Many starts each followed at once by a stop request: every run must see the stop.
    TestWorker w(LoopUntilStopped);
    for (int i = 0; i < 50; ++i) {
        ASSERT_EQ(0, w.Start(0));
        w.Kill(0);
        ASSERT_TRUE(qxtest::WaitFor([&] { return w.IsExitThread() == 1; }, 5000)) << "run " << i << " ignored its stop";
    }
}

TEST(ThreadClass, WaitForExitIsAnInterruptibleSleep) {
    std::atomic<int> result{-1};
    TestWorker w([&](TestWorker& self) {
        result = self.WaitForExit(60000, 10);
        return 0;
    });
    ASSERT_EQ(0, w.Start(0));
    ASSERT_TRUE(qxtest::WaitFor([&] { return w.m_runs.load() == 1; }));
    w.Kill(-1);  // ends the one-minute sleep early
    EXPECT_EQ(0, result.load());

    TestWorker timed([&](TestWorker& self) {
        result = self.WaitForExit(30, 0);
        return 0;
    });
    ASSERT_EQ(0, timed.Start(0));
    ASSERT_TRUE(qxtest::WaitFor([&] { return timed.IsExitThread() == 1; }));
    EXPECT_EQ(1, result.load());
}

TEST(ThreadClass, ReadyHandshake) {
    TestWorker w([](TestWorker& self) {
        while (self.GetReadyState() == 0 && self.IsRunning()) plat::SleepMs(1);
        self.SetReady();
        return LoopUntilStopped(self);
    });
    ASSERT_EQ(0, w.Start(0));
    EXPECT_EQ(0, w.WaitForReady(10000));
    EXPECT_EQ(1, w.GetReadyState());
    w.Kill(-1);
}

TEST(ThreadClass, KillWithWaitOnItsOwnThreadDoesNotWaitForItself) {
    TestWorker w([](TestWorker& self) {
        self.Kill(-1);  // acts as a stop request
        return self.IsRunning();
    });
    ASSERT_EQ(0, w.Start(0));
    ASSERT_TRUE(qxtest::WaitFor([&] { return w.IsExitThread() == 1; }));
}

TEST(ThreadClass, StartFromItsOwnThreadRunsAgainAfterTheRunEnds) {
    TestWorker* wp = nullptr;
    std::atomic<int> restarts{0};
    TestWorker w([&](TestWorker& self) {
        if (restarts.fetch_add(1) == 0) {
            self.Start(0);  // e.g. a host callback asking for a restart
            return 0;
        }
        return LoopUntilStopped(self);
    });
    wp = &w;
    ASSERT_EQ(0, wp->Start(0));
    ASSERT_TRUE(qxtest::WaitFor([&] { return w.m_runs.load() == 2; }));
    EXPECT_EQ(1, w.IsRunning());
    w.Kill(-1);
    EXPECT_EQ(1, w.IsExitThread());
}

TEST(ThreadClass, NamedLocksAreReentrantAndCreatedOnFirstUse) {
    TestWorker w(LoopUntilStopped);
    EXPECT_EQ(0, w.Unlock("never locked"));
    w.Lock("m_ipcActionList");
    w.Lock("m_ipcActionList");
    std::atomic<bool> got{false};
    std::thread other([&] {
        w.Lock("m_ipcActionList");
        got = true;
        w.Unlock("m_ipcActionList");
    });
    plat::SleepMs(50);
    w.Unlock("m_ipcActionList");
    EXPECT_FALSE(got.load()) << "one unlock of two must keep the lock held";
    w.Unlock("m_ipcActionList");
    other.join();
    EXPECT_TRUE(got.load());

    w.Lock(12);  // the int form names the lock "12"
    std::atomic<bool> got12{false};
    std::thread other12([&] {
        w.Lock("12");
        got12 = true;
        w.Unlock("12");
    });
    plat::SleepMs(20);
    EXPECT_FALSE(got12.load());
    w.Unlock(12);
    other12.join();
}

TEST(ThreadClass, NameIsCutAt99Characters) {
    TestWorker w(LoopUntilStopped);
    std::string longName(120, 'n');
    EXPECT_EQ(99, w.SetName(longName.c_str()));
    EXPECT_EQ(std::string(99, 'n'), w.Name());
}

TEST(ThreadClass, OwnerMayDeleteTheWorkerRightAfterTheRunEnds) {
    for (int i = 0; i < 100; ++i) {
        auto* w = new TestWorker([](TestWorker&) { return 0; });
        ASSERT_EQ(0, w->Start(0));
        while (!w->IsExitThread()) std::this_thread::yield();
        delete w;  // ASan reports any touch of the object after the end step
    }
}

}  // namespace
