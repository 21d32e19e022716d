// A recording event sink and a connection fixture for the tests of one device connection.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "FakeDevice.h"
#include "qxnetsdk/qx_alarm.h"
#include "qxnetsdk/qx_events.h"
#include "session/PTZControlClass.h"

namespace qxtest {

struct SinkEvent {
    enum Kind { Link, Ptz, Aux, Alarm, ReplayData, ReplayControl } kind;
    int code = 0;
    int flag = 0;
    std::string text;
    std::chrono::steady_clock::time_point time;
    std::thread::id thread{};  // the thread that reported it
};

// Records everything a connection reports, in order; waits with generous time-outs.
class RecordingSink : public CPTZControlEventClass {
public:
    int PostLinkEventMsg(CPTZControlClass* conn, int code, const char* text) override {
        Add({SinkEvent::Link, code, 0, text ? text : "", {}});
        if (onLinkEvent) onLinkEvent(conn, code, text ? text : "");
        return 0;
    }
    int PostPTZResponseMsg(CPTZControlClass*, int code, int flag, const char* body) override {
        Add({SinkEvent::Ptz, code, flag, body ? body : "", {}});
        return 0;
    }
    int PostAuxResponseMsg(CPTZControlClass*, int code, int flag, const char* body) override {
        Add({SinkEvent::Aux, code, flag, body ? body : "", {}});
        return 0;
    }
    // An alarm is recorded with its code, flag and data; the whole record is kept in alarms.
    int PostAlarmMsg(CPTZControlClass*, AlarmItem* item) override {
        {
            std::lock_guard<std::mutex> g(m_mu);
            m_alarms.push_back(*item);
        }
        Add({SinkEvent::Alarm, item->Alarm_code, item->Alarm_flag, item->Alarm_data, {}});
        return 0;
    }
    int PostReplayData(CPTZControlClass*, int kind, const void*, int length, const ReplayDataInfo*) override {
        Add({SinkEvent::ReplayData, kind, length, "", {}});
        return 0;
    }
    int PostReplayControlMsg(CPTZControlClass*, int code, int flag, const char* body) override {
        Add({SinkEvent::ReplayControl, code, flag, body ? body : "", {}});
        return 0;
    }
    int PostExtraMsg(int, int, int) override { return 0; }

    std::vector<SinkEvent> Events() {
        std::lock_guard<std::mutex> g(m_mu);
        return m_events;
    }
    // Codes of the link events so far, in order.
    std::vector<int> LinkCodes() {
        std::vector<int> out;
        for (auto& e : Events())
            if (e.kind == SinkEvent::Link) out.push_back(e.code);
        return out;
    }
    // Waits for the count-th link event with this code (1 = the first); returns its index or -1.
    int WaitForLink(int code, int count = 1, int timeoutMs = 15000) {
        return WaitFor([&](const SinkEvent& e) { return e.kind == SinkEvent::Link && e.code == code; }, count,
                       timeoutMs);
    }
    int WaitFor(const std::function<bool(const SinkEvent&)>& pred, int count = 1, int timeoutMs = 15000) {
        std::unique_lock<std::mutex> g(m_mu);
        int found = -1;
        auto have = [&] {
            int n = 0;
            for (size_t i = 0; i < m_events.size(); ++i)
                if (pred(m_events[i]) && ++n == count) {
                    found = static_cast<int>(i);
                    return true;
                }
            return false;
        };
        m_cv.wait_for(g, std::chrono::milliseconds(timeoutMs), have);
        return found;
    }
    std::vector<AlarmItem> Alarms() {
        std::lock_guard<std::mutex> g(m_mu);
        return m_alarms;
    }
    // Waits until the capability query a login queues has gone out (event 10 with code 1020): from then
    // on the link is quiet, and a test may move the clock without cutting a send half-way.
    int WaitForCapabilityQuerySent(int timeoutMs = 15000) {
        return WaitFor(
            [](const SinkEvent& e) {
                return e.kind == SinkEvent::Link && e.code == LINK_EVENT_REQUEST_SENT && e.text.find("Msg_code=\"1020\"") != std::string::npos;
            },
            1, timeoutMs);
    }
    SinkEvent At(int index) {
        std::lock_guard<std::mutex> g(m_mu);
        return m_events.at(static_cast<size_t>(index));
    }

    std::function<void(CPTZControlClass*, int, const std::string&)> onLinkEvent;

private:
    void Add(SinkEvent e) {
        e.time = std::chrono::steady_clock::now();
        e.thread = std::this_thread::get_id();
        std::lock_guard<std::mutex> g(m_mu);
        m_events.push_back(std::move(e));
        m_cv.notify_all();
    }
    std::mutex m_mu;
    std::condition_variable m_cv;
    std::vector<SinkEvent> m_events;
    std::vector<AlarmItem> m_alarms;
};

// A fake device on loopback and one connection to it.
class LinkFixture : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(device.Start()); }
    void TearDown() override {
        if (conn) conn->Stop(-1);
        conn.reset();
        device.Stop();
    }
    // Makes the connection and starts its link thread.
    CPTZControlClass& Connect(int autoReconnect = 1, const std::string& user = "admin",
                              const std::string& password = "admin", uint16_t port = 0) {
        conn.reset(new CPTZControlClass(&sink, autoReconnect));
        uint16_t p = port ? port : device.Port();
        conn->SetLabel("127.0.0.1:" + std::to_string(p));
        conn->Connect("127.0.0.1", p, user.c_str(), password.c_str(), 0);
        return *conn;
    }

    FakeDevice device;
    RecordingSink sink;
    std::unique_ptr<CPTZControlClass> conn;
};

}  // namespace qxtest
