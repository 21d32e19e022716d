// The file-transfer and playback exports through the public header and the shared library only,
// against the fake device on loopback.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "FakeDevice.h"
#include "FakeTransfer.h"
#include "StatusEventAction.h"
#include "qxnetsdk.h"
#include "test_util.h"

namespace qxtest {
namespace {

// What the host's callbacks saw.
struct Seen {
    int kind;  // 0 status event, 1 auxiliary reply, 2 playback data, 3 play action
    QX_LONG id;
    // The play action or event code as delivered. For an auxiliary reply it is the low 24 bits of
    // the combined value, and for playback data it is the callback's kind argument.
    int code;
    // The top byte of an auxiliary reply's combined value, the key-frame mark of playback data, or
    // the flag of a play action. Status events have none and store 0.
    int flag;
    std::string text;
    // The user pointer kept as an integer, so a test can register a small number such as 7 and
    // compare it without ever dereferencing it.
    uintptr_t user;
};

// Hands records from the callbacks to the waiting test. Records are not consumed by a wait, so one
// record can satisfy several waits until Clear is called.
class Record {
public:
    void Add(Seen s) {
        std::lock_guard<std::mutex> g(m_mu);
        m_seen.push_back(std::move(s));
        m_cv.notify_all();
    }
    // Called between phases that expect the same event twice. Without it the second wait would be
    // met at once by the first phase's record.
    void Clear() {
        std::lock_guard<std::mutex> g(m_mu);
        m_seen.clear();
    }
    // The first record that matches, waiting for it.
    bool WaitFor(const std::function<bool(const Seen&)>& pred, Seen* out = nullptr) {
        std::unique_lock<std::mutex> g(m_mu);
        // The predicate is tested before sleeping, so a record that arrived before the call counts
        // too. After 15 seconds without a match the result is false and out is left unchanged.
        return m_cv.wait_for(g, std::chrono::seconds(15), [&] {
            for (const Seen& s : m_seen)
                if (pred(s)) {
                    // Copied while the lock is held, because a later Add may reallocate the vector
                    // and leave a pointer into it dangling.
                    if (out) *out = s;
                    return true;
                }
            return false;
        });
    }

private:
    std::mutex m_mu;
    std::condition_variable m_cv;
    std::vector<Seen> m_seen;
};

// Global because the callbacks are plain functions and cannot capture a fixture. SetUp empties it
// so that no test sees another one's records.
Record g_seen;

void QX_CALLBACK OnStatus(QX_LONG id, int code, void* data, void* user) {
    // Alarm data is not read as text, so its record has an empty text. A null pointer is replaced
    // too, since a std::string must not be built from null.
    g_seen.Add({0, id, code, 0, code != LINK_EVENT_ALARM && data ? static_cast<const char*>(data) : "",
                reinterpret_cast<uintptr_t>(user)});
}
void QX_CALLBACK OnAux(QX_LONG id, int codeAndFlag, const char* body, void* user) {
    // Splits the combined value: 0x010003FC, for example, gives code 1020 and flag 1.
    g_seen.Add({1, id, codeAndFlag & 0xFFFFFF, codeAndFlag >> 24, body ? body : "", reinterpret_cast<uintptr_t>(user)});
}
void QX_CALLBACK OnReplayData(QX_LONG id, int kind, void* data, int length, ReplayDataInfo* info) {
    // The data is binary and may hold zero bytes, so the string is built from the given length and
    // not up to a terminator. The user value comes from the info structure, as this callback has
    // no user parameter.
    g_seen.Add({2, id, kind, info->KeyFrame, std::string(static_cast<const char*>(data), static_cast<size_t>(length)),
                reinterpret_cast<uintptr_t>(info->User)});
}
int QX_CALLBACK OnPlayAction(QX_LONG id, int code, int flag, const char* body, void* user) {
    g_seen.Add({3, id, code, flag, body ? body : "", reinterpret_cast<uintptr_t>(user)});
    return 0;
}

// Gives each test a running fake device, an initialised library and registered callbacks. Tests
// log in themselves, so they can still change the device's answers first.
class TransferApi : public ::testing::Test {
protected:
    void SetUp() override {
        g_seen.Clear();
        ASSERT_TRUE(device.Start());
        FakeMessage capability;
        capability.type = "SYSTEM_CONTROL_MESSAGE";
        capability.code = "1020";
        // The front_replay entry is what lets the playback tests start a replay. The last test
        // answers without it and gets an error instead.
        capability.body = "ptz+front_replay";
        device.OnRequest("SYSTEM_CONTROL_MESSAGE", "1020", capability);
        ASSERT_EQ(0, QX_NETSDK_IPC_Init());
        // Both callbacks are registered before any login, because LoggedIn waits for the auxiliary
        // reply that follows it and would time out if that reply were missed.
        ASSERT_EQ(0, QX_NETSDK_IPC_SetStatusEventCallBack(OnStatus, nullptr));
        ASSERT_EQ(0, QX_NETSDK_IPC_SetAUXResponseCallBack(OnAux, nullptr));
    }
    void TearDown() override {
        // Sessions are closed first, then the library is released, and only then does the device
        // stop, so the logout still has a peer to talk to.
        QX_NETSDK_IPC_LogoutAll();
        QX_NETSDK_IPC_Cleanup();
        device.Stop();
    }
    // A session whose capability answer has come.
    QX_LONG LoggedIn() {
        const QX_LONG h = QX_NETSDK_IPC_Login("127.0.0.1", device.Port(), "admin", "admin");
        // EXPECT is used and not ASSERT because the fatal form can only return from a void
        // function.
        EXPECT_NE(0, h);
        // Matching on the handle as well as on 1020 keeps another session's reply from ending the
        // wait. Returning earlier would let a playback call run before the capability is known.
        EXPECT_TRUE(g_seen.WaitFor([h](const Seen& s) { return s.kind == 1 && s.id == h && s.code == 1020; }));
        return h;
    }
    // Waits for a request at or after frame index from. Callers take FrameCount before the call
    // that triggers the request, so an older frame of the same type and code cannot match.
    FakeFrame Next(const std::string& type, const std::string& code, size_t from) {
        auto f = device.WaitForFrame(FakeDevice::Match(type, code), FakeDevice::kDefaultWaitMs, from);
        EXPECT_TRUE(f) << type << " " << code;
        return f ? *f : FakeFrame{};
    }
    // Refuses the next download request and returns the failure event's text.
    std::string RefusedDownload(QX_LONG h, size_t from) {
        FakeFrame request = Next("SYSTEM_CONTROL_MESSAGE", "1023", from);
        // Kept for the caller to compare, since the function's result is already used for the
        // event text.
        lastRemote = request.BodyAttr("FileName").value_or("");
        FakeMessage refusal;
        refusal.type = "SYSTEM_CONTROL_MESSAGE";
        refusal.code = "1023";
        refusal.flag = "-1";
        EXPECT_TRUE(device.Send(device.LastLoggedIn(), refusal));
        Seen s;
        EXPECT_TRUE(g_seen.WaitFor(
            [&](const Seen& x) {
                return x.kind == 0 && x.id == h && x.code == LINK_EVENT_DOWNLOAD_FAILED;
            },
            &s));
        // The same handle is refused several times in one test. Dropping the records makes the
        // next call wait for its own failure event and not find this one again.
        g_seen.Clear();
        return s.text;
    }

    FakeDevice device;
    TempDir dir;
    std::string lastRemote;
};

TEST_F(TransferApi, ArgumentErrorsComeBeforeTheSessionIsLookedUp) {
    // No login has taken place, so this handle belongs to no session. Getting a file or parameter
    // error for it proves that the arguments are checked first.
    const QX_LONG unknown = 4711;
    const std::string d = dir.path();
    EXPECT_EQ(ERR_FILE_NOT_FOUND_ERROR, QX_NETSDK_IPC_Upgrade(unknown, dir.File("missing.bin").c_str()));
    EXPECT_EQ(ERR_FILE_NOT_FOUND_ERROR, QX_NETSDK_IPC_Upgrade(unknown, nullptr));
    EXPECT_EQ(ERR_INPUT_PARAM_ERROR, QX_NETSDK_IPC_GetFileByName(unknown, 1, nullptr, d.c_str()));
    EXPECT_EQ(ERR_INPUT_PARAM_ERROR, QX_NETSDK_IPC_GetFileByName(unknown, 1, "a.jpg", nullptr));
    EXPECT_EQ(ERR_INPUT_PARAM_ERROR, QX_NETSDK_IPC_GetConfigFile(unknown, nullptr));
    EXPECT_EQ(ERR_INPUT_PARAM_ERROR, QX_NETSDK_IPC_PlayDeviceByFile(unknown, nullptr));
    // Base names that name no file in the directory.
    for (const char* remote : {"", "/mnt/", "a\\", ".", "..", "/mnt/..", "x\\..", "a/b\x01.jpg", "tab\t.jpg", "d\x7f"}) {
        SCOPED_TRACE(remote);
        // Both slash and backslash separate directories. "/mnt/" and "a\" leave an empty base
        // name, "." and ".." name directories, and the remaining names contain a control
        // character: 0x01, tab or 0x7F.
        EXPECT_EQ(ERR_INPUT_PARAM_ERROR, QX_NETSDK_IPC_GetFileByName(unknown, 1, remote, d.c_str()));
    }
    const std::string longPath = dir.File(std::string(520, 'p'));
    // Length is checked on either side: here the local path is too long with a short remote name,
    // and below a 510-character remote name is refused with a short directory.
    EXPECT_EQ(ERR_INPUT_PARAM_ERROR, QX_NETSDK_IPC_GetFileByName(unknown, 1, "a.jpg", longPath.c_str()));
    EXPECT_EQ(ERR_INPUT_PARAM_ERROR,
              QX_NETSDK_IPC_GetFileByName(unknown, 1, std::string(510, 'r').c_str(), d.c_str()));

    const std::string file = dir.File("fw.bin");
    WriteFile(file, "firmware");
    const char* f = file.c_str();
    // Every call here has arguments that pass the checks above, so the answer depends only on the
    // session and the library state. The same table is run in both states.
    const std::function<QX_LONG(QX_LONG)> calls[] = {
        [f](QX_LONG h) { return QX_NETSDK_IPC_Upgrade(h, f); },
        [f](QX_LONG h) { return QX_NETSDK_IPC_SetConfigFile(h, f); },
        [f](QX_LONG h) { return QX_NETSDK_IPC_UploadOEMAppFile(h, f); },
        [f](QX_LONG h) { return QX_NETSDK_IPC_UploadOEMCfgFile(h, f); },
        [f](QX_LONG h) { return QX_NETSDK_IPC_UploadOEMMp3File(h, f); },
        [](QX_LONG h) { return QX_NETSDK_IPC_GetUpgradeProgress(h); },
        [](QX_LONG h) { return QX_NETSDK_IPC_GetUpgradeState(h); },
        [](QX_LONG h) { return QX_NETSDK_IPC_CloseUpgradeHandle(h); },
        [f](QX_LONG h) { return QX_NETSDK_IPC_GetFileByName(h, 1, "a.jpg", f); },
        [f](QX_LONG h) { return QX_NETSDK_IPC_GetConfigFile(h, f); },
        [](QX_LONG h) { return QX_NETSDK_IPC_StopGetFile(h); },
        [](QX_LONG h) { return QX_NETSDK_IPC_GetDownloadState(h); },
        [](QX_LONG h) { return QX_NETSDK_IPC_GetDownloadPos(h); },
        [](QX_LONG h) { return QX_NETSDK_IPC_PlayDeviceByFile(h, "r.mp4"); },
        [](QX_LONG h) { return QX_NETSDK_IPC_PlayDeviceByTime(h, 100); },
        [](QX_LONG h) { return QX_NETSDK_IPC_ControlPlay(h, 0, 1, nullptr); },
    };
    for (size_t i = 0; i < sizeof calls / sizeof calls[0]; ++i) EXPECT_EQ(ERR_INVALID_USERID_ERROR, calls[i](unknown)) << i;
    // This takes the only set-up back, so the library is released and the same calls now report
    // that instead of the unknown handle.
    ASSERT_EQ(0, QX_NETSDK_IPC_Cleanup());
    for (size_t i = 0; i < sizeof calls / sizeof calls[0]; ++i)
        EXPECT_EQ(ERR_DLL_NOINITORRELEASE_ERROR, calls[i](unknown)) << i;
    // Restores the set-up that TearDown's Cleanup is meant to match.
    ASSERT_EQ(0, QX_NETSDK_IPC_Init());
}

TEST_F(TransferApi, UploadExportsSendTheirFileTypes) {
    const QX_LONG h = LoggedIn();
    const std::string file = dir.File("up.bin");
    WriteFile(file, std::string(100, 'u'));
    struct Case {
        QX_LONG (*fn)(QX_LONG, const char*);
        const char* type;
    } cases[] = {{QX_NETSDK_IPC_Upgrade, "1"},          {QX_NETSDK_IPC_SetConfigFile, "0"},
                 {QX_NETSDK_IPC_UploadOEMAppFile, "97"}, {QX_NETSDK_IPC_UploadOEMCfgFile, "98"},
                 {QX_NETSDK_IPC_UploadOEMMp3File, "99"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const size_t from = device.FrameCount();
        // The device has no scripted answer to this request, so the upload stays pending and the
        // checks below see a transfer that is started but has made no progress.
        ASSERT_EQ(0, c.fn(h, file.c_str()));
        EXPECT_EQ(c.type, Next("SYSTEM_CONTROL_MESSAGE", "1022", from).BodyAttr("FileType").value_or(""));
        EXPECT_EQ(ERR_UPLOAD_BUSY_ERROR, c.fn(h, file.c_str()));
        EXPECT_EQ(0, QX_NETSDK_IPC_GetUpgradeState(h));
        EXPECT_EQ(0, QX_NETSDK_IPC_GetUpgradeProgress(h));
        // The running transfer is an upload, so the download getters report a type error and not a
        // state.
        EXPECT_EQ(ERR_TRANSFER_TYPE_ERROR, QX_NETSDK_IPC_GetDownloadState(h));
        EXPECT_EQ(ERR_TRANSFER_TYPE_ERROR, QX_NETSDK_IPC_GetDownloadPos(h));
        // A session holds one transfer at a time in either direction, so a download is also
        // refused as busy while the upload is pending.
        EXPECT_EQ(ERR_UPLOAD_BUSY_ERROR, QX_NETSDK_IPC_GetConfigFile(h, dir.path().c_str()));
        EXPECT_EQ(0, QX_NETSDK_IPC_CloseUpgradeHandle(h));
        // Closing ends the transfer at once: both getters now answer 101, and a second close finds
        // nothing to end.
        EXPECT_EQ(101, QX_NETSDK_IPC_GetUpgradeState(h));
        EXPECT_EQ(101, QX_NETSDK_IPC_GetUpgradeProgress(h));
        EXPECT_EQ(ERR_TRANSFER_IDLE_ERROR, QX_NETSDK_IPC_CloseUpgradeHandle(h));
    }
}

TEST_F(TransferApi, DownloadExportsNameTheLocalFile) {
    const QX_LONG h = LoggedIn();
    const std::string d = dir.path();
    size_t from = device.FrameCount();
    // The remote name mixes both separators. It goes to the device unchanged, while the part after
    // the last one, d.jpg, is appended to the directory to form the local file.
    ASSERT_EQ(0, QX_NETSDK_IPC_GetFileByName(h, 5, "a/b\\c/d.jpg", d.c_str()));
    EXPECT_EQ(0, QX_NETSDK_IPC_GetDownloadState(h));
    EXPECT_EQ(0, QX_NETSDK_IPC_GetDownloadPos(h));
    EXPECT_EQ(ERR_TRANSFER_TYPE_ERROR, QX_NETSDK_IPC_GetUpgradeState(h));
    EXPECT_EQ("<RESPONSE_PARAM\nRemoteFileName=\"a/b\\c/d.jpg\"\nLocalFileName=\"" + d + "/d.jpg\"\n/>",
              RefusedDownload(h, from));
    EXPECT_EQ("a/b\\c/d.jpg", lastRemote);
    EXPECT_EQ(101, QX_NETSDK_IPC_GetDownloadState(h));

    from = device.FrameCount();
    ASSERT_EQ(0, QX_NETSDK_IPC_GetConfigFile(h, d.c_str()));
    // The host gives no remote name here: the export supplies the path itself, and its base name
    // config.xml becomes the local name in the directory.
    EXPECT_EQ("<RESPONSE_PARAM\nRemoteFileName=\"/mnt/nand/config.xml\"\nLocalFileName=\"" + d + "/config.xml\"\n/>",
              RefusedDownload(h, from));

    // A path that is no directory is the local name itself.
    from = device.FrameCount();
    ASSERT_EQ(0, QX_NETSDK_IPC_GetConfigFile(h, (d + "/saved.xml").c_str()));
    EXPECT_NE(std::string::npos, RefusedDownload(h, from).find("LocalFileName=\"" + d + "/saved.xml\""));

    // The host's stop is never refused and always tells the device.
    from = device.FrameCount();
    // No download is running any more, yet the stop returns 0, unlike CloseUpgradeHandle, which
    // reports an idle session.
    EXPECT_EQ(0, QX_NETSDK_IPC_StopGetFile(h));
    FakeFrame notice = Next("MEDIA_DATA_MESSAGE", "2", from);
    EXPECT_EQ("-1", notice.BodyAttr("DataLen").value_or(""));
}

// A stop inside a status-event callback while the data moves over the transfer connection: made
// on the session's link thread (the transfer thread's next report waits for that callback) or in
// the transfer's own progress event. The stop returns, the transfer ends with its failure event
// and leaves no partial file, the device hears of a cancelled download, and a transfer the
// callback starts right after the stop runs to its end.
TEST_F(TransferApi, AStopInsideAStatusEventCallback) {
    struct Case {
        const char* name;
        bool upload;
        bool onLinkThread;  // else in the transfer's progress event
    } cases[] = {
        {"download, stopped on the link thread", false, true},
        {"download, stopped in its progress event", false, false},
        {"upload, stopped on the link thread", true, true},
        {"upload, stopped in its progress event", true, false},
    };
    StatusEventAction action;
    const QX_LONG h = LoggedIn();
    const std::string local = dir.File("down.bin"), upFile = dir.File("up.bin"), upFile2 = dir.File("up2.bin");
    WriteFile(upFile, std::string(1024 * 1024, 'u'));
    WriteFile(upFile2, "the second upload");
    const std::string data2 = "the second download";
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        g_seen.Clear();
        // Written anew for each case, because the previous download case replaced it. The old
        // content later shows that a stopped download leaves the existing file alone.
        WriteFile(local, "old");
        const int code = k.upload ? 1022 : 1023;
        const int progress = k.upload ? LINK_EVENT_UPLOAD_PROGRESS : LINK_EVENT_DOWNLOAD_PROGRESS;
        const int failed = k.upload ? LINK_EVENT_UPLOAD_FAILED : LINK_EVENT_DOWNLOAD_FAILED;
        const int ok = k.upload ? LINK_EVENT_UPLOAD_OK : LINK_EVENT_DOWNLOAD_OK;
        // The first transfer stalls: the device reads nothing, or sends part of the file only.
        FakeTransfer first, second;
        FakeTransfer::Script stalled, whole;
        if (k.upload) {
            stalled.mode = FakeTransfer::Mode::Silent;
        } else {
            stalled.mode = whole.mode = FakeTransfer::Mode::Send;
            stalled.data = std::string(1024 * 1024, 'd');
            // Only 300000 of the 1048576 bytes are sent, enough for a progress event but never for
            // a complete file, so the transfer is still running when it is stopped.
            stalled.sendLimit = 300000;
            whole.data = data2;
        }
        ASSERT_TRUE(first.Start(stalled));
        ASSERT_TRUE(second.Start(whole));

        // Neither call returns -1 on success, so the checks for 0 fail if the action never ran.
        QX_LONG stopRc = -1, startRc = -1;
        auto stopAndStartAgain = [&] {
            // The new transfer starts directly after the stop, in the same callback. The busy
            // error would come back here if the stop left the session occupied. It uses another
            // file type or remote name, so the events of the two transfers can be told apart.
            stopRc = k.upload ? QX_NETSDK_IPC_CloseUpgradeHandle(h) : QX_NETSDK_IPC_StopGetFile(h);
            startRc = k.upload ? QX_NETSDK_IPC_UploadOEMMp3File(h, upFile2.c_str())
                               : QX_NETSDK_IPC_GetFileByName(h, 3, "b.bin", local.c_str());
        };
        // Armed before the transfer starts, since the first progress event may come as soon as
        // data moves. The link-thread case is armed later, once progress has been seen.
        if (!k.onLinkThread)
            action.Arm([&](QX_LONG id, int c) { return id == h && c == progress; }, stopAndStartAgain);
        size_t from = device.FrameCount();
        ASSERT_EQ(0, k.upload ? QX_NETSDK_IPC_SetConfigFile(h, upFile.c_str())
                              : QX_NETSDK_IPC_GetFileByName(h, 3, "a.bin", local.c_str()));
        Next("SYSTEM_CONTROL_MESSAGE", std::to_string(code), from);
        // Counted again after the first request has been seen. The later search for the same code
        // then finds only the request made inside the callback, and the cancel notice is also
        // looked for from here.
        from = device.FrameCount();
        ASSERT_TRUE(device.Send(device.LastLoggedIn(), TransferReply(code, 0, first.Port(), 0, 1024 * 1024)));
        ASSERT_TRUE(g_seen.WaitFor([&](const Seen& e) { return e.kind == 0 && e.id == h && e.code == progress; }));
        if (k.onLinkThread) {
            // An alarm from the device is used because it arrives over the session's link, so its
            // callback runs on the link thread while the transfer connection is still busy.
            action.Arm([&](QX_LONG id, int c) { return id == h && c == LINK_EVENT_ALARM; }, stopAndStartAgain);
            FakeAlarm alarm;
            alarm.code = 1;
            ASSERT_TRUE(device.Send(device.LastLoggedIn(), AlarmReport({alarm})));
        }
        action.WaitDoneOrExit(k.name);
        EXPECT_EQ(0, stopRc);
        EXPECT_EQ(0, startRc) << "the stopped transfer leaves the session free";

        Seen end;
        ASSERT_TRUE(g_seen.WaitFor([&](const Seen& e) { return e.kind == 0 && e.id == h && e.code == failed; }, &end));
        if (k.upload) {
            // File type 0 and the first file's name prove that the event belongs to the stopped
            // upload and not to the type 99 upload started after it.
            EXPECT_EQ("<RESPONSE_PARAM\nFileType=\"0\"\nFileName=\"" + upFile + "\"\n/>", end.text);
        } else {
            EXPECT_NE(std::string::npos, end.text.find("RemoteFileName=\"a.bin\"")) << end.text;
            EXPECT_EQ("-1", Next("MEDIA_DATA_MESSAGE", "2", from).BodyAttr("DataLen").value_or(""));
        }
        // Checked before the device answers the second request, so the second download cannot yet
        // have replaced the local file.
        EXPECT_NE(0, access((local + ".tmp").c_str(), F_OK));
        EXPECT_EQ("old", ReadFile(local));

        // The transfer started in the callback.
        Next("SYSTEM_CONTROL_MESSAGE", std::to_string(code), from);
        ASSERT_TRUE(device.Send(device.LastLoggedIn(),
                                TransferReply(code, 0, second.Port(), 0, static_cast<long long>(data2.size()))));
        EXPECT_TRUE(g_seen.WaitFor([&](const Seen& e) { return e.kind == 0 && e.id == h && e.code == ok; }));
        if (k.upload) {
            ASSERT_TRUE(second.WaitDone());
            EXPECT_EQ("the second upload", second.Received());
        } else {
            EXPECT_EQ(data2, ReadFile(local));
        }
        // The next case starts on the same session and would be refused as busy until this
        // transfer has ended, so the state is polled until it reads 101.
        EXPECT_TRUE(WaitFor([&] { return QX_NETSDK_IPC_GetUpgradeState(h) == 101; }));
    }
}

TEST_F(TransferApi, PlaybackStartControlAndFrames) {
    // Different user values, 7 here and 8 below, show that each callback gets its own pointer
    // back.
    ASSERT_EQ(0, QX_NETSDK_IPC_SetReplayDataCallBack(OnReplayData, reinterpret_cast<void*>(7)));
    ASSERT_EQ(0, QX_NETSDK_IPC_SetPlayActionEventCallBack(OnPlayAction, reinterpret_cast<void*>(8)));
    const QX_LONG h = LoggedIn();
    // A session without a started replay refuses control commands. The same call with a valid
    // command succeeds once a file is playing.
    EXPECT_EQ(ERR_NO_REPLAY_ERROR, QX_NETSDK_IPC_ControlPlay(h, 0, 1, nullptr));
    size_t from = device.FrameCount();
    ASSERT_EQ(0, QX_NETSDK_IPC_PlayDeviceByFile(h, "/rec/r.mp4"));
    EXPECT_EQ("/rec/r.mp4", Next("REPLAY_CONTROL_MESSAGE", "0", from).BodyAttr("FileName").value_or(""));

    from = device.FrameCount();
    // The pointer parameter carries a plain number, not an address. For command 5 it is sent as
    // StartPos, while PlayParam stays 0.
    ASSERT_EQ(0, QX_NETSDK_IPC_ControlPlay(h, 0, 5, reinterpret_cast<void*>(120)));
    FakeFrame control = Next("REPLAY_CONTROL_MESSAGE", "5", from);
    EXPECT_EQ("120", control.BodyAttr("StartPos").value_or(""));
    EXPECT_EQ("0", control.BodyAttr("PlayParam").value_or(""));
    // Command 8 is refused with an error, whereas 7 is accepted further down.
    EXPECT_EQ(ERR_PLAY_CMD_ERROR, QX_NETSDK_IPC_ControlPlay(h, 0, 8, nullptr));

    FakeMediaPacket packet;
    packet.keyFrame = 1;
    packet.frameIndex = 11;
    packet.data = "frame-data";
    ASSERT_TRUE(device.Send(device.LastLoggedIn(), ReplayMedia(MediaPacketBytes(packet))));
    Seen frame;
    ASSERT_TRUE(g_seen.WaitFor([h](const Seen& s) { return s.kind == 2 && s.id == h; }, &frame));
    EXPECT_EQ(0, frame.code);
    EXPECT_EQ(1, frame.flag);
    EXPECT_EQ(7u, frame.user);
    // The host gets the whole packet, not the payload alone: 20 bytes ahead of the data, 10 bytes
    // of data and 16 behind it, 46 in all. The payload therefore starts at offset 20.
    EXPECT_EQ(20u + 10 + 16, frame.text.size());
    EXPECT_EQ("frame-data", frame.text.substr(20, 10));

    ASSERT_TRUE(device.Send(device.LastLoggedIn(),
                            ReplayControlReply("REPLAY_CONTROL_MESSAGE", 0, -2, std::nullopt, std::nullopt)));
    Seen action;
    ASSERT_TRUE(g_seen.WaitFor([h](const Seen& s) { return s.kind == 3 && s.id == h; }, &action));
    EXPECT_EQ(0, action.code);
    // The negative flag from the device's reply reaches the host unchanged.
    EXPECT_EQ(-2, action.flag);
    EXPECT_EQ(8u, action.user);

    from = device.FrameCount();
    ASSERT_EQ(0, QX_NETSDK_IPC_PlayDeviceByTime(h, 1700000000));
    EXPECT_EQ("1700000000",
              Next("TIMELINE_REPLAY_CONTROL_MESSAGE", "0", from).BodyAttr("PlayTimestampInsec").value_or(""));
    from = device.FrameCount();
    // After a play by time, the control goes out as a timeline message with 1 as the second
    // argument. It carries the fixed file name "test", though the host gave none.
    ASSERT_EQ(0, QX_NETSDK_IPC_ControlPlay(h, 1, 7, nullptr));
    EXPECT_EQ("test", Next("TIMELINE_REPLAY_CONTROL_MESSAGE", "7", from).BodyAttr("FileName").value_or(""));
}

TEST_F(TransferApi, PlaybackOnADeviceWithoutTheCapability) {
    FakeMessage capability;
    capability.type = "SYSTEM_CONTROL_MESSAGE";
    capability.code = "1020";
    capability.body = "ptz+talk";
    // Registered again before the login, so the session gets this list, which lacks front_replay,
    // instead of the one from SetUp.
    device.OnRequest("SYSTEM_CONTROL_MESSAGE", "1020", capability);
    const QX_LONG h = LoggedIn();
    // Playing by file and playing by time give the same error, although its name speaks only of
    // time.
    EXPECT_EQ(ERR_PLAY_BY_TIME_ERROR, QX_NETSDK_IPC_PlayDeviceByFile(h, "r.mp4"));
    EXPECT_EQ(ERR_PLAY_BY_TIME_ERROR, QX_NETSDK_IPC_PlayDeviceByTime(h, 0));
}

}  // namespace
}  // namespace qxtest
