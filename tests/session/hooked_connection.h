// A device connection whose routes into the transfer, playback and talk code are recorded, with
// test access to the state those parts and the host would set.
#pragma once

#include <list>
#include <mutex>
#include <string>
#include <vector>

#include "session/PTZControlClass.h"
#include "session/XMLUtil.h"

namespace qxtest {

class HookedConnection : public CPTZControlClass {
public:
    using CPTZControlClass::CPTZControlClass;
    // The link thread calls the hooks: it must end before this object's members go.
    ~HookedConnection() override { Stop(-1); }

    // The hook calls so far, as texts, in order.
    std::vector<std::string> Hooks() {
        std::lock_guard<std::mutex> g(m_mu);
        return m_hooks;
    }
    void ClearHooks() {
        std::lock_guard<std::mutex> g(m_mu);
        m_hooks.clear();
    }

    int ControlPlay(int code, int mode, int value) override {
        return Record("ControlPlay(" + std::to_string(code) + "," + std::to_string(mode) + "," +
                      std::to_string(value) + ")");
    }
    int OnRecvMediaData(const char* packet, int length) override {
        return Record("media(" + std::string(packet, static_cast<size_t>(length)) + ")");
    }

    // State the host, the transfer and the talk code set.
    void SetRebootPending() { m_bRebootPending = 1; }
    void SetTalkRequested(int on) { m_bTalkRequested = on; }
    void SetRemoveFileName(const std::string& name) { m_strRemoveFileName = name; }
    void SetRestartPending(int on) { m_FileUploadParam.m_bRestartPending = on; }
    void SetFileStartPos(int64_t pos) { m_FileUploadParam.m_llFileStartPos = pos; }
    void SetDeviceAudio(DeviceAudioCallback cb, void* user) {
        m_pfnDeviceAudio = cb;
        m_pDeviceAudioUser = user;
    }
    void SetLinkState(int state) { m_nLinkState = state; }
    int RebootPending() const { return m_bRebootPending.load(); }
    int ResetPending() const { return m_bResetPending.load(); }
    int SerialStarted() const { return m_bSerialStarted.load(); }
    void SetSerialStarted(int on) { m_bSerialStarted = on; }
    std::string Capability() const {
        std::lock_guard<std::mutex> g(m_textLock);
        return m_strCapability;
    }
    bool Action(const std::string& text) { return QueueAction(text); }
    // Appends a message text to a queue directly (only while the link thread does not run).
    void PushAux(const std::string& text) { m_auxPtzList.push_back(text); }
    void PushPtz(const std::string& text) { m_ptzCmdList.push_back(text); }
    size_t ResetQueueSize() const { return m_resetPendingList.size(); }
    size_t AuxQueueSize() const { return m_auxPtzList.size(); }
    size_t PtzQueueSize() const { return m_ptzCmdList.size(); }

protected:
    int OnFileTransferReply(int code, int flag, const char* body) override {
        return Record("transfer(" + std::to_string(code) + "," + std::to_string(flag) + "," + body + ")");
    }
    int OnDownloadData(plat::Socket, int64_t position, int dataLen, const char* data) override {
        return Record("download(" + std::to_string(position) + "," + std::to_string(dataLen) + "," +
                      (data ? std::string(data, static_cast<size_t>(dataLen)) : std::string("null")) + ")");
    }
    int OnReplayParamsReply(const char* body) override { return Record(std::string("replay-params(") + body + ")"); }
    int OnReplayControlReply(const char*, int code, int flag) override {
        return Record("replay-control(" + std::to_string(code) + "," + std::to_string(flag) + ")");
    }
    int OnTalkStartAnswer(const char*, const char* flag) override {
        return Record(std::string("talk-start(") + flag + ")");
    }
    int OnTalkStopAnswer(const char* flag) override { return Record(std::string("talk-stop(") + flag + ")"); }
    // A requested talk only routes the answers here; the watchdog would ask the device again.
    bool TalkWatchdog() override { return false; }

private:
    int Record(const std::string& call) {
        std::lock_guard<std::mutex> g(m_mu);
        m_hooks.push_back(call);
        return 0;
    }
    std::mutex m_mu;
    std::vector<std::string> m_hooks;
};

}  // namespace qxtest
