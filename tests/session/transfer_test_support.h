// A connection with test access to its transfer and playback state, and a fixture that logs it in
// to the fake device, for the tests of file transfer and playback.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "FakeDevice.h"
#include "link_test_support.h"
#include "qxnetsdk/qx_events.h"
#include "session/PTZControlClass.h"
#include "test_util.h"

namespace qxtest {

class TransferConnection : public CPTZControlClass {
public:
    using CPTZControlClass::CPTZControlClass;
    ~TransferConnection() override { Stop(-1); }

    FileUploadParam& Param() { return m_FileUploadParam; }
    std::string LocalName() {
        std::string local, remote;
        CopyTransferNames(&local, &remote);
        return local;
    }
    bool FileOpen() {
        Lock("download_file_handle");
        const bool open = m_pDownloadFile != nullptr;
        Unlock("download_file_handle");
        return open;
    }
    void SetTalkRequested(int on) { m_bTalkRequested = on; }
    void SetFrontReplaySupport(int value) { m_FrontReplaySupport = value; }
    void SetDownloadError(int value) { m_nDownloadError = value; }
    bool HasReplayBuffer() const { return m_pForRecvPlayBack.load() != nullptr; }
    std::string ReplayFileName() {
        std::lock_guard<std::mutex> g(m_textLock);
        return m_strReplayFileName;
    }

    // Calls of the file-transfer thread's hooks; with realFileThread they also reach the
    // connection's own file-transfer thread.
    std::atomic<int> creates{0}, starts{0}, kills{0};
    std::atomic<bool> realFileThread{false};
    // Off: the link pass sends no in-band upload data (the file stays open for the test).
    std::atomic<bool> pumpUploads{true};
    int StartRealFileThread() { return CPTZControlClass::StartFileThread(); }

protected:
    void CreateFileThread() override {
        ++creates;
        if (realFileThread) CPTZControlClass::CreateFileThread();
    }
    int StartFileThread() override {
        ++starts;
        return realFileThread ? CPTZControlClass::StartFileThread() : 0;
    }
    void KillFileThread() override {
        ++kills;
        if (realFileThread) CPTZControlClass::KillFileThread();
    }
    int CheckUploadAndDownload(plat::Socket s, char* buffer, int sentThisPass) override {
        return pumpUploads || !m_FileUploadParam.m_bUpload.load()
                   ? CPTZControlClass::CheckUploadAndDownload(s, buffer, sentThisPass)
                   : 0;
    }
};

// A fake device and one logged-in TransferConnection.
class SessionFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(device.Start());
        conn.reset(new TransferConnection(&sink, 1));
        conn->SetLabel("127.0.0.1:" + std::to_string(device.Port()));
    }
    void TearDown() override {
        conn.reset();
        device.Stop();
    }
    void Connect() { conn->Connect("127.0.0.1", device.Port(), "admin", "admin", 0); }
    // Connects and waits until the login is through and the capability query went out; the
    // device's connection.
    int LogIn() {
        Connect();
        const int c = device.WaitForLogin();
        EXPECT_NE(0, c);
        EXPECT_GE(sink.WaitForCapabilityQuerySent(), 0);
        return c;
    }
    // The next frame of (type, code) the device receives from index from on.
    FakeFrame Next(const std::string& type, const std::string& code, size_t from = 0) {
        auto f = device.WaitForFrame(FakeDevice::Match(type, code), FakeDevice::kDefaultWaitMs, from);
        EXPECT_TRUE(f) << "no " << type << " " << code;
        return f ? *f : FakeFrame{};
    }
    // Link events of this code so far.
    std::vector<std::string> LinkTexts(int code) {
        std::vector<std::string> out;
        for (const SinkEvent& e : sink.Events())
            if (e.kind == SinkEvent::Link && e.code == code) out.push_back(e.text);
        return out;
    }

    FakeDevice device;
    RecordingSink sink;
    std::unique_ptr<TransferConnection> conn;
    TempDir dir;
};

}  // namespace qxtest
