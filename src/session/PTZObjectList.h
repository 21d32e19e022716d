// CPTZObjectList: the one global session list. It owns every device connection and hands out the
// session handles, gives every session a lock of its own so that calls on one handle run one at a
// time, gates everything with the release flag, and implements the event sink through which every
// connection reports, delivering each event to the host's callbacks.
//
// Handles are nonzero positive 32-bit ids from a counter that skips ids still in use; they are
// never addresses. A session lives in a reference-counted entry that holds the session's own lock
// and its connection: a call on an unknown handle creates nothing, and a caller that waited for
// the lock of a session that was logged out meanwhile finds the entry empty.
//
// Lock order: a session's own lock, then "ptz_objlist". A callback table's lock is held while its
// callbacks run; deliveries take no other lock of the list while holding it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "audio/AudioFrameHandler.h"
#include "common/CriticalLock.h"
#include "platform/locks.h"
#include "platform/threads.h"
#include "qxnetsdk/qx_audio.h"
#include "qxnetsdk/qx_callbacks.h"
#include "qxnetsdk/qx_errors.h"
#include "sdk/ThreadClass.h"
#include "session/PTZControlClass.h"

// Registered callbacks of one kind, ordered by their user value compared as an unsigned number,
// under a lock of their own.
template <class Fn>
class CCallbackTable {
public:
    // fn not null: the entry under user becomes fn. fn null: the entry under user is removed; with
    // singleEntryRule, a null user while exactly one entry is registered removes that entry,
    // whatever its user value.
    void Register(Fn fn, void* user, bool singleEntryRule) {
        CScopedLock g(m_lock);
        ClearPendingLocked();
        const uintptr_t key = reinterpret_cast<uintptr_t>(user);
        if (fn)
            m_map[key] = fn;
        else if (singleEntryRule && key == 0 && m_map.size() == 1)
            m_map.clear();
        else
            m_map.erase(key);
    }
    void Clear() {
        CScopedLock g(m_lock);
        m_clearPending = false;
        m_map.clear();
    }
    // Empties the table without waiting for a delivery on another thread, for a clean-up from
    // inside a callback (which holds a lock of its own that such a delivery may be waiting for):
    // a table this thread holds is emptied at once, any other one before its next use.
    void ClearWithoutWaiting() {
        if (HeldByCurrentThread()) {
            Clear();
            return;
        }
        m_clearPending = true;
    }
    size_t Size() {
        CScopedLock g(m_lock);
        ClearPendingLocked();
        return m_map.size();
    }
    // Calls call(fn, user) for every entry present when the delivery began, in ascending order of
    // the user value, holding the table's lock throughout: a registration a callback makes in its
    // own table takes effect from the next delivery.
    template <class Call>
    void Deliver(Call&& call) {
        CScopedLock g(m_lock);
        ClearPendingLocked();
        if (m_map.empty()) return;
        const std::vector<std::pair<uintptr_t, Fn>> snapshot(m_map.begin(), m_map.end());
        for (const auto& e : snapshot) call(e.second, reinterpret_cast<void*>(e.first));
    }
    // Runs f while holding the table's lock; its result.
    template <class F>
    auto Locked(F&& f) {
        CScopedLock g(m_lock);
        ClearPendingLocked();
        return f();
    }
    // True while the calling thread holds the table's lock (it is inside a delivery or registration).
    bool HeldByCurrentThread() const { return m_lock.Section()->OwnerThread() == plat::CurrentThreadId(); }

private:
    void ClearPendingLocked() {
        if (m_clearPending.exchange(false)) m_map.clear();
    }
    CCriticalLock m_lock;
    std::map<uintptr_t, Fn> m_map;
    std::atomic<bool> m_clearPending{false};
};

// A connection of the session list: the device connection and the handle the host knows it by.
class CSessionConnection : public CPTZControlClass {
public:
    CSessionConnection(CPTZControlEventClass* sink, int autoReconnect, int32_t handle)
        : CPTZControlClass(sink, autoReconnect), m_nHandle(handle) {}
    int32_t Handle() const { return m_nHandle; }

private:
    const int32_t m_nHandle;
};

// One session of the list, shared by the table and by every caller that is waiting for or holding
// the session's own lock.
struct CSessionEntry {
    plat::CriticalSection m_lock;           // the session's own lock
    CSessionConnection* m_pConn = nullptr;  // set while in the table; written holding m_lock and "ptz_objlist"
};

class CCaptureAudio;
class CSearchDevice;
class CAudioMulticastThread;
class CAudioEncoder;

class CPTZObjectList : public CAudioFrameHandler, public CPTZControlEventClass {
public:
    CPTZObjectList();
    ~CPTZObjectList() override;
    CPTZObjectList(const CPTZObjectList&) = delete;
    CPTZObjectList& operator=(const CPTZObjectList&) = delete;

    // ---- frame handler of the sound capture ----
    int OnAudioFrame(int audioType, const void* data, int len) override;
    int OnAudioReport(int code, const char* text) override;
    int OnAudioStop() override;

    // ---- event sink of every connection of the list: delivery to the host's callbacks ----
    int PostLinkEventMsg(CPTZControlClass* conn, int code, const char* text) override;
    int PostPTZResponseMsg(CPTZControlClass* conn, int code, int flag, const char* body) override;
    int PostAuxResponseMsg(CPTZControlClass* conn, int code, int flag, const char* body) override;
    int PostAlarmMsg(CPTZControlClass* conn, AlarmItem* item) override;
    int PostReplayData(CPTZControlClass* conn, int kind, const void* data, int length,
                       const ReplayDataInfo* info) override;
    int PostReplayControlMsg(CPTZControlClass* conn, int code, int flag, const char* body) override;
    int PostExtraMsg(int a, int b, int c) override;
    bool InsideStatusEventDelivery() const override { return m_mapStatusEventCallBack.HeldByCurrentThread(); }

    // ---- sessions ----
    // Clears the release flag.
    int Init();
    // Creates and starts a session; its handle, or 0 (released, no server, a bad port, or the link
    // thread could not be started). A port of 0 is accepted with login mode 2 only.
    int32_t Add(const char* server, int port, const char* user, const char* password, int loginMode,
                int challengeLogin, const char* randomData);
    // The session's connection, or null when released or unknown; erase takes it out of the table
    // (the caller holds the session's own lock then).
    CPTZControlClass* FindObject(int32_t lUserID, bool erase);
    // The handle of the first session named name, 0 when none, ERR_DLL_NOINITORRELEASE_ERROR while released.
    int32_t FindObjectByName(const char* name);
    // The per-session call pattern: op(connection) while holding the session's own lock, its result;
    // ERR_DLL_NOINITORRELEASE_ERROR while released, ERR_INVALID_USERID_ERROR without the session.
    template <class Op>
    int CallSession(int32_t lUserID, Op&& op);
    int Logout(int32_t lUserID);
    // Asks every session to stop; with a time-out other than 0 also takes each out of the table,
    // stops it with that time-out (-1: no limit) and deletes it.
    int ReleaseAll(int timeoutMs);

    // The list's named locks ("ptz_objlist", "m_critical_foraudioList", ...), created on first use.
    int Lock(const std::string& name);
    int Unlock(const std::string& name);

    // ---- callbacks ----
    int SetStatusEventCallBack(StatusEventCallBack fn, void* user);
    int SetAUXResponseCallBack(AUXResponseCallBack fn, void* user);
    // The registration of the serial start: the table rule, then request() while still holding the
    // table's lock; request()'s result.
    template <class Request>
    int RegisterSerialDataCallBack(SerialDataCallBack fn, void* user, Request&& request);
    int SetReplayDataCallBack(ReplayDataCallBack fn, void* user);
    int SetPlayActionEventCallBack(PlayActionEventCallBack fn, void* user);
    // Empties the status-event, auxiliary-reply, serial-data and playback-data tables, each under its lock.
    void ClearCallbackTables();

    // ---- the LAN device search, owned by the list ----
    CSearchDevice& Search() { return *m_pSearch; }
    // ---- talk and audio capture (the talk exports) ----
    int StartTalk(int talkMode, int audioType, int sampleRate, int bitsPerSample, int channels);
    int StopTalk();
    int StartAudioCapture(int sampleRate, int bitsPerSample, int channels, CaptureAudioCallBack fn, void* user);
    int StopAudioCapture();
    int AddTalk(int32_t lUserID);
    int RemoveTalk(int32_t lUserID);
    int StartVoiceCom(int32_t lUserID);
    int StopVoiceCom(int32_t lUserID);
    int InputAudioData(int audioType, const void* data, int length);
    int AddInviteAudioStream(void** handle);
    int RemoveInviteAudioStream(void* handle);
    int SetEncodeAudioCallBack(void* handle, EncodeAudioCallBack fn);
    // The multicast group of the current talk ("" without one), the talk mode, and the multicast
    // talk while one exists.
    std::string MulticastIp();
    int32_t TalkMode() const { return m_nTalkMode.load(); }
    std::shared_ptr<CAudioMulticastThread> Multicast();
    size_t TalkCount();
    size_t InviteStreamCount();

    // ---- sizes, for tests ----
    size_t SessionCount();
    size_t LiveHandleCount();
    size_t NamedLockCount();
    size_t CallbackCount();
    // Test seam: the next handle the counter tries.
    void SetNextHandleForTesting(int32_t next);

    // Set by the clean-up that brings the init count to zero, cleared by the first Init.
    std::atomic<int> m_bHaveEnterRelease{0};
    // Automatic reconnection for every session created later.
    std::atomic<int> m_bAutoReconnect{0};

private:
    // Deletes connections whose stop must not be waited for on the thread that logged them out.
    class CSessionReaper : public CThreadClass {
    public:
        explicit CSessionReaper(CPTZObjectList* owner) : m_pOwner(owner) { SetName("CSessionReaper"); }
        ~CSessionReaper() override { Shutdown(); }
        void Push(CSessionConnection* conn);
        // Waits until every connection handed over is deleted; returns at once when that would
        // wait for the calling thread itself.
        void WaitIdle();
        // Ends the thread and deletes what is left on the calling thread.
        void Shutdown();
        int Thread() override;

    private:
        bool WaitsForCurrentThreadLocked() const;
        CPTZObjectList* m_pOwner;
        std::mutex m_mu;
        std::condition_variable m_cv;
        std::deque<CSessionConnection*> m_queue;
        CSessionConnection* m_pBusy = nullptr;
        bool m_bStarted = false;
    };

    static int32_t HandleOf(CPTZControlClass* conn);
    plat::CriticalSection* FindOrCreateLock(const std::string& name);
    std::shared_ptr<CSessionEntry> FindEntry(int32_t lUserID);
    // Takes the entry's connection out of the table (caller holds the entry's lock); null when gone.
    CSessionConnection* TakeOut(CSessionEntry& entry, int32_t lUserID);
    int32_t NewHandleLocked();
    // Takes the session out of the talk list; asks it to stop talking when stopTalk is set.
    int RemoveTalk(int32_t lUserID, bool stopTalk);
    // Stops and deletes a connection that is out of the table; on the connection's own thread or
    // inside a delivery the stop is only requested and the wait and delete go to the reaper.
    void Dispose(CSessionConnection* conn, int timeoutMs);
    bool MustNotWaitFor(CSessionConnection* conn);
    void Delete(CSessionConnection* conn);
    bool InsideDelivery() const;

    // Sessions by handle, guarded by "ptz_objlist".
    std::map<int32_t, std::shared_ptr<CSessionEntry>> m_ptzObjList;
    CCallbackTable<StatusEventCallBack> m_mapStatusEventCallBack;
    CCallbackTable<AUXResponseCallBack> m_mapAUXResponseCallBack;
    CCallbackTable<SerialDataCallBack> m_mapSerialCallBack;
    CCallbackTable<ReplayDataCallBack> m_mapReplayDataCallBack;
    // The single play-action callback; read and written under its own small lock and called with
    // no lock held.
    struct PlayAction {
        PlayActionEventCallBack fn = nullptr;
        void* user = nullptr;
    } m_pfnPlayActionEvent;
    std::mutex m_playActionLock;

    // Talk state of the whole library, used by the talk exports.
    std::map<int32_t, CPTZControlClass*> m_audioList;  // talking sessions, "m_critical_foraudioList"

    // Invited encoder streams by their address, "m_critical_forinviteAudioEncList".
    std::map<uintptr_t, CAudioEncoder*> m_inviteAudioEncList;
    // Under the same lock: walks of the list in progress (on the thread holding the lock) and the
    // encoders removed during them, deleted when the last walk ends.
    int m_nInviteWalks = 0;
    std::vector<CAudioEncoder*> m_removedInviteEncoders;
    // The one capture object, made by the first capture start and kept until the release. Used by
    // the exports only, which m_talkStateLock serialises (never taken on the capture thread).
    CCaptureAudio* m_pAudioCapture = nullptr;
    // The host's capture callback, read by the capture thread under its own small lock and called
    // with no lock held.
    struct CaptureCallback {
        CaptureAudioCallBack fn = nullptr;
        void* user = nullptr;
    } m_pfnCaptureCallBack;
    std::mutex m_captureCallbackLock;
    // The multicast talk while the talk mode is 2; readers take a reference under the small lock,
    // so a stop cannot delete it under a frame being handed on.
    std::shared_ptr<CAudioMulticastThread> m_pAudioMulticast;
    std::mutex m_multicastLock;
    // Serialises the exports that start, stop or replace the capture and the multicast talk.
    std::recursive_mutex m_talkStateLock;
    void StopCaptureLocked(bool requestOnly);
    void ReleaseTalkObjects();
    // A capture that a callback on its own thread asked to close or delete: it is only asked to
    // stop and put aside, since the capture thread is still inside it, and deleted by the next
    // talk call from another thread (or the release). (Encoders removed from inside their own
    // callbacks are deferred by the walk of the invite list instead.)
    bool OnCaptureThread();
    void RetireCaptureLocked();
    void DeleteRetired();
    std::vector<CCaptureAudio*> m_retiredCaptures;   // under m_retiredLock
    std::mutex m_retiredLock;

protected:
    std::atomic<int32_t> m_nTalkMode{1};
    std::atomic<int32_t> m_nAudioType{-1};
    std::atomic<int32_t> m_nSamplerrate{0}, m_nBitspersample{0}, m_nChannel{0};
    char m_szMulticastIp[256] = {0};  // under m_talkStateLock

private:
    // Named locks, the table guarded by a lock of its own that is never held while entering one.
    std::map<std::string, std::unique_ptr<plat::CriticalSection>> m_mapObjectLock;
    plat::CriticalSection m_mapObjectLockGuard;
    plat::CriticalSection* m_pObjListLock;    // "ptz_objlist"
    plat::CriticalSection* m_pAudioListLock;  // "m_critical_foraudioList"
    plat::CriticalSection* m_pInviteListLock;  // "m_critical_forinviteAudioEncList"

    // Handles: the next candidate and every handle whose connection still exists (in the table,
    // being logged out, or with the reaper), guarded by "ptz_objlist".
    int32_t m_nNextHandle = 1;
    std::set<int32_t> m_liveHandles;

    CSessionReaper m_reaper{this};

    // Created with the list, stopped by ReleaseAll, deleted by the destructor.
    std::unique_ptr<CSearchDevice> m_pSearch;
};

extern CPTZObjectList g_PTZObjectList;

template <class Op>
int CPTZObjectList::CallSession(int32_t lUserID, Op&& op) {
    if (m_bHaveEnterRelease.load()) return ERR_DLL_NOINITORRELEASE_ERROR;
    std::shared_ptr<CSessionEntry> entry = FindEntry(lUserID);
    if (!entry) return ERR_INVALID_USERID_ERROR;
    plat::CriticalSectionGuard g(entry->m_lock);
    CPTZControlClass* conn = nullptr;
    if (!m_bHaveEnterRelease.load()) {
        plat::CriticalSectionGuard t(*m_pObjListLock);
        conn = entry->m_pConn;
    }
    if (!conn) return ERR_INVALID_USERID_ERROR;
    return op(*conn);
}

template <class Request>
int CPTZObjectList::RegisterSerialDataCallBack(SerialDataCallBack fn, void* user, Request&& request) {
    return m_mapSerialCallBack.Locked([&] {
        m_mapSerialCallBack.Register(fn, user, true);
        return request();
    });
}
