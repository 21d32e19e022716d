// A host action run once from inside the library's status-event callback, for the tests of calls
// a host makes there: the object registers a status-event callback of its own (its address is the
// user value) while it lives; arm it with the event to act on, make that event happen, then wait
// for the action to have returned. An action that never returns leaves a library thread stuck for
// good, so the wait ends the test process rather than hang the suite.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <utility>

#include "qxnetsdk.h"

namespace qxtest {

class StatusEventAction {
public:
    using Match = std::function<bool(QX_LONG id, int code)>;

    StatusEventAction() { QX_NETSDK_IPC_SetStatusEventCallBack(Callback, this); }
    // Once the registration is gone no delivery is running it.
    ~StatusEventAction() { QX_NETSDK_IPC_SetStatusEventCallBack(nullptr, this); }
    StatusEventAction(const StatusEventAction&) = delete;
    StatusEventAction& operator=(const StatusEventAction&) = delete;

    // The next event that matches runs action on the delivering thread.
    void Arm(Match match, std::function<void()> action) {
        std::lock_guard<std::mutex> g(m_mu);
        m_match = std::move(match);
        m_action = std::move(action);
        m_done = false;
    }

    // Waits until the armed action has run and returned; ends the process when it does not
    // within timeoutMs.
    void WaitDoneOrExit(const char* what, int timeoutMs = 30000) {
        std::unique_lock<std::mutex> g(m_mu);
        if (m_cv.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] { return m_done; })) return;
        fprintf(stderr, "%s: the call inside the status-event callback did not return\n", what);
        fflush(stderr);
        std::_Exit(1);
    }

private:
    static void QX_CALLBACK Callback(QX_LONG id, int code, void*, void* user) {
        static_cast<StatusEventAction*>(user)->OnEvent(id, code);
    }
    void OnEvent(QX_LONG id, int code) {
        std::function<void()> action;
        {
            std::lock_guard<std::mutex> g(m_mu);
            if (!m_action || !m_match(id, code)) return;
            action.swap(m_action);
        }
        action();
        std::lock_guard<std::mutex> g(m_mu);
        m_done = true;
        m_cv.notify_all();
    }

    std::mutex m_mu;
    std::condition_variable m_cv;
    Match m_match;
    std::function<void()> m_action;
    bool m_done = false;
};

}  // namespace qxtest
