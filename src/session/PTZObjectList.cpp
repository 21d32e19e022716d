/*
 * Keeps a table of device sessions under integer handles, passes on what the sessions report to
 * registered callbacks, and distributes sound frames to talks, a multicast group or invite
 * encoders. Add reserves a handle, publishes the session and connects it; Logout and ReleaseAll
 * take the connection out of its entry and hand it to Dispose, which deletes it at once or through
 * a reaper thread when the caller must not wait. Captured frames enter through OnAudioFrame and
 * the application's own frames through InputAudioData. Separate locks guard the session table, the
 * talk list and the invite encoders, while a recursive lock covers the talk and capture state. A
 * release flag turns away many of the calls until Init clears it.
 */
#include "session/PTZObjectList.h"

#include <chrono>
#include <climits>
#include <cstddef>
#include <cstring>
#include <new>

#include "audio/AudioEncoder.h"
#include "audio/AudioMulticastThread.h"
#include "audio/CaptureAudio.h"
#include "common/debug_util.h"
#include "platform/clock.h"
#include "platform/secure.h"
#include "qxnetsdk/qx_events.h"
#include "search/SearchDevice.h"

#if __has_include("qxnetsdk/qx_alarm.h")
#include "qxnetsdk/qx_alarm.h"
#endif

// Being a global, it runs its constructor before main, so the three named locks already exist when
// main begins.
CPTZObjectList g_PTZObjectList;

namespace {

// The constructor keeps direct pointers to the locks with these three names. Calling Lock with one
// of the names enters the same critical section, so such a caller blocks the matching list here.
const char kObjListLock[] = "ptz_objlist";
const char kAudioListLock[] = "m_critical_foraudioList";
const char kInviteListLock[] = "m_critical_forinviteAudioEncList";

// The alarm record as the serial-data callback sees it: its size, and where its code lies.
constexpr int kAlarmItemSize = 168;
// PostAlarmMsg reads the code at this offset with memcpy instead of through the member. The SDK
// header is optional, and without it AlarmItem's fields cannot be named.
constexpr size_t kAlarmCodeOffset = 28;
constexpr int32_t kAlarmCodeSerialData = 24;
#if __has_include("qxnetsdk/qx_alarm.h")
static_assert(sizeof(AlarmItem) == kAlarmItemSize && offsetof(AlarmItem, Alarm_code) == kAlarmCodeOffset,
              "AlarmItem layout");
#endif

// Callbacks receive this record by pointer, so a build that lays it out differently stops here
// instead of handing them fields at other offsets.
static_assert(sizeof(ReplayDataInfo) == 24, "ReplayDataInfo is 24 bytes");
static_assert(offsetof(ReplayDataInfo, KeyFrame) == 0 && offsetof(ReplayDataInfo, TimeStamp) == 8 &&
                  offsetof(ReplayDataInfo, User) == 16,
              "ReplayDataInfo layout");

// A reply code in the low 24 bits, flag bits in the high 8 bits, computed unsigned.
uint32_t PackHigh(int code, uint32_t flagBits) { return (static_cast<uint32_t>(code) & 0x00FFFFFFu) | flagBits; }

// A PTZ reply for the status callbacks: the code's low 24 bits and the flag's high 8 bits.
int PackPtzReply(int code, int flag) {
    // For example, code 200 (0xC8) with flag 0x12000001 gives 0x120000C8: the flag's low bits are
    // dropped. A code of -1 keeps only its low 24 bits and becomes 0x00FFFFFF before the flag is
    // added.
    return static_cast<int>(PackHigh(code, static_cast<uint32_t>(flag) & 0xFF000000u));
}

// An auxiliary reply: a positive flag moves its low 8 bits to the top, a negative one keeps its
// own top 8 bits, a zero flag leaves the code as it is.
int PackAuxReply(int code, int flag) {
    // With code 200, flag 3 gives 0x030000C8, and flag -2 (0xFFFFFFFE) gives 0xFF0000C8. Both
    // branches cut the code to 24 bits; with flag 0 a negative code stays negative.
    if (flag > 0) return static_cast<int>(PackHigh(code, static_cast<uint32_t>(flag) << 24));
    if (flag < 0) return static_cast<int>(PackHigh(code, static_cast<uint32_t>(flag) & 0xFF000000u));
    return code;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction and named locks

CPTZObjectList::CPTZObjectList() : m_pSearch(new CSearchDevice) {
    // The table owns the locks through pointers, so these addresses stay valid as more names are
    // added, until the destructor clears the table.
    m_pObjListLock = FindOrCreateLock(kObjListLock);
    m_pAudioListLock = FindOrCreateLock(kAudioListLock);
    m_pInviteListLock = FindOrCreateLock(kInviteListLock);
}

// The order matters. ReleaseAll may leave sessions with the reaper, and both it and the reaper's
// Shutdown delete sessions through Delete, which enters the session table's lock. The named locks
// therefore go last.
CPTZObjectList::~CPTZObjectList() {
    ReleaseAll(-1);
    m_reaper.Shutdown();
    m_pSearch.reset();
    plat::CriticalSectionGuard g(m_mapObjectLockGuard);
    m_mapObjectLock.clear();
}

// Finds the lock with this name or creates it, so two threads asking for a new name get the same
// object. When memory runs out it retries every 50 ms with the table guard held, which makes other
// lookups wait as well.
plat::CriticalSection* CPTZObjectList::FindOrCreateLock(const std::string& name) {
    plat::CriticalSectionGuard g(m_mapObjectLockGuard);
    auto it = m_mapObjectLock.find(name);
    if (it != m_mapObjectLock.end() && it->second) return it->second.get();
    plat::CriticalSection* cs;
    while (!(cs = new (std::nothrow) plat::CriticalSection)) plat::SleepMs(50);
    m_mapObjectLock[name].reset(cs);
    return cs;
}

int CPTZObjectList::Lock(const std::string& name) {
    // A thread waiting here for a busy lock must not hold the table guard: the owner needs that
    // guard in Unlock to find the lock, and both would wait for ever.
    FindOrCreateLock(name)->Enter();  // entered after the table's own lock is left
    return 0;
}

// An unknown name is not created here; nothing is left and the result is still 0. Leave runs after
// the guard is released, on a pointer that stays valid because entries are not removed before
// destruction.
int CPTZObjectList::Unlock(const std::string& name) {
    plat::CriticalSection* cs = nullptr;
    {
        plat::CriticalSectionGuard g(m_mapObjectLockGuard);
        auto it = m_mapObjectLock.find(name);
        if (it != m_mapObjectLock.end()) cs = it->second.get();
    }
    if (cs) cs->Leave();
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Sessions

int CPTZObjectList::Init() {
    // While this flag is set, Add returns handle 0, FindObject returns null and many other calls
    // return ERR_DLL_NOINITORRELEASE_ERROR.
    m_bHaveEnterRelease = 0;
    return 0;
}

// The caller must hold the session table's lock. A handle counts as taken until Delete has
// destroyed its connection, which is later than its removal from the table, so a number is not
// given out again while the old session still exists. With 5 live and 5 next, the loop moves on
// and returns 6.
int32_t CPTZObjectList::NewHandleLocked() {
    for (;;) {
        const int32_t id = m_nNextHandle;
        m_nNextHandle = id == INT32_MAX ? 1 : id + 1;
        if (!m_liveHandles.count(id)) return id;
    }
}

int32_t CPTZObjectList::Add(const char* server, int port, const char* user, const char* password, int loginMode,
                            int challengeLogin, const char* randomData) {
    if (m_bHaveEnterRelease.load()) return 0;
    if (!server) {
        QX_DEBUG("CPTZObjectList::Add", this, "input param error!, server is null.");
        return 0;
    }
    // Port 0 passes only with login mode 2. Port 0 with mode 0, or port 65536 with any mode, is
    // refused with handle 0.
    if (!((port >= 1 && port <= 65535) || (port == 0 && loginMode == 2))) {
        QX_DEBUG("CPTZObjectList::Add", this, "input param error!, port=%ld.", static_cast<long>(port));
        return 0;
    }
    // This label is what FindObjectByName compares in full: port 8000 on host "cam" gives
    // "cam:8000", while port 0 gives just "cam".
    std::string name = server;
    if (port != 0) name += ":" + std::to_string(port);

    int32_t handle;
    {
        plat::CriticalSectionGuard g(*m_pObjListLock);
        // The number is reserved before the connection is built, because the constructor takes it
        // and a second Add running meanwhile must not pick the same one.
        handle = NewHandleLocked();
        m_liveHandles.insert(handle);
    }
    CSessionConnection* conn;
    while (!(conn = new (std::nothrow) CSessionConnection(this, m_bAutoReconnect.load(), handle))) plat::SleepMs(10);
    // Label and login form are set before anyone can find the session.
    conn->SetLabel(name);
    conn->SetChallengeLogin(challengeLogin);
    if (randomData) conn->SetRandomData(randomData);
    CSessionEntry* raw;
    while (!(raw = new (std::nothrow) CSessionEntry)) plat::SleepMs(10);
    std::shared_ptr<CSessionEntry> entry(raw);
    entry->m_pConn = conn;
    {
        plat::CriticalSectionGuard g(*m_pObjListLock);
        // The entry goes into the table before Connect, so an event raised while connecting
        // already carries a handle that can be looked up.
        m_ptzObjList[handle] = entry;
    }

    // Start() reports -2 when the thread could not be created: such a session would never connect.
    if (conn->Connect(server, port, user, password, loginMode) < -1) {
        QX_DEBUG("CPTZObjectList::Add", this, "%s: the link thread could not be started", name.c_str());
        CSessionConnection* out;
        {
            plat::CriticalSectionGuard g(entry->m_lock);
            // TakeOut gives null when another thread, such as one in ReleaseAll, has already
            // claimed this connection; that thread then disposes of it.
            out = TakeOut(*entry, handle);
        }
        if (out) Dispose(out, -1);
        return 0;
    }
    // Connect results of -1 and above end here, so a nonzero handle tells that the session was put
    // in the table, not that Connect returned 0.
    return handle;
}

// The shared pointer keeps the entry and its m_lock alive after the entry leaves the table. A
// caller can therefore wait for m_lock without holding the table's lock.
std::shared_ptr<CSessionEntry> CPTZObjectList::FindEntry(int32_t lUserID) {
    plat::CriticalSectionGuard g(*m_pObjListLock);
    auto it = m_ptzObjList.find(lUserID);
    return it == m_ptzObjList.end() ? nullptr : it->second;
}

// Claims the connection: the pointer is read and cleared under the table's lock, so of several
// competing callers one gets it and the others get null. The winner owns the connection and has to
// dispose of it.
CSessionConnection* CPTZObjectList::TakeOut(CSessionEntry& entry, int32_t lUserID) {
    plat::CriticalSectionGuard g(*m_pObjListLock);
    CSessionConnection* conn = entry.m_pConn;
    if (!conn) return nullptr;
    entry.m_pConn = nullptr;
    auto it = m_ptzObjList.find(lUserID);
    // The table may hold a different entry under this number by now, and that one must stay.
    if (it != m_ptzObjList.end() && it->second.get() == &entry) m_ptzObjList.erase(it);
    return conn;
}

// With erase set, the session leaves the table and the caller takes over the connection. Without
// it the pointer is only borrowed, and the list goes on owning the object.
CPTZControlClass* CPTZObjectList::FindObject(int32_t lUserID, bool erase) {
    if (m_bHaveEnterRelease.load()) return nullptr;
    std::shared_ptr<CSessionEntry> entry = FindEntry(lUserID);
    if (!entry) return nullptr;
    if (erase) return TakeOut(*entry, lUserID);
    plat::CriticalSectionGuard g(*m_pObjListLock);
    return entry->m_pConn;
}

// Returns the handle of the first session with exactly this label, or 0 for no match or a null
// name. During release it returns an error code instead, so callers must tell that apart from a
// handle.
int32_t CPTZObjectList::FindObjectByName(const char* name) {
    if (m_bHaveEnterRelease.load()) return ERR_DLL_NOINITORRELEASE_ERROR;
    if (!name) return 0;
    plat::CriticalSectionGuard g(*m_pObjListLock);
    for (const auto& kv : m_ptzObjList)
        if (kv.second->m_pConn && strcmp(kv.second->m_pConn->Label(), name) == 0) return kv.first;
    return 0;
}

int CPTZObjectList::Logout(int32_t lUserID) {
    if (m_bHaveEnterRelease.load()) return ERR_DLL_NOINITORRELEASE_ERROR;
    std::shared_ptr<CSessionEntry> entry = FindEntry(lUserID);
    if (!entry) return ERR_INVALID_USERID_ERROR;
    CSessionConnection* conn = nullptr;
    {
        // Waits for a call in progress on the handle; callers waiting behind it find the entry empty.
        plat::CriticalSectionGuard g(entry->m_lock);
        // The flag is tested again because release may have begun while this thread waited for the
        // entry's lock.
        if (!m_bHaveEnterRelease.load()) conn = TakeOut(*entry, lUserID);
    }
    if (!conn) return ERR_INVALID_USERID_ERROR;
    // The talk list holds a bare pointer to this connection. It has to be removed before Dispose,
    // or the next sound frame would be passed to a deleted object.
    RemoveTalk(lUserID, true);
    Dispose(conn, -1);
    return 0;
}

// Runs OnAudioStop under the list's lock, which the frame walks also hold, so stopping does not
// overlap a frame handed out from the list by another thread. ReleaseAll passes false, as it has
// already told the connection to stop.
int CPTZObjectList::RemoveTalk(int32_t lUserID, bool stopTalk) {
    CPTZControlClass* talker = nullptr;
    plat::CriticalSectionGuard g(*m_pAudioListLock);
    auto it = m_audioList.find(lUserID);
    if (it == m_audioList.end()) return ERR_INVALID_USERID_ERROR;
    talker = it->second;
    m_audioList.erase(it);
    return stopTalk ? talker->OnAudioStop() : 0;
}

// Tells whether this thread is running a callback from one of the four tables, judged by who holds
// their locks. The play action callback is not covered, because it is called with no lock held.
bool CPTZObjectList::InsideDelivery() const {
    return m_mapStatusEventCallBack.HeldByCurrentThread() || m_mapAUXResponseCallBack.HeldByCurrentThread() ||
           m_mapSerialCallBack.HeldByCurrentThread() || m_mapReplayDataCallBack.HeldByCurrentThread();
}

bool CPTZObjectList::MustNotWaitFor(CSessionConnection* conn) {
    // On the connection's own link thread the wait would wait for itself; inside a delivery the
    // connection's thread may be waiting for the table lock this thread holds.
    CIpcLinkThread* link = conn->LinkThreadObject();
    return (link && link->IsOwnThread()) || InsideDelivery();
}

// Takes over the connection; the caller must not use it afterwards. Where waiting is ruled out, it
// only asks for the stop and leaves the wait and the deletion to the reaper.
void CPTZObjectList::Dispose(CSessionConnection* conn, int timeoutMs) {
    if (MustNotWaitFor(conn)) {
        conn->Stop(0);
        m_reaper.Push(conn);
        return;
    }
    conn->Stop(timeoutMs);
    Delete(conn);
}

void CPTZObjectList::Delete(CSessionConnection* conn) {
    // The handle is read before the object goes and released only after its destructor has
    // finished, so a new session cannot get the number while the old one is still being torn down.
    const int32_t handle = conn->Handle();
    delete conn;
    plat::CriticalSectionGuard g(*m_pObjListLock);
    m_liveHandles.erase(handle);
}

// Works in two passes: all sessions are first asked to stop, so that they wind down side by side,
// and then each is taken out and waited for. With timeoutMs 0 the second pass is left out and the
// sessions stay in the table, but the talk objects are still released.
int CPTZObjectList::ReleaseAll(int timeoutMs) {
    QX_DEBUG("CPTZObjectList::ReleaseAll", this, "CPTZObjectList::ReleaseAll(): m_bHaveEnterRelease=1");
    m_pSearch->Kill(0);
    {
        std::lock_guard<std::recursive_mutex> t(m_talkStateLock);
        StopCaptureLocked(true);
        if (std::shared_ptr<CAudioMulticastThread> m = Multicast()) m->Kill(0);
    }

    std::vector<std::pair<int32_t, std::shared_ptr<CSessionEntry>>> sessions;
    {
        plat::CriticalSectionGuard g(*m_pObjListLock);
        for (const auto& kv : m_ptzObjList) {
            // Stop is called under the table's lock because TakeOut needs the same lock: no other
            // thread can claim and delete the connection between the test and the call.
            if (kv.second->m_pConn) kv.second->m_pConn->Stop(0);
            // The second pass works on this copy, since TakeOut erases from the table and the
            // entry's lock has to be entered before the table's lock, as Logout does.
            sessions.emplace_back(kv);
        }
    }
    if (timeoutMs != 0) {
        for (auto& s : sessions) {
            CSessionConnection* conn;
            {
                plat::CriticalSectionGuard g(s.second->m_lock);
                conn = TakeOut(*s.second, s.first);
            }
            RemoveTalk(s.first, false);
            if (conn) Dispose(conn, timeoutMs);
        }
        // Dispose may have queued sessions instead of deleting them, so the reaper is waited for
        // too. Inside a callback that wait is left out, because a queued session's thread may need
        // the table lock held here.
        if (!InsideDelivery()) m_reaper.WaitIdle();
    }
    m_pSearch->StopSearchIPC();
    ReleaseTalkObjects();
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Reaper

void CPTZObjectList::CSessionReaper::Push(CSessionConnection* conn) {
    bool start;
    {
        std::lock_guard<std::mutex> g(m_mu);
        m_queue.push_back(conn);
        // Decided under the mutex, so that of several threads pushing at once exactly one starts
        // the reaper. The start itself comes after the mutex is left, since Thread begins by
        // taking it.
        start = !m_bStarted;
        m_bStarted = true;
    }
    m_cv.notify_all();
    if (start) Start();
}

// Takes one session at a time and does the blocking stop and deletion with the mutex released, so
// Push stays quick for threads that must not wait. The 100 ms limit lets the loop notice a stop
// request that comes without a notification.
int CPTZObjectList::CSessionReaper::Thread() {
    std::unique_lock<std::mutex> g(m_mu);
    while (IsRunning()) {
        if (m_queue.empty()) {
            m_cv.wait_for(g, std::chrono::milliseconds(100));
            continue;
        }
        // Marked as busy under the same lock as the removal from the queue; otherwise WaitIdle
        // could see an empty queue and return while this session still exists.
        m_pBusy = m_queue.front();
        m_queue.pop_front();
        g.unlock();
        m_pBusy->Stop(-1);
        m_pOwner->Delete(m_pBusy);
        g.lock();
        m_pBusy = nullptr;
        m_cv.notify_all();
    }
    return 0;
}

// The caller must hold m_mu, as the queue is walked here. WaitIdle needs this test because a
// reaper or link thread waiting for its own session to disappear would never finish.
bool CPTZObjectList::CSessionReaper::WaitsForCurrentThreadLocked() const {
    auto onThisThread = [](CSessionConnection* c) {
        CIpcLinkThread* link = c ? c->LinkThreadObject() : nullptr;
        return link && link->IsOwnThread();
    };
    if (IsOwnThread() || onThisThread(m_pBusy)) return true;
    for (CSessionConnection* c : m_queue)
        if (onThisThread(c)) return true;
    return false;
}

void CPTZObjectList::CSessionReaper::WaitIdle() {
    std::unique_lock<std::mutex> g(m_mu);
    while ((m_pBusy || !m_queue.empty()) && !WaitsForCurrentThreadLocked())
        m_cv.wait_for(g, std::chrono::milliseconds(100));
}

// The thread is stopped first, so nothing else takes from the queue. Sessions it did not reach are
// then finished on the calling thread, outside the mutex. Clearing m_bStarted lets a later Push
// start the reaper again.
void CPTZObjectList::CSessionReaper::Shutdown() {
    Kill(-1);
    std::deque<CSessionConnection*> left;
    {
        std::lock_guard<std::mutex> g(m_mu);
        left.swap(m_queue);
        m_bStarted = false;
    }
    for (CSessionConnection* c : left) {
        c->Stop(-1);
        m_pOwner->Delete(c);
    }
}

// ---------------------------------------------------------------------------------------------
// Callbacks

int CPTZObjectList::SetStatusEventCallBack(StatusEventCallBack fn, void* user) {
    m_mapStatusEventCallBack.Register(fn, user, true);
    return 0;
}

int CPTZObjectList::SetAUXResponseCallBack(AUXResponseCallBack fn, void* user) {
    m_mapAUXResponseCallBack.Register(fn, user, true);
    return 0;
}

int CPTZObjectList::SetReplayDataCallBack(ReplayDataCallBack fn, void* user) {
    if (m_bHaveEnterRelease.load()) return ERR_DLL_NOINITORRELEASE_ERROR;
    m_mapReplayDataCallBack.Register(fn, user, false);
    return 0;
}

int CPTZObjectList::SetPlayActionEventCallBack(PlayActionEventCallBack fn, void* user) {
    if (m_bHaveEnterRelease.load()) return ERR_DLL_NOINITORRELEASE_ERROR;
    // There is a single slot, so a new registration replaces the old one and a null function
    // empties it. Function and user value change together under the lock, so a reader cannot get a
    // mixed pair.
    std::lock_guard<std::mutex> g(m_playActionLock);
    m_pfnPlayActionEvent.fn = fn;
    m_pfnPlayActionEvent.user = user;
    return 0;
}

// Empties the four delivery tables. The play action and capture callbacks live outside them and
// stay set.
void CPTZObjectList::ClearCallbackTables() {
    // Inside a delivery (or an encoded-audio callback, under the invite list's lock) this thread
    // holds a lock that another thread's delivery may wait for: waiting for that delivery here
    // could wait for ever.
    if (InsideDelivery() || m_pInviteListLock->OwnerThread() == plat::CurrentThreadId()) {
        m_mapStatusEventCallBack.ClearWithoutWaiting();
        m_mapAUXResponseCallBack.ClearWithoutWaiting();
        m_mapSerialCallBack.ClearWithoutWaiting();
        m_mapReplayDataCallBack.ClearWithoutWaiting();
        return;
    }
    m_mapStatusEventCallBack.Clear();
    m_mapAUXResponseCallBack.Clear();
    m_mapSerialCallBack.Clear();
    m_mapReplayDataCallBack.Clear();
}

// ---------------------------------------------------------------------------------------------
// Event sink

int32_t CPTZObjectList::HandleOf(CPTZControlClass* conn) {
    // A null pointer or another kind of connection gives 0, the value Add returns for failure, so
    // it names no session.
    auto* session = dynamic_cast<CSessionConnection*>(conn);
    return session ? session->Handle() : 0;
}

int CPTZObjectList::PostLinkEventMsg(CPTZControlClass* conn, int code, const char* text) {
    if (m_bHaveEnterRelease.load()) return ERR_DLL_NOINITORRELEASE_ERROR;
    const QX_LONG id = HandleOf(conn);
    // Callbacks get the sender's own buffer, not a copy; a null text becomes an empty string so
    // that they can read it without a test.
    void* data = const_cast<char*>(text ? text : "");
    m_mapStatusEventCallBack.Deliver([&](StatusEventCallBack fn, void* user) { fn(id, code, data, user); });
    return 0;
}

int CPTZObjectList::PostPTZResponseMsg(CPTZControlClass* conn, int code, int flag, const char* body) {
    if (m_bHaveEnterRelease.load()) return ERR_DLL_NOINITORRELEASE_ERROR;
    const QX_LONG id = HandleOf(conn);
    const int packed = PackPtzReply(code, flag);
    void* data = const_cast<char*>(body ? body : "");
    m_mapStatusEventCallBack.Deliver([&](StatusEventCallBack fn, void* user) { fn(id, packed, data, user); });
    return 0;
}

int CPTZObjectList::PostAuxResponseMsg(CPTZControlClass* conn, int code, int flag, const char* body) {
    if (m_bHaveEnterRelease.load()) return ERR_DLL_NOINITORRELEASE_ERROR;
    const QX_LONG id = HandleOf(conn);
    const int packed = PackAuxReply(code, flag);
    if (!body) body = "";
    std::string masked;
    bool maskedReady = false;
    m_mapAUXResponseCallBack.Deliver([&](AUXResponseCallBack fn, void* user) {
        fn(id, packed, body, user);
        // The callback gets the body unmasked, the log only the masked form. Masking is done on
        // the first delivery and reused for the rest, so it costs nothing when no callback is
        // registered.
        if (!maskedReady) {
            masked = MaskSecrets(body);
            maskedReady = true;
        }
        QX_DEBUG("CPTZObjectList::PostAuxResponseMsg", this, "msg flag %d, msg_code %d", flag, code);
        QX_DEBUG("CPTZObjectList::PostAuxResponseMsg", this, "%s", masked.c_str());
    });
    return 0;
}

int CPTZObjectList::PostAlarmMsg(CPTZControlClass* conn, AlarmItem* item) {
    if (m_bHaveEnterRelease.load()) return ERR_DLL_NOINITORRELEASE_ERROR;
    if (!item) return 0;
    const QX_LONG id = HandleOf(conn);
    int32_t alarmCode;
    memcpy(&alarmCode, reinterpret_cast<const unsigned char*>(item) + kAlarmCodeOffset, sizeof alarmCode);
    // Code 24 goes to the serial callbacks with the record's size of 168 bytes. Other codes go to
    // the status callbacks as LINK_EVENT_ALARM, without a size.
    if (alarmCode == kAlarmCodeSerialData) {
        m_mapSerialCallBack.Deliver([&](SerialDataCallBack fn, void* user) { fn(id, item, kAlarmItemSize, user); });
    } else {
        m_mapStatusEventCallBack.Deliver([&](StatusEventCallBack fn, void* user) { fn(id, LINK_EVENT_ALARM, item, user); });
    }
    return 0;
}

// The data pointer is passed on uncopied. A null info yields a record with zero in its other
// fields, so callbacks still get a record and their user value.
int CPTZObjectList::PostReplayData(CPTZControlClass* conn, int kind, const void* data, int length,
                                   const ReplayDataInfo* info) {
    if (m_bHaveEnterRelease.load()) return ERR_DLL_NOINITORRELEASE_ERROR;
    const QX_LONG id = HandleOf(conn);
    m_mapReplayDataCallBack.Deliver([&](ReplayDataCallBack fn, void* user) {
        // Each callback gets its own copy of the record with its own user value in it.
        ReplayDataInfo record;
        if (info)
            record = *info;
        else
            memset(&record, 0, sizeof record);
        record.User = user;
        fn(id, kind, const_cast<void*>(data), length, &record);
    });
    return 0;
}

int CPTZObjectList::PostReplayControlMsg(CPTZControlClass* conn, int code, int flag, const char* body) {
    if (m_bHaveEnterRelease.load()) return ERR_DLL_NOINITORRELEASE_ERROR;
    PlayAction action;
    {
        // The pair is copied so that the callback runs without the lock. This mutex is not
        // recursive, and a callback that registers a new one would otherwise block on itself.
        std::lock_guard<std::mutex> g(m_playActionLock);
        action = m_pfnPlayActionEvent;
    }
    if (!action.fn) return ERR_SOCKET_ERROR;
    // Unlike the deliveries through the tables, the callback's own result goes back to the sender.
    return action.fn(HandleOf(conn), code, flag, body ? body : "", action.user);
}

int CPTZObjectList::PostExtraMsg(int, int, int) {
    if (m_bHaveEnterRelease.load()) return ERR_DLL_NOINITORRELEASE_ERROR;
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Frame handler of the sound capture

int CPTZObjectList::OnAudioFrame(int audioType, const void* data, int len) {
    // A frame takes the first route that applies: the capture callback alone, else the multicast
    // talk alone, else the sessions in the talk list and then the invite encoders.
    if (m_bHaveEnterRelease.load()) return ERR_DLL_NOINITORRELEASE_ERROR;
    CaptureCallback cb;
    {
        std::lock_guard<std::mutex> g(m_captureCallbackLock);
        // Copied so that the callback runs without this lock; it may call StopAudioCapture, which
        // takes the same mutex.
        cb = m_pfnCaptureCallBack;
    }
    if (cb.fn) {
        cb.fn(data, len, cb.user);
        return 0;
    }
    if (std::shared_ptr<CAudioMulticastThread> m = Multicast()) {
        m->OnAudioFrame(audioType, data, len);
        return 0;
    }
    {
        plat::CriticalSectionGuard g(*m_pAudioListLock);
        // Holding the lock during the calls keeps the bare pointers valid, since a session must
        // leave this list before Logout or ReleaseAll disposes of it.
        for (const auto& kv : m_audioList) kv.second->OnAudioFrame(audioType, data, len);
    }
    std::vector<CAudioEncoder*> removed;
    {
        plat::CriticalSectionGuard g(*m_pInviteListLock);
        if (m_inviteAudioEncList.empty()) return 0;
        // An encoder's callback may remove streams (its own too): the walk goes over the streams
        // present when it began, skips those removed meanwhile, and the removed encoders are
        // deleted once it is over.
        std::vector<CAudioEncoder*> encoders;
        encoders.reserve(m_inviteAudioEncList.size());
        for (const auto& kv : m_inviteAudioEncList) encoders.push_back(kv.second);
        // A callback that feeds another frame starts a nested walk on this thread. Only the
        // outermost walk, which brings the count back to 0, collects the removed encoders; an
        // inner one would delete objects still in use further up the stack.
        ++m_nInviteWalks;
        for (CAudioEncoder* e : encoders)
            if (m_inviteAudioEncList.count(reinterpret_cast<uintptr_t>(e))) e->OnAudioFrame(audioType, data, len);
        if (--m_nInviteWalks == 0) removed.swap(m_removedInviteEncoders);
    }
    // Deleted after the list's lock is left, so an encoder's destructor does not hold up other
    // users of the list.
    for (CAudioEncoder* e : removed) delete e;
    return 0;
}

int CPTZObjectList::OnAudioReport(int, const char*) {
    if (m_bHaveEnterRelease.load()) return ERR_DLL_NOINITORRELEASE_ERROR;
    plat::CriticalSectionGuard g(*m_pAudioListLock);
    return 0;
}

int CPTZObjectList::OnAudioStop() {
    if (m_bHaveEnterRelease.load()) return ERR_DLL_NOINITORRELEASE_ERROR;
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Talk and audio capture

std::shared_ptr<CAudioMulticastThread> CPTZObjectList::Multicast() {
    // The caller gets its own reference, so the talk stays alive while a frame is handed to it,
    // even if StopTalk drops the list's reference meanwhile.
    std::lock_guard<std::mutex> g(m_multicastLock);
    return m_pAudioMulticast;
}

std::string CPTZObjectList::MulticastIp() {
    // StartTalk writes the address buffer under this lock. The buffer keeps its old text after a
    // talk ends, so the result depends on a talk existing, not on the buffer.
    std::lock_guard<std::recursive_mutex> t(m_talkStateLock);
    return Multicast() ? std::string(m_szMulticastIp) : std::string();
}

// The caller must hold m_talkStateLock. With requestOnly it asks the thread to stop and returns.
// Otherwise it waits and closes the device, but on the capture's own thread, which cannot wait for
// itself, the object is set aside and m_pAudioCapture becomes null; callers must expect that.
void CPTZObjectList::StopCaptureLocked(bool requestOnly) {
    if (!m_pAudioCapture) return;
    m_pAudioCapture->Kill(0);
    if (requestOnly) return;
    if (m_pAudioCapture->IsOwnThread()) {
        // A callback of the capture: its buffer is in use below this call.
        RetireCaptureLocked();
        return;
    }
    m_pAudioCapture->Kill(-1);
    m_pAudioCapture->Close();
}

bool CPTZObjectList::OnCaptureThread() {
    std::lock_guard<std::recursive_mutex> t(m_talkStateLock);
    if (m_pAudioCapture && m_pAudioCapture->IsOwnThread()) return true;
    // A retired capture may still be running the very callback that retired it, so those threads
    // count as well.
    std::lock_guard<std::mutex> g(m_retiredLock);
    for (CCaptureAudio* c : m_retiredCaptures)
        if (c->IsOwnThread()) return true;
    return false;
}

// Needs m_talkStateLock and a capture that is not null. The object stays in the retired list until
// DeleteRetired runs on a thread that is not a capture thread.
void CPTZObjectList::RetireCaptureLocked() {
    m_pAudioCapture->Kill(0);
    std::lock_guard<std::mutex> g(m_retiredLock);
    m_retiredCaptures.push_back(m_pAudioCapture);
    m_pAudioCapture = nullptr;
}

void CPTZObjectList::DeleteRetired() {
    // Deleting a capture waits for its thread, so on a capture thread this could wait for itself.
    // The list is kept for a later call from elsewhere.
    if (OnCaptureThread()) return;
    std::vector<CCaptureAudio*> captures;
    {
        std::lock_guard<std::mutex> g(m_retiredLock);
        captures.swap(m_retiredCaptures);
    }
    // Each capture's destructor waits for its thread, which holds no lock of ours once it ends.
    for (CCaptureAudio* c : captures) delete c;
}

void CPTZObjectList::ReleaseTalkObjects() {
    const bool onCaptureThread = OnCaptureThread();
    {
        std::lock_guard<std::recursive_mutex> t(m_talkStateLock);
        // Even when the caller runs on an already retired capture's thread, the current capture is
        // set aside instead of being waited for.
        if (m_pAudioCapture && onCaptureThread) {
            RetireCaptureLocked();
        } else if (m_pAudioCapture) {
            // The branch above has ruled out the capture's own thread, so this call waits for the
            // thread and leaves the pointer set for the delete.
            StopCaptureLocked(false);
            delete m_pAudioCapture;
            m_pAudioCapture = nullptr;
        }
        std::shared_ptr<CAudioMulticastThread> m;
        {
            std::lock_guard<std::mutex> g(m_multicastLock);
            m.swap(m_pAudioMulticast);
        }
        if (m) m->Kill(-1);
    }
    std::map<uintptr_t, CAudioEncoder*> encoders;
    {
        plat::CriticalSectionGuard g(*m_pInviteListLock);
        // Emptying the list under its lock also ends a walk in progress early: its lookups no
        // longer find the remaining encoders and skip them.
        encoders.swap(m_inviteAudioEncList);
        for (const auto& kv : encoders) kv.second->SetEncodeCallBack(nullptr);
        if (m_nInviteWalks > 0) {
            // From an encoder's callback: the walk deletes them when it is over.
            for (const auto& kv : encoders) m_removedInviteEncoders.push_back(kv.second);
            return;
        }
    }
    for (const auto& kv : encoders) delete kv.second;
    DeleteRetired();
}

// Asks the multicast and capture threads to stop before waiting for either, so they finish side by
// side. The sessions are stopped and the list cleared under one hold of its lock, so another
// thread feeding frames sees the full list or an empty one.
int CPTZObjectList::StopTalk() {
    if (m_bHaveEnterRelease.load()) return ERR_DLL_NOINITORRELEASE_ERROR;
    std::lock_guard<std::recursive_mutex> t(m_talkStateLock);
    std::shared_ptr<CAudioMulticastThread> multicast = Multicast();
    if (multicast) multicast->Kill(0);
    StopCaptureLocked(true);
    {
        plat::CriticalSectionGuard g(*m_pAudioListLock);
        QX_DEBUG("CPTZObjectList::StopTalk", this, "lock");
        for (const auto& kv : m_audioList) kv.second->OnAudioStop();
        m_audioList.clear();
        QX_DEBUG("CPTZObjectList::StopTalk", this, "unlock");
    }
    StopCaptureLocked(false);
    if (multicast) {
        multicast->Kill(-1);
        std::lock_guard<std::mutex> g(m_multicastLock);
        m_pAudioMulticast.reset();
    }
    // The last reference (this one, unless a feed is handing on a frame) deletes the talk.
    multicast.reset();
    return 0;
}

// Ends any earlier talk, then stores the sound format that AddTalk, StartVoiceCom and the capture
// read later. Modes other than 2 only store settings, and sessions join through AddTalk; mode 2
// also creates the multicast talk.
int CPTZObjectList::StartTalk(int talkMode, int audioType, int sampleRate, int bitsPerSample, int channels) {
    if (m_bHaveEnterRelease.load()) return ERR_DLL_NOINITORRELEASE_ERROR;
    std::lock_guard<std::recursive_mutex> t(m_talkStateLock);
    StopTalk();
    m_nAudioType = audioType;
    m_nSamplerrate = sampleRate;
    m_nBitspersample = bitsPerSample;
    m_nChannel = channels;
    if (talkMode != 2) {
        m_nTalkMode = talkMode;
        return 0;
    }
    // The transcoder divides by these (AAC bandwidth, block sizes): a multicast talk needs them.
    if (sampleRate <= 0 || bitsPerSample <= 0 || channels <= 0) {
        QX_DEBUG("CPTZObjectList::StartTalk", this, "m_nSamplerrate = %d,m_nBitspersample = %d, m_nChannel = %d!",
                 sampleRate, bitsPerSample, channels);
        if (m_nTalkMode.load() == 2) m_nTalkMode = 1;  // mode 2 only while a multicast talk exists
        return ERR_AUDIO_PARAM_ERROR;
    }
    std::shared_ptr<CAudioMulticastThread> multicast;
    for (;;) {
        CAudioMulticastThread* raw = new (std::nothrow) CAudioMulticastThread(this);
        if (raw) {
            multicast.reset(raw);
            break;
        }
        plat::SleepMs(10);
    }
    uint8_t random[2];
    plat::RandomBytes(random, sizeof random);
    // The two random bytes choose a group in the administratively scoped 239 range: bytes 7 and
    // 200 give 239.123.7.200. The longest result is 15 characters plus the terminator.
    snprintf(m_szMulticastIp, sizeof m_szMulticastIp, "239.123.%d.%d", random[0] % 256, random[1] % 256);
    QX_DEBUG("CPTZObjectList::StartTalk", this, "CPTZObjectList::StartTalk() MulticastIp = %s", m_szMulticastIp);
    multicast->StartTalk(m_szMulticastIp, audioType, sampleRate, bitsPerSample, channels);
    {
        std::lock_guard<std::mutex> g(m_multicastLock);
        // Published only after its own StartTalk call, so frames fed from other threads do not
        // reach a talk that has not been set up.
        m_pAudioMulticast = multicast;
    }
    m_nTalkMode = 2;
    return 0;
}

int CPTZObjectList::StopAudioCapture() {
    if (m_bHaveEnterRelease.load()) return ERR_DLL_NOINITORRELEASE_ERROR;
    DeleteRetired();
    std::lock_guard<std::recursive_mutex> t(m_talkStateLock);
    StopCaptureLocked(false);
    std::lock_guard<std::mutex> g(m_captureCallbackLock);
    // Without the callback, OnAudioFrame goes back to the multicast talk or the talk list. The
    // closed capture object is kept for the next start unless it was retired.
    m_pfnCaptureCallBack = CaptureCallback();
    return 0;
}

int CPTZObjectList::StartAudioCapture(int sampleRate, int bitsPerSample, int channels, CaptureAudioCallBack fn,
                                      void* user) {
    if (m_bHaveEnterRelease.load()) return ERR_DLL_NOINITORRELEASE_ERROR;
    const char kFn[] = "CPTZObjectList::StartAudioCapture";
    // Done before taking m_talkStateLock, because deleting waits for a retired thread whose
    // callback may itself be waiting for that lock.
    DeleteRetired();
    std::lock_guard<std::recursive_mutex> t(m_talkStateLock);
    StopAudioCapture();
    // One unusable value replaces all three: a call with 8000, 16 and 0 uses the stored rate, bits
    // and channels of the talk, not just the stored channel count.
    if (sampleRate <= 0 || bitsPerSample <= 0 || channels <= 0) {
        sampleRate = m_nSamplerrate.load();
        bitsPerSample = m_nBitspersample.load();
        channels = m_nChannel.load();
        if (sampleRate <= 0 || bitsPerSample <= 0 || channels <= 0) return ERR_AUDIO_PARAM_ERROR;
    }
    // The pointer is null on first use, and also when this runs in a callback of the capture,
    // since the stop above then retired the old object.
    while (!m_pAudioCapture) {
        m_pAudioCapture = new (std::nothrow) CCaptureAudio(this);
        if (!m_pAudioCapture) plat::SleepMs(10);
    }
    if (m_pAudioCapture->IsRunning()) StopCaptureLocked(false);
    if (!m_pAudioCapture->Open(m_nAudioType.load(), sampleRate, bitsPerSample, channels)) {
        QX_DEBUG(kFn, this, "CPTZObjectList::StartAudioCapture m_pAudioCapture->Open failed");
        StopAudioCapture();
        return ERR_AUDIO_CAPTURE_OPEN_ERROR;
    }
    const int result = m_pAudioCapture->GrabAudioFrames(1, this);
    if (result != 0) {
        QX_DEBUG(kFn, this, "CPTZObjectList::StartAudioCapture m_pAudioCapture->GrabAudioFrames failed lRet = %d",
                 result);
        StopAudioCapture();
        return result;
    }
    std::lock_guard<std::mutex> g(m_captureCallbackLock);
    // Set last, so a failed start leaves no callback behind. Frames captured before this point, or
    // with a null function, take the talk routes in OnAudioFrame.
    m_pfnCaptureCallBack.fn = fn;
    m_pfnCaptureCallBack.user = user;
    return 0;
}

int CPTZObjectList::AddTalk(int32_t lUserID) {
    if (m_bHaveEnterRelease.load()) return ERR_DLL_NOINITORRELEASE_ERROR;
    // In multicast mode frames go to the group and bypass the talk list, so there is nothing to
    // add.
    if (m_nTalkMode.load() == 2) return 0;
    return CallSession(lUserID, [&](CPTZControlClass& conn) {
        const int rate = m_nSamplerrate.load(), bits = m_nBitspersample.load(), channels = m_nChannel.load();
        if (rate <= 0 || bits <= 0 || channels <= 0) {
            QX_DEBUG("CPTZObjectList::AddTalk", this, "m_nSamplerrate = %d,m_nBitspersample = %d, m_nChannel = %d!",
                     rate, bits, channels);
            return ERR_AUDIO_PARAM_ERROR;
        }
        plat::CriticalSectionGuard g(*m_pAudioListLock);
        // Keyed by handle, so adding a session twice still sends it each frame once. The list does
        // not own the connection.
        m_audioList[lUserID] = &conn;
        return 0;
    });
}

int CPTZObjectList::RemoveTalk(int32_t lUserID) {
    if (m_bHaveEnterRelease.load()) return ERR_DLL_NOINITORRELEASE_ERROR;
    return RemoveTalk(lUserID, true);
}

int CPTZObjectList::StartVoiceCom(int32_t lUserID) {
    if (m_bHaveEnterRelease.load()) return ERR_DLL_NOINITORRELEASE_ERROR;
    int connectType;
    std::string group;
    {
        // Group and mode are read together, so a StartTalk on another thread cannot pair one
        // talk's mode with another's address. The address is copied because the buffer may be
        // rewritten once the lock is left.
        std::lock_guard<std::recursive_mutex> t(m_talkStateLock);
        const bool multicast = Multicast() != nullptr;
        connectType = multicast ? 2 : m_nTalkMode.load();
        if (multicast) group = m_szMulticastIp;
    }
    const int audioType = m_nAudioType.load(), rate = m_nSamplerrate.load(), channels = m_nChannel.load();
    return CallSession(lUserID, [&](CPTZControlClass& conn) {
        QX_DEBUG("CPTZObjectList::StartAudio", this, "CPTZObjectList::StartAudio():m_nAudioType = %d!", audioType);
        return conn.StartAudio(connectType, group.c_str(), 0, audioType, rate, channels, 0, nullptr, nullptr);
    });
}

int CPTZObjectList::StopVoiceCom(int32_t lUserID) {
    return CallSession(lUserID, [](CPTZControlClass& conn) { return conn.StopAudio(); });
}

// Feeds the application's own frames to the multicast talk or else to the talk list. Unlike
// OnAudioFrame, it reaches neither the capture callback nor the invite encoders.
int CPTZObjectList::InputAudioData(int audioType, const void* data, int length) {
    if (m_bHaveEnterRelease.load()) return ERR_DLL_NOINITORRELEASE_ERROR;
    if (!data || length <= 0) return ERR_INPUT_PARAM_ERROR;
    if (std::shared_ptr<CAudioMulticastThread> m = Multicast()) {
        m->OnAudioFrame(audioType, data, length);
        return 0;
    }
    plat::CriticalSectionGuard g(*m_pAudioListLock);
    for (const auto& kv : m_audioList) kv.second->OnAudioFrame(audioType, data, length);
    return 0;
}

// The handle is the encoder's address and is valid until RemoveInviteAudioStream or the release of
// the talk objects. A missing capture or unusable sound format leaves the caller's variable
// untouched, while the release flag and a failed allocation set it to null.
int CPTZObjectList::AddInviteAudioStream(void** handle) {
    if (m_bHaveEnterRelease.load()) {
        if (handle) *handle = nullptr;
        return ERR_DLL_NOINITORRELEASE_ERROR;
    }
    if (!handle) return ERR_INPUT_PARAM_ERROR;
    AudioStreamParam param;
    memset(&param, 0, sizeof param);
    {
        std::lock_guard<std::recursive_mutex> t(m_talkStateLock);
        if (!m_pAudioCapture) return ERR_NO_AUDIO_CAPTURE_ERROR;
        param.sampleRate = m_nSamplerrate.load();
        param.bitsPerSample = m_nBitspersample.load();
        param.channels = m_nChannel.load();
        // The AAC encoder divides by the rate and channel count.
        if (param.sampleRate <= 0 || param.bitsPerSample <= 0 || param.channels <= 0) return ERR_AUDIO_PARAM_ERROR;
        // A capture that exists but was stopped is started again, since the new encoder would
        // otherwise get no frames.
        if (!m_pAudioCapture->IsRunning()) m_pAudioCapture->Start(0);
    }
    // One byte less than the field is copied; the zeroed structure supplies the terminator.
    strncpy(param.codec, m_nAudioType.load() == AUDIO_AAC ? "AAC" : "G711", sizeof param.codec - 1);
    CAudioEncoder* encoder = new (std::nothrow) CAudioEncoder;
    if (!encoder) {
        *handle = nullptr;
        return ERR_ALLOC_MEMORY_ERROR;
    }
    encoder->Open(param);
    {
        plat::CriticalSectionGuard g(*m_pInviteListLock);
        // Added only once opened, because a capture thread may pass it a frame as soon as the lock
        // is left.
        m_inviteAudioEncList[reinterpret_cast<uintptr_t>(encoder)] = encoder;
    }
    *handle = encoder;
    return 0;
}

int CPTZObjectList::RemoveInviteAudioStream(void* handle) {
    if (m_bHaveEnterRelease.load()) return ERR_DLL_NOINITORRELEASE_ERROR;
    CAudioEncoder* encoder = nullptr;
    {
        plat::CriticalSectionGuard g(*m_pInviteListLock);
        // The handle is used only as a key, so an unknown one yields an error without being
        // dereferenced.
        auto it = m_inviteAudioEncList.find(reinterpret_cast<uintptr_t>(handle));
        if (it == m_inviteAudioEncList.end()) return ERR_INVALID_USERID_ERROR;
        encoder = it->second;
        encoder->SetEncodeCallBack(nullptr);
        m_inviteAudioEncList.erase(it);
        // A walk holds this lock from start to end, so a count above 0 seen here means that this
        // same thread is inside it; a walk on another thread would have kept us waiting above.
        if (m_nInviteWalks > 0) {
            // Called from an encoder's callback: the walk (on this thread) may still be inside
            // this encoder; it is deleted when the walk is over.
            m_removedInviteEncoders.push_back(encoder);
            return 0;
        }
    }
    delete encoder;
    DeleteRetired();
    return 0;
}

int CPTZObjectList::SetEncodeAudioCallBack(void* handle, EncodeAudioCallBack fn) {
    if (m_bHaveEnterRelease.load()) return ERR_DLL_NOINITORRELEASE_ERROR;
    plat::CriticalSectionGuard g(*m_pInviteListLock);
    auto it = m_inviteAudioEncList.find(reinterpret_cast<uintptr_t>(handle));
    if (it == m_inviteAudioEncList.end()) return ERR_INVALID_USERID_ERROR;
    it->second->SetEncodeCallBack(fn);
    return 0;
}

size_t CPTZObjectList::TalkCount() {
    plat::CriticalSectionGuard g(*m_pAudioListLock);
    return m_audioList.size();
}

size_t CPTZObjectList::InviteStreamCount() {
    plat::CriticalSectionGuard g(*m_pInviteListLock);
    return m_inviteAudioEncList.size();
}

// ---------------------------------------------------------------------------------------------
// Sizes

size_t CPTZObjectList::SessionCount() {
    plat::CriticalSectionGuard g(*m_pObjListLock);
    return m_ptzObjList.size();
}

// Can be higher than SessionCount: it also includes handles reserved in Add and sessions taken out
// of the table but not yet deleted.
size_t CPTZObjectList::LiveHandleCount() {
    plat::CriticalSectionGuard g(*m_pObjListLock);
    return m_liveHandles.size();
}

// Starts at 3 for the locks the constructor creates, and grows with new names passed to Lock.
size_t CPTZObjectList::NamedLockCount() {
    plat::CriticalSectionGuard g(m_mapObjectLockGuard);
    return m_mapObjectLock.size();
}

// The tables are read one after another, so the sum is not a snapshot of one moment. The play
// action and capture callbacks are not counted.
size_t CPTZObjectList::CallbackCount() {
    return m_mapStatusEventCallBack.Size() + m_mapAUXResponseCallBack.Size() + m_mapSerialCallBack.Size() +
           m_mapReplayDataCallBack.Size();
}

// Lets a test reach the wrap quickly: with INT32_MAX set and nothing live, the next two handles
// are INT32_MAX and 1.
void CPTZObjectList::SetNextHandleForTesting(int32_t next) {
    plat::CriticalSectionGuard g(*m_pObjListLock);
    m_nNextHandle = next;
}
