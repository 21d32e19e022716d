// The exported session requests through the public header and the shared library only, against
// the fake device on loopback: what each export puts on the link, its argument errors, the serial
// port, the user data and reconnection.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "FakeDevice.h"
#include "StatusEventAction.h"
#include "qxnetsdk.h"

namespace qxtest {
namespace {

// One callback invocation flattened into comparable values. The meaning of code depends on kind: a
// link event for Status, the command code with the reply flag in its top byte for Aux, and the
// alarm code for Serial. The text is a copy, so it stays valid after the callback has returned,
// and user tells which registration was called.
struct Seen {
    enum Kind { Status, Aux, Serial } kind;
    QX_LONG id;
    int code;
    std::string text;
    uintptr_t user;
};

// What the host's callbacks saw, in order.
class Callbacks {
public:
    void Add(Seen e) {
        std::lock_guard<std::mutex> g(m_mu);
        // The vector keeps arrival order across all three callbacks, which lets a test compare the
        // sequence of serial and status events.
        m_seen.push_back(std::move(e));
        m_cv.notify_all();
    }
    std::vector<Seen> All() {
        std::lock_guard<std::mutex> g(m_mu);
        // Returning a copy lets a test walk the events while callbacks go on adding to the
        // original.
        return m_seen;
    }
    void Clear() {
        std::lock_guard<std::mutex> g(m_mu);
        m_seen.clear();
    }
    // Waits until count events of this kind, session and code have been seen.
    bool WaitFor(Seen::Kind kind, QX_LONG id, int code, size_t count = 1, int timeoutMs = 15000) {
        std::unique_lock<std::mutex> g(m_mu);
        // The count includes everything since the last Clear, so an event that arrived before the
        // wait satisfies it at once. To wait for a second login, a caller therefore asks for a
        // count of 2, not for one more.
        return m_cv.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] { return CountLocked(kind, id, code) >= count; });
    }
    size_t Count(Seen::Kind kind, QX_LONG id, int code) {
        std::lock_guard<std::mutex> g(m_mu);
        return CountLocked(kind, id, code);
    }

private:
    // The caller must hold m_mu. The wait predicate runs with the lock already taken, so calling
    // Count there would lock a non-recursive mutex twice.
    size_t CountLocked(Seen::Kind kind, QX_LONG id, int code) const {
        return static_cast<size_t>(std::count_if(m_seen.begin(), m_seen.end(), [&](const Seen& e) {
            return e.kind == kind && e.id == id && e.code == code;
        }));
    }
    std::mutex m_mu;
    std::condition_variable m_cv;
    std::vector<Seen> m_seen;
};

Callbacks g_seen;

// The type behind data depends on the code: an alarm event brings an AlarmItem, and other events
// bring text or null. Null is recorded as an empty string.
void QX_CALLBACK OnStatus(QX_LONG id, int code, void* data, void* user) {
    std::string text;
    if (code == LINK_EVENT_ALARM)
        text = static_cast<const AlarmItem*>(data)->Alarm_data;
    else if (data)
        text = static_cast<const char*>(data);
    g_seen.Add({Seen::Status, id, code, text, reinterpret_cast<uintptr_t>(user)});
}
// The low 24 bits carry the command code and the top byte the reply's flag. Code 1027 with flag 1
// arrives as (1 << 24) | 1027, and flag 0 leaves the plain code.
void QX_CALLBACK OnAux(QX_LONG id, int codeAndFlag, const char* body, void* user) {
    g_seen.Add({Seen::Aux, id, codeAndFlag, body ? body : "", reinterpret_cast<uintptr_t>(user)});
}
// A serial item is recorded with its alarm code; its text is the size and the item's data.
void QX_CALLBACK OnSerial(QX_LONG id, AlarmItem* item, int size, void* user) {
    // The size is the one the library passed, put in front of the data: size 168 with data AA55 is
    // recorded as "168:AA55", so one comparison covers both.
    g_seen.Add({Seen::Serial, id, item->Alarm_code, std::to_string(size) + ":" + item->Alarm_data,
                reinterpret_cast<uintptr_t>(user)});
}

// Small numbers serve as user pointers. They are only converted back and compared, never
// dereferenced.
void* U(uintptr_t v) { return reinterpret_cast<void*>(v); }
std::string Tabs(int n) { return std::string(static_cast<size_t>(n), '\t'); }

// Requests of the host, as opposed to the link's own traffic.
bool IsHostRequest(const FakeFrame& f) {
    if (f.Is("USER_AUTH_MESSAGE") || f.Is("AUXPTZ_HEARTBEAT_MESSAGE")) return false;
    // Only the system-control form of 1020 is left out. GetDeviceAbility sends the same code as a
    // configuration get, so it still counts as a host request.
    return !f.Is("SYSTEM_CONTROL_MESSAGE", "1020") && !f.Is("SYSTEM_CONTROL_MESSAGE", "1048");
}

// Every test starts with one logged-in session h, with automatic reconnection not switched on for
// it, and both session-wide callbacks registered under the user value 1.
class RequestApi : public ::testing::Test {
protected:
    void SetUp() override {
        // The record is global and outlives the fixture, so events left from an earlier test have
        // to go before the new session produces its own.
        g_seen.Clear();
        ASSERT_TRUE(device.Start());
        ASSERT_EQ(0, QX_NETSDK_IPC_Init());
        ASSERT_EQ(0, QX_NETSDK_IPC_SetStatusEventCallBack(OnStatus, U(1)));
        ASSERT_EQ(0, QX_NETSDK_IPC_SetAUXResponseCallBack(OnAux, U(1)));
        h = LoggedIn();
    }
    void TearDown() override {
        // Sessions and library go first, so the device is still there to see the links close.
        QX_NETSDK_IPC_LogoutAll();
        QX_NETSDK_IPC_Cleanup();
        device.Stop();
    }
    QX_LONG LoggedIn() {
        // The handle is valid before the login has succeeded, which is why the login event is
        // awaited separately. EXPECT is used because the function returns a value.
        const QX_LONG id = QX_NETSDK_IPC_Login("127.0.0.1", device.Port(), "admin", "admin");
        EXPECT_NE(0, id);
        EXPECT_TRUE(g_seen.WaitFor(Seen::Status, id, LINK_EVENT_LOGIN_OK));
        // The login's capability query goes first; the host's requests follow it.
        EXPECT_TRUE(device.WaitForFrame(FakeDevice::Match("SYSTEM_CONTROL_MESSAGE", "1020")));
        return id;
    }
    // The next host request the device receives from index from on.
    std::optional<FakeFrame> NextRequest(size_t from) { return device.WaitForFrame(IsHostRequest, 10000, from); }

    FakeDevice device;
    QX_LONG h = 0;
};

// ---------------------------------------------------------------------------------------------
// One table of exports and what each sends

struct Wire {
    // All four parts are kept as text and compared exactly with the received frame, so a
    // difference in white space in a body fails the test.
    std::string type, code, flag, body;
};

// The point at which an export decides its answer. The refusal test derives from it which error an
// unknown handle or a cleaned-up library must give.
enum class Checked {
    kOnSession,     // the session answers: unknown handles and a cleaned-up library refuse
    kBeforeLookup,  // an argument error found before the handle is looked up
    kNoHandle,      // the export takes no handle
};

// The result is the one expected on the logged-in session h. An empty wire means that the call
// must not put a request on the link, whatever its result.
struct ExportCase {
    std::string name;
    std::function<QX_LONG(QX_LONG)> call;
    QX_LONG result;
    Checked checked;
    std::optional<Wire> wire;  // the request that reaches the device
};

// The flag comes last because nearly all controls send "0"; SystemControl with 3 or -1 as its
// third argument passes "3" or "-1".
Wire Control(int code, const std::string& body = "", const std::string& flag = "0") {
    return {"SYSTEM_CONTROL_MESSAGE", std::to_string(code), flag, body};
}
Wire Ptz(const std::string& body) { return {"PTZ_CONTROL_MESSAGE", "PTZ_CMD", "0", body}; }

// The name has to be escaped by the caller, so the table spells out the expected escaping instead
// of computing it. The tabs and single spaces are part of the body the export sends and are
// compared byte for byte.
std::string PlayBody(const std::string& escapedName, int times) {
    return "<REQUEST_PARAM\n" + Tabs(5) + " " + Tabs(5) + " FileName=\"" + escapedName + "\"\n" + Tabs(10) + " " +
           Tabs(5) + " PlayTimes=\"" + std::to_string(times) + "\"\n" + Tabs(15) + " " + Tabs(5) + " />";
}

// Stands in as a non-null callback for the SerialStart case, which looks only at the result and
// the request.
void QX_CALLBACK NoSerial(QX_LONG, AlarmItem*, int, void*) {}

// The order of the table matters for the serial port: the first send comes before any start, the
// second after a start the device has not confirmed, and both must be refused. Moving the cases
// about would change what they prove.
std::vector<ExportCase> ExportCases() {
    using K = Checked;
    // These buffers are static because the lambdas capture nothing and run after this function has
    // returned.
    static char getBody[] = "<Q Channel=\"1\"/>";
    static const unsigned char kTwoBytes[] = {0x01, 0xAB};
    static char userBuf[8];
    // Passed by address as the length arguments of GetUserData. The cases check its result and
    // request, not what it leaves in these variables; the round-trip test covers that.
    static int zeroLen = 0, someLen = 8;
    std::vector<ExportCase> cases = {
        // Configuration by command code.
        {"GetDVRConfig", [](QX_LONG id) { return QX_NETSDK_IPC_GetDVRConfig(id, 2001, 7, getBody, 8, 9); }, 0,
         K::kOnSession, Wire{"SYSTEM_CONFIG_GET_MESSAGE", "2001", "0", getBody}},
        {"GetDVRConfig NULL body", [](QX_LONG id) { return QX_NETSDK_IPC_GetDVRConfig(id, 2002, 0, nullptr, 0, 0); },
         0, K::kOnSession, Wire{"SYSTEM_CONFIG_GET_MESSAGE", "2002", "0", ""}},
        {"GetDeviceConfig", [](QX_LONG id) { return QX_NETSDK_IPC_GetDeviceConfig(id, 2003); }, 0, K::kOnSession,
         Wire{"SYSTEM_CONFIG_GET_MESSAGE", "2003", "0", ""}},
        {"GetDeviceAbility", [](QX_LONG id) { return QX_NETSDK_IPC_GetDeviceAbility(id); }, 0, K::kOnSession,
         Wire{"SYSTEM_CONFIG_GET_MESSAGE", "1020", "0", ""}},
        // The host's XML goes out as written: GBK bytes and an unescaped ampersand included.
        {"SetDVRConfig",
         [](QX_LONG id) { return QX_NETSDK_IPC_SetDVRConfig(id, 2004, 1, "<S Title=\"\xB1\xA8&x\"/>", 3); }, 0,
         K::kOnSession, Wire{"SYSTEM_CONFIG_SET_MESSAGE", "2004", "0", "<S Title=\"\xB1\xA8&x\"/>"}},
        {"SetDVRConfig NULL", [](QX_LONG id) { return QX_NETSDK_IPC_SetDVRConfig(id, 2004, 0, nullptr, 0); },
         ERR_INPUT_PARAM_ERROR, K::kBeforeLookup, std::nullopt},
        {"SetDevcieConfig", [](QX_LONG id) { return QX_NETSDK_IPC_SetDevcieConfig(id, 2005, "<T/>", 0); }, 0,
         K::kOnSession, Wire{"SYSTEM_CONFIG_SET_MESSAGE", "2005", "0", "<T/>"}},

        // System control.
        {"SystemControl", [](QX_LONG id) { return QX_NETSDK_IPC_SystemControl(id, 1050, 3, "<B a=\"&\"/>"); }, 0,
         K::kOnSession, Control(1050, "<B a=\"&\"/>", "3")},
        {"SystemControl NULL body", [](QX_LONG id) { return QX_NETSDK_IPC_SystemControl(id, 1051, -1, nullptr); }, 0,
         K::kOnSession, Control(1051, "", "-1")},
        {"RebootDVR", [](QX_LONG id) { return QX_NETSDK_IPC_RebootDVR(id); }, 0, K::kOnSession, Control(1007)},
        {"RestoreConfig", [](QX_LONG id) { return QX_NETSDK_IPC_RestoreConfig(id); }, 0, K::kOnSession,
         Control(1002)},
        {"CreateIFrame", [](QX_LONG id) { return QX_NETSDK_IPC_CreateIFrame(id, 1); }, 0, K::kOnSession,
         Control(1032, "<REQUEST_PARAM\nCamera=\"0\"\nStream=\"1\"\n/>\n")},
        {"FormatDisk 0", [](QX_LONG id) { return QX_NETSDK_IPC_FormatDisk(id, 0); }, 0, K::kOnSession,
         Control(1017, "<REQUEST_PARAM\nDevName=\"sd1\" \n/>")},
        {"FormatDisk 1", [](QX_LONG id) { return QX_NETSDK_IPC_FormatDisk(id, 1); }, 0, K::kOnSession,
         Control(1017, "<REQUEST_PARAM\nDevName=\"sd2\" \n/>")},
        {"FormatDisk 2", [](QX_LONG id) { return QX_NETSDK_IPC_FormatDisk(id, 2); }, 0, K::kOnSession,
         Control(1017, "<REQUEST_PARAM\nDevName=\"usb\" \n/>")},
        {"FormatDisk 5", [](QX_LONG id) { return QX_NETSDK_IPC_FormatDisk(id, 5); }, 0, K::kOnSession,
         Control(1017)},
        {"FormatDisk -1", [](QX_LONG id) { return QX_NETSDK_IPC_FormatDisk(id, -1); }, 0, K::kOnSession,
         Control(1017)},
        {"GetFormatProgress", [](QX_LONG) { return QX_NETSDK_IPC_GetFormatProgress(); }, -1, K::kNoHandle,
         std::nullopt},
        {"SearchOEMMp3File", [](QX_LONG id) { return QX_NETSDK_IPC_SearchOEMMp3File(id, 3); }, 0, K::kOnSession,
         Control(1021, "<REQUEST_PARAM\n" + Tabs(5) + " " + Tabs(6) + "MediaType=\"OEMMP3\"\n" + Tabs(17) +
                           "MinSize=\"-1\"\n" + Tabs(23) + "MaxSize=\"-1\"\n" + Tabs(29) + "Page=\"3\"\n" + Tabs(35) +
                           "/>")},
        {"PlayMp3File escaped", [](QX_LONG id) { return QX_NETSDK_IPC_PlayMp3File(id, "a\"<b>&'\xB1\xA8.mp3", 2); }, 0,
         K::kOnSession, Control(1083, PlayBody("a&quot;&lt;b&gt;&amp;&apos;\xB1\xA8.mp3", 2))},
        {"PlayMp3File NULL", [](QX_LONG id) { return QX_NETSDK_IPC_PlayMp3File(id, nullptr, 1); },
         ERR_INPUT_PARAM_ERROR, K::kBeforeLookup, std::nullopt},
        // The length limit holds for the escaped name: 900 letters fit, 900 ampersands do not.
        {"PlayMp3File long name",
         [](QX_LONG id) { return QX_NETSDK_IPC_PlayMp3File(id, std::string(900, 'a').c_str(), 1); }, 0,
         K::kOnSession, Control(1083, PlayBody(std::string(900, 'a'), 1))},
        {"PlayMp3File long escaped name",
         [](QX_LONG id) { return QX_NETSDK_IPC_PlayMp3File(id, std::string(900, '&').c_str(), 1); },
         ERR_INPUT_PARAM_ERROR, K::kBeforeLookup, std::nullopt},
        {"StopPlayMp3File", [](QX_LONG id) { return QX_NETSDK_IPC_StopPlayMp3File(id); }, 0, K::kOnSession,
         Control(1084)},
        {"GetPlayAudioStatus", [](QX_LONG id) { return QX_NETSDK_IPC_GetPlayAudioStatus(id); }, 0, K::kOnSession,
         Control(1087)},
        {"GetIOInPutStatus", [](QX_LONG id) { return QX_NETSDK_IPC_GetIOInPutStatus(id, 2); }, 0, K::kOnSession,
         Control(1085, "<RESPONSE_PARAM\nChannelNo=\"2\"\n/>")},
        {"GetIOOutPutStatus", [](QX_LONG id) { return QX_NETSDK_IPC_GetIOOutPutStatus(id, 3); }, 0, K::kOnSession,
         Control(1086, "<RESPONSE_PARAM\nChannelNo=\"3\"\n/>")},

        // Serial port (the device does not confirm the start here).
        {"SerialSend before the start", [](QX_LONG id) { return QX_NETSDK_IPC_SerialSend(id, 0, "<d/>"); },
         ERR_SERIAL_NOT_START_ERROR, K::kOnSession, std::nullopt},
        {"SerialStart", [](QX_LONG id) { return QX_NETSDK_IPC_SerialStart(id, NoSerial, U(99)); }, 0,
         K::kOnSession, Control(1035)},
        {"SerialSend unconfirmed", [](QX_LONG id) { return QX_NETSDK_IPC_SerialSend(id, 0, "<d/>"); },
         ERR_SERIAL_NOT_START_ERROR, K::kOnSession, std::nullopt},
        {"SerialStop", [](QX_LONG id) { return QX_NETSDK_IPC_SerialStop(id); }, 0, K::kOnSession, Control(1036)},

        // Pan-tilt-zoom presets and the host's own text.
        {"PTZPreset set 0", [](QX_LONG id) { return QX_NETSDK_IPC_PTZPreset(id, 8, 0); }, 0, K::kOnSession,
         Ptz("<xml>\n<cmd>setpreset</cmd><preset>0</preset><flag>1</flag></xml>\n")},
        {"PTZPreset clear 255", [](QX_LONG id) { return QX_NETSDK_IPC_PTZPreset(id, 9, 255); }, 0, K::kOnSession,
         Ptz("<xml>\n<cmd>clearpreset</cmd><preset>255</preset><flag>1</flag></xml>\n")},
        {"PTZPreset call 17", [](QX_LONG id) { return QX_NETSDK_IPC_PTZPreset(id, 39, 17); }, 0, K::kOnSession,
         Ptz("<xml>\n<cmd>callpreset</cmd><preset>17</preset><flag>1</flag></xml>\n")},
        {"PTZPreset 256", [](QX_LONG id) { return QX_NETSDK_IPC_PTZPreset(id, 8, 256); }, ERR_INPUT_PARAM_ERROR,
         K::kBeforeLookup, std::nullopt},
        {"PTZPreset negative", [](QX_LONG id) { return QX_NETSDK_IPC_PTZPreset(id, 39, static_cast<unsigned>(-1)); },
         ERR_INPUT_PARAM_ERROR, K::kBeforeLookup, std::nullopt},
        {"PTZPreset operation 10", [](QX_LONG id) { return QX_NETSDK_IPC_PTZPreset(id, 10, 5); }, ERR_PTZ_CMD_ERROR,
         K::kBeforeLookup, std::nullopt},
        {"PTZPreset operation before preset", [](QX_LONG id) { return QX_NETSDK_IPC_PTZPreset(id, 10, 256); },
         ERR_PTZ_CMD_ERROR, K::kBeforeLookup, std::nullopt},
        {"PTZControlEx", [](QX_LONG id) { return QX_NETSDK_IPC_PTZControlEx(id, "<xml><cmd>x&y</cmd></xml>"); }, 0,
         K::kOnSession, Ptz("<xml><cmd>x&y</cmd></xml>")},
        {"PTZControlEx NULL", [](QX_LONG id) { return QX_NETSDK_IPC_PTZControlEx(id, nullptr); },
         ERR_INPUT_PARAM_ERROR, K::kOnSession, std::nullopt},

        // User data.
        {"SetUserData", [](QX_LONG id) { return QX_NETSDK_IPC_SetUserData(id, kTwoBytes, 2); }, 0, K::kOnSession,
         Control(1033, "<REQUEST_PARAM UserDevData=\"01ab\" />")},
        {"SetUserData empty", [](QX_LONG id) { return QX_NETSDK_IPC_SetUserData(id, kTwoBytes, 0); }, 0,
         K::kOnSession, Control(1033, "<REQUEST_PARAM UserDevData=\"\" />")},
        {"SetUserData NULL", [](QX_LONG id) { return QX_NETSDK_IPC_SetUserData(id, nullptr, 2); }, -1,
         K::kBeforeLookup, std::nullopt},
        {"SetUserData negative", [](QX_LONG id) { return QX_NETSDK_IPC_SetUserData(id, kTwoBytes, -1); },
         ERR_INPUT_PARAM_ERROR, K::kBeforeLookup, std::nullopt},
        {"GetUserData NULL length", [](QX_LONG id) { return QX_NETSDK_IPC_GetUserData(id, userBuf, nullptr); },
         ERR_INPUT_PARAM_ERROR, K::kBeforeLookup, std::nullopt},
        {"GetUserData NULL buffer", [](QX_LONG id) { return QX_NETSDK_IPC_GetUserData(id, nullptr, &someLen); }, 0,
         K::kOnSession, Control(1034)},
        {"GetUserData no room", [](QX_LONG id) { return QX_NETSDK_IPC_GetUserData(id, userBuf, &zeroLen); }, 0,
         K::kOnSession, Control(1034)},
    };

    // Every pan-tilt-zoom command with its word; tilt speed 3, pan speed 5.
    const std::vector<std::pair<int, std::string>> words = {
        {11, "zoomtele"}, {12, "zoomwide"},  {13, "FocusNearAutoOff"}, {14, "FocusFarAutoOff"},
        {15, "IrisOpenAutoOff"}, {16, "IrisCloseAutoOff"}, {17, "up"}, {18, "down"},
        {19, "left"},     {20, "right"},     {21, "left_up"},  {22, "right_up"},
        {23, "left_down"}, {24, "right_down"}, {26, "stop"},
    };
    // Tilt and pan speed differ on purpose, so that swapped arguments show: command 17 with 3 and
    // 5 must give the word up, panspeed 5 and tiltspeed 3.
    for (const auto& w : words) {
        // Copied into a local so that the lambda holds the number itself; the words vector is gone
        // by the time the case runs.
        const int command = w.first;
        cases.push_back({"PTZControl " + w.second,
                         [command](QX_LONG id) { return QX_NETSDK_IPC_PTZControl(id, command, 3, 5); }, 0,
                         K::kOnSession,
                         Ptz("<xml>\n<cmd>" + w.second + "</cmd><panspeed>5</panspeed><tiltspeed>3</tiltspeed></xml>")});
    }
    // The accepted commands are 11 to 24 and 26. The values tried here are the neighbours 10 and
    // 27, the gap at 25, and 0, -1 and INT_MAX, which lie well outside.
    for (int command : {0, 10, 25, 27, -1, INT_MAX}) {
        cases.push_back({"PTZControl " + std::to_string(command),
                         [command](QX_LONG id) { return QX_NETSDK_IPC_PTZControl(id, command, 3, 5); },
                         ERR_PTZ_CMD_ERROR, K::kBeforeLookup, std::nullopt});
    }
    return cases;
}

TEST_F(RequestApi, EveryExportSendsItsRequestOrRefusesItsArguments) {
    size_t sent = 0;
    for (const ExportCase& k : ExportCases()) {
        SCOPED_TRACE(k.name);
        // The index is taken before the call, so NextRequest looks only at frames from this call
        // on and cannot match an earlier case's request.
        const size_t from = device.FrameCount();
        ASSERT_EQ(k.result, k.call(h));
        // There is no frame to wait for after a refusal. Anything sent by mistake is left to the
        // total after the loop.
        if (!k.wire) continue;
        ++sent;
        const auto f = NextRequest(from);
        ASSERT_TRUE(f);
        EXPECT_EQ(k.wire->type, f->type());
        EXPECT_EQ(k.wire->code, f->code());
        EXPECT_EQ(k.wire->flag, f->flag());
        EXPECT_EQ(k.wire->body, f->BodyContent());
        // The value itself is the device's choice; the request only has to carry the identifier of
        // a logged-in session.
        EXPECT_FALSE(f->sessionId().empty());
    }
    // Refused calls sent nothing.
    EXPECT_EQ(sent, device.CountFrames(IsHostRequest));
}

TEST_F(RequestApi, UnknownHandlesAndACleanedUpLibraryAreRefused) {
    const auto cases = ExportCases();
    // Handle 0 means "later sessions" to SetAutoReconnect, but to the requests in the table it is
    // as unknown as -1 or a number never handed out.
    for (QX_LONG unknown : {0, h + 1000, -1}) {
        for (const ExportCase& k : cases) {
            if (k.checked == Checked::kNoHandle) continue;
            SCOPED_TRACE(k.name + " on " + std::to_string(unknown));
            // Argument errors found early win over the bad handle: PTZPreset with preset 256 still
            // gives its input error. PTZControlEx with a null text is checked on the session, so
            // here it reports the invalid handle instead.
            EXPECT_EQ(k.checked == Checked::kBeforeLookup ? k.result : ERR_INVALID_USERID_ERROR, k.call(unknown));
        }
    }
    ASSERT_EQ(0, QX_NETSDK_IPC_Cleanup());
    for (const ExportCase& k : cases) {
        SCOPED_TRACE(k.name + " after the clean-up");
        // Cases that never reach a session keep their usual result even without an initialised
        // library; the others must report that it is not initialised.
        const QX_LONG expected = k.checked == Checked::kOnSession ? ERR_DLL_NOINITORRELEASE_ERROR : k.result;
        EXPECT_EQ(expected, k.call(h));
    }
    // These two are not in the table. Handle 0 shows that even the default for later sessions
    // cannot be set once the library has been cleaned up.
    EXPECT_EQ(ERR_DLL_NOINITORRELEASE_ERROR, QX_NETSDK_IPC_SetAutoReconnect(0, 1));
    EXPECT_EQ(ERR_DLL_NOINITORRELEASE_ERROR, QX_NETSDK_IPC_Reconnect(h));
    // Initialised again so that the logout and clean-up in TearDown act on a live library.
    ASSERT_EQ(0, QX_NETSDK_IPC_Init());
    // Every call in this test was refused, so the device must have seen nothing beyond the login's
    // own traffic.
    EXPECT_EQ(0u, device.CountFrames(IsHostRequest));
}

TEST_F(RequestApi, RequestsBeforeTheLinkIsUp) {
    // With the device no longer accepting connections, the new session cannot come up. Login still
    // gives a handle, because connecting goes on in the background.
    device.StopListening();
    const QX_LONG down = QX_NETSDK_IPC_Login("127.0.0.1", device.Port(), "admin", "admin");
    ASSERT_NE(0, down);
    EXPECT_EQ(ERR_NOT_CONNECTED_ERROR, QX_NETSDK_IPC_RebootDVR(down));
    EXPECT_EQ(ERR_NOT_CONNECTED_ERROR, QX_NETSDK_IPC_PTZControl(down, 17, 1, 1));
    EXPECT_EQ(ERR_NOT_CONNECTED_ERROR, QX_NETSDK_IPC_GetDeviceAbility(down));
    char buf[8];
    int len = sizeof buf;
    // The read is refused like the other requests and does not wait for an answer that cannot
    // come.
    EXPECT_EQ(ERR_NOT_CONNECTED_ERROR, QX_NETSDK_IPC_GetUserData(down, buf, &len));
    EXPECT_EQ(0, QX_NETSDK_IPC_Logout(down));
}

// ---------------------------------------------------------------------------------------------
// Factory reset and reboot

TEST_F(RequestApi, AResetIsSentOnceAndReportedAfterTheNextLogin) {
    ASSERT_EQ(0, QX_NETSDK_IPC_SystemControl(h, 1027, 0, ""));
    // A second reset while the first is pending also returns 0 but is dropped. The empty body
    // checked below shows that the first one was sent, and the count at the end that it was the
    // only one.
    ASSERT_EQ(0, QX_NETSDK_IPC_SystemControl(h, 1027, 0, "<second/>"));
    const auto reset = device.WaitForFrame(FakeDevice::Match("SYSTEM_CONTROL_MESSAGE", "1027"));
    ASSERT_TRUE(reset);
    EXPECT_EQ("", reset->BodyContent());
    // The device resets and drops the link; the session logs in again (reconnection on) and
    // reports the reset as done.
    ASSERT_EQ(0, QX_NETSDK_IPC_SetAutoReconnect(h, 1));
    // Reconnection has to be on before the link is cut; otherwise the session would end and there
    // would be no next login to report the reset.
    device.Close(reset->conn, CloseMode::Reset);
    ASSERT_TRUE(g_seen.WaitFor(Seen::Status, h, LINK_EVENT_RELOGIN_AFTER_RESET));
    // This report has the shape of a reply to command 1027, with flag 1 in the top byte.
    EXPECT_TRUE(g_seen.WaitFor(Seen::Aux, h, (1 << 24) | 1027));
    // The two events exclude each other here: a login after a reset must not be announced as one
    // after a reboot too.
    EXPECT_EQ(0u, g_seen.Count(Seen::Status, h, LINK_EVENT_RELOGIN_AFTER_REBOOT));
    // The second capability query marks the new login. Counting the resets only after it gives a
    // wrongly repeated one time to appear.
    ASSERT_TRUE(device.WaitForFrames(FakeDevice::Match("SYSTEM_CONTROL_MESSAGE", "1020"), 2).size() == 2);
    EXPECT_EQ(1u, device.CountFrames(FakeDevice::Match("SYSTEM_CONTROL_MESSAGE", "1027")));
}

TEST_F(RequestApi, AResetQueuedBeforeTheLoginIsReportedOnlyOnceItWentOut) {
    // Keeps the session from logging in until the reset has been queued; ResumeListening below
    // lets it through.
    device.StopListening();
    const QX_LONG early = QX_NETSDK_IPC_Login("127.0.0.1", device.Port(), "admin", "admin");
    ASSERT_NE(0, early);
    ASSERT_EQ(0, QX_NETSDK_IPC_SystemControl(early, 1027, 0, "")) << "a factory reset is taken in every state";
    // Without reconnection, the failed connection attempts could end the session before the device
    // listens again.
    ASSERT_EQ(0, QX_NETSDK_IPC_SetAutoReconnect(early, 1));
    ASSERT_TRUE(device.ResumeListening());
    // The longer limit leaves room for the pause before the next connection attempt.
    const auto reset = device.WaitForFrame(FakeDevice::Match("SYSTEM_CONTROL_MESSAGE", "1027"), 20000);
    ASSERT_TRUE(reset);
    ASSERT_TRUE(g_seen.WaitFor(Seen::Status, early, LINK_EVENT_LOGIN_OK));
    EXPECT_EQ(0u, g_seen.Count(Seen::Status, early, LINK_EVENT_RELOGIN_AFTER_RESET))
        << "the login before the reset went out does not report it as done";
    // Only now has the reset gone out, so it is the login after this cut that must report it.
    device.Close(reset->conn, CloseMode::Reset);
    EXPECT_TRUE(g_seen.WaitFor(Seen::Status, early, LINK_EVENT_RELOGIN_AFTER_RESET));
    EXPECT_EQ(0, QX_NETSDK_IPC_Logout(early));
}

// ---------------------------------------------------------------------------------------------
// Serial port

TEST_F(RequestApi, SerialPortStartSendStopAndTheDataItBrings) {
    FakeMessage confirm;  // the request's type and code, flag 0
    // The device's answer to the start is what opens the port for sends; without this reply,
    // SerialSend would go on being refused.
    device.OnRequest("SYSTEM_CONTROL_MESSAGE", "1035", confirm);
    ASSERT_EQ(ERR_SERIAL_NOT_START_ERROR, QX_NETSDK_IPC_SerialSend(h, 0, "<s>1</s>"));
    ASSERT_EQ(0, QX_NETSDK_IPC_SerialStart(h, OnSerial, U(7)));
    // Flag 0 leaves the top byte empty, so the confirmation arrives as plain 1035. Sending before
    // it would race with the opening of the port.
    ASSERT_TRUE(g_seen.WaitFor(Seen::Aux, h, 1035));

    size_t from = device.FrameCount();
    ASSERT_EQ(0, QX_NETSDK_IPC_SerialSend(h, 5, "<s>01 02 &</s>"));
    auto sent = NextRequest(from);
    ASSERT_TRUE(sent);
    // Serial text travels as a pan-tilt-zoom command, with its ampersand left unescaped.
    EXPECT_TRUE(sent->Is("PTZ_CONTROL_MESSAGE", "PTZ_CMD"));
    EXPECT_EQ("<s>01 02 &</s>", sent->BodyContent());
    // With the port open, a null text gives the argument error, not the one for a port that is not
    // started.
    EXPECT_EQ(ERR_INPUT_PARAM_ERROR, QX_NETSDK_IPC_SerialSend(h, 0, nullptr));

    // Serial data arrive as alarm items of code 24: only the serial callbacks see them.
    FakeAlarm serial, motion;
    serial.code = ALARM_CODE_SERIAL_DATA;
    serial.data = "AA55";
    motion.code = 3;
    motion.data = "motion";
    // Both alarms go in one report, so the library has to separate them item by item.
    ASSERT_TRUE(device.Send(sent->conn, AlarmReport({serial, motion})));
    ASSERT_TRUE(g_seen.WaitFor(Seen::Status, h, LINK_EVENT_ALARM));
    ASSERT_TRUE(g_seen.WaitFor(Seen::Serial, h, ALARM_CODE_SERIAL_DATA));
    // The list takes in every serial event and every alarm status event. A serial item that also
    // reached the status callback would add a third entry and fail the comparison.
    std::vector<std::string> got;
    for (const Seen& e : g_seen.All())
        if (e.kind == Seen::Serial || e.code == LINK_EVENT_ALARM)
            got.push_back((e.kind == Seen::Serial ? "serial " : "status ") + e.text + " " + std::to_string(e.user));
    // The last number is the user value: 7 from SerialStart, 1 from the status registration. The
    // serial item comes first, as in the report.
    EXPECT_EQ((std::vector<std::string>{"serial 168:AA55 7", "status motion 1"}), got);

    // The stop refuses further sends at once; the callback stays registered.
    from = device.FrameCount();
    ASSERT_EQ(0, QX_NETSDK_IPC_SerialStop(h));
    // Refused as soon as SerialStop has returned, without waiting for the device to answer.
    EXPECT_EQ(ERR_SERIAL_NOT_START_ERROR, QX_NETSDK_IPC_SerialSend(h, 0, "<s>2</s>"));
    sent = NextRequest(from);
    ASSERT_TRUE(sent);
    EXPECT_TRUE(sent->Is("SYSTEM_CONTROL_MESSAGE", "1036"));
    ASSERT_TRUE(device.Send(sent->conn, AlarmReport({serial})));
    // The count of 2 is the item seen before the stop plus this one.
    EXPECT_TRUE(g_seen.WaitFor(Seen::Serial, h, ALARM_CODE_SERIAL_DATA, 2));

    // A start the device refuses leaves sends refused; a NULL callback removes the only one.
    FakeMessage refuse;
    refuse.flag = "-1";
    device.OnRequest("SYSTEM_CONTROL_MESSAGE", "1035", refuse);
    ASSERT_EQ(0, QX_NETSDK_IPC_SerialStart(h, nullptr, nullptr));
    // Flag -1 fills the top byte with 0xFF, giving 0xFF00040B for code 1035. The constant is built
    // unsigned and then cast because the callback delivers a negative int.
    ASSERT_TRUE(g_seen.WaitFor(Seen::Aux, h, static_cast<int>(0xFF000000u | 1035)));
    EXPECT_EQ(ERR_SERIAL_NOT_START_ERROR, QX_NETSDK_IPC_SerialSend(h, 0, "<s>3</s>"));
    ASSERT_TRUE(device.Send(sent->conn, AlarmReport({serial, motion})));
    // The motion item follows the serial one in the same report. Once its status event has
    // arrived, the serial item has been dealt with, so an unchanged serial count is conclusive.
    ASSERT_TRUE(g_seen.WaitFor(Seen::Status, h, LINK_EVENT_ALARM, 2));
    EXPECT_EQ(2u, g_seen.Count(Seen::Serial, h, ALARM_CODE_SERIAL_DATA)) << "no serial callback is left";
}

// ---------------------------------------------------------------------------------------------
// User data

TEST_F(RequestApi, UserDataRoundTripAndTheCallersCapacity) {
    // The device keeps what it is given and answers reads with it.
    std::string stored;  // device thread only
    // The attribute is stored as received, still in hexadecimal, so the read handler can return it
    // untouched.
    device.OnRequest("SYSTEM_CONTROL_MESSAGE", "1033", [&](FakeDevice& d, const FakeFrame& f) {
        stored = f.BodyAttr("UserDevData").value_or("?");
        d.Reply(f, FakeMessage());
    });
    device.OnRequest("SYSTEM_CONTROL_MESSAGE", "1034", [&](FakeDevice& d, const FakeFrame& f) {
        FakeMessage m;
        m.body = "<RESPONSE_PARAM UserDevData=\"" + stored + "\" />";
        d.Reply(f, m);
    });
    std::string bytes;
    // The values run from 255 down to 0, so every byte value occurs once. The only zero byte comes
    // last, and a copy that stopped at a zero would lose just that byte, which the full-length
    // cases detect.
    for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(255 - i));
    ASSERT_EQ(0, QX_NETSDK_IPC_SetUserData(h, reinterpret_cast<const unsigned char*>(bytes.data()), 256));
    // The reply shows that the device's handler has run, so stored is filled before the first
    // read.
    ASSERT_TRUE(g_seen.WaitFor(Seen::Aux, h, 1033));

    char buf[300];
    // The capacity includes room for a terminating zero, so at most capacity - 1 bytes are copied:
    // 257 still holds all 256, 256 holds 255, and 1 holds only the terminator.
    struct Case {
        int capacity;
        size_t copied;
    } cases[] = {{300, 256}, {257, 256}, {256, 255}, {10, 9}, {1, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.capacity);
        // The filler makes any byte written beyond the terminator visible.
        memset(buf, 'z', sizeof buf);
        // The length works both ways: capacity going in, number of copied bytes coming out. It
        // must therefore be set afresh for each call.
        int len = k.capacity;
        ASSERT_EQ(0, QX_NETSDK_IPC_GetUserData(h, buf, &len));
        ASSERT_EQ(static_cast<int>(k.copied), len);
        EXPECT_EQ(bytes.substr(0, k.copied), std::string(buf, k.copied));
        EXPECT_EQ(0, buf[k.copied]);
        if (k.copied + 1 < sizeof buf) {
            EXPECT_EQ('z', buf[k.copied + 1]) << "nothing written past the terminator";
        }
    }
}

// A read of another session's user data inside a status-event callback: that session's link
// reports the request sent before it reads the answer, and the report waits for the callback. The
// read returns at once with nothing rather than wait out its 5 seconds; the answer still reaches
// the auxiliary-reply callback and a later read gets it.
TEST_F(RequestApi, UserDataReadInsideAnotherSessionsStatusEvent) {
    device.OnRequest("SYSTEM_CONTROL_MESSAGE", "1034", [](FakeDevice& d, const FakeFrame& f) {
        FakeMessage m;
        m.body = "<RESPONSE_PARAM UserDevData=\"4142\" />";
        d.Reply(f, m);
    });
    const QX_LONG other = LoggedIn();
    StatusEventAction action;
    char buf[16];
    memset(buf, 'z', sizeof buf);
    int len = sizeof buf;
    QX_LONG rc = -1;
    long long ms = -1;
    // The condition picks h's alarm, so the action runs inside h's status event while the read
    // concerns the other session.
    action.Arm([&](QX_LONG id, int code) { return id == h && code == LINK_EVENT_ALARM; }, [&] {
        const auto t0 = std::chrono::steady_clock::now();
        rc = QX_NETSDK_IPC_GetUserData(other, buf, &len);
        ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    });
    FakeAlarm alarm;
    alarm.code = 1;
    // Both sessions are logged in, so the alarm goes to two links; the condition above lets only
    // h's event trigger the read.
    ASSERT_EQ(2, device.SendToLoggedIn(AlarmReport({alarm})));
    // The results are plain variables written inside the callback, so they may be read only after
    // this wait.
    action.WaitDoneOrExit("GetUserData");
    EXPECT_EQ(0, rc);
    // Nothing was read, yet the call succeeds, sets the length to 0 and still writes the
    // terminator over the filler.
    EXPECT_EQ(0, len);
    EXPECT_EQ(0, buf[0]);
    // Half of the 5-second limit separates an immediate return from a read that waited in vain,
    // with room for a slow machine.
    EXPECT_LT(ms, 2500) << "the read waited for an answer it cannot see";
    EXPECT_TRUE(g_seen.WaitFor(Seen::Aux, other, 1034));
    // The first read left 0 here; without restoring the capacity, the second would have no room
    // for its data.
    len = sizeof buf;
    ASSERT_EQ(0, QX_NETSDK_IPC_GetUserData(other, buf, &len));
    // The hexadecimal digits 4142 are the bytes 0x41 and 0x42, the letters A and B.
    EXPECT_EQ("AB", std::string(buf, static_cast<size_t>(len)));
}

TEST_F(RequestApi, UserDataUpToTheFrameLimit) {
    // About 7.8 MB: twice as many hex digits, and the envelope, still fit one frame.
    constexpr int kHalfFrame = 0xF00000 / 2;
    std::vector<unsigned char> data(kHalfFrame, 0x5A);
    // Half a frame is 7,864,320 bytes, so 1000 fewer make 15,726,640 digits. That leaves 2000
    // characters below 0xF00000 for the envelope.
    const int fits = kHalfFrame - 1000;
    ASSERT_EQ(0, QX_NETSDK_IPC_SetUserData(h, data.data(), fits));
    const auto f = device.WaitForFrame(FakeDevice::Match("SYSTEM_CONTROL_MESSAGE", "1033"), 30000);
    ASSERT_TRUE(f);
    const std::string hex = f->BodyAttr("UserDevData").value_or("");
    EXPECT_EQ(2u * fits, hex.size());
    // Every byte is 0x5A, so only the characters 5 and a may occur. Together with the length
    // check, this rules out missing or foreign digits.
    EXPECT_EQ(std::string::npos, hex.find_first_not_of("5a"));
    EXPECT_EQ(0u, device.BadFrames());
    // Here the digits alone would fill 0xF00000 characters and leave no room for the envelope.
    EXPECT_EQ(ERR_INPUT_PARAM_ERROR, QX_NETSDK_IPC_SetUserData(h, data.data(), kHalfFrame));
    // The buffer is far smaller than INT_MAX and twice that length overflows an int, so the length
    // has to be refused before any data is read or the size is doubled.
    EXPECT_EQ(ERR_INPUT_PARAM_ERROR, QX_NETSDK_IPC_SetUserData(h, data.data(), INT_MAX));
}

// ---------------------------------------------------------------------------------------------
// Reconnection

TEST_F(RequestApi, AutomaticReconnectionForLaterSessionsAndOnDemand) {
    // h was opened with reconnection off: the setting for later sessions does not reach it.
    ASSERT_EQ(0, QX_NETSDK_IPC_SetAutoReconnect(0, 1));
    // Opened after the setting was changed, so this session takes it over while h does not; both
    // then lose their links together.
    const QX_LONG later = LoggedIn();
    device.CloseAll(CloseMode::Reset);
    ASSERT_TRUE(g_seen.WaitFor(Seen::Status, h, LINK_EVENT_LINK_EXIT));
    ASSERT_TRUE(g_seen.WaitFor(Seen::Status, later, LINK_EVENT_LOGIN_OK, 2));
    // Checked after the later session has come back, which gives h the same time to reconnect if
    // it wrongly tried to.
    EXPECT_EQ(1u, g_seen.Count(Seen::Status, h, LINK_EVENT_LOGIN_OK));
    // The ended session keeps its handle: the error is "not connected", not "invalid handle".
    EXPECT_EQ(ERR_NOT_CONNECTED_ERROR, QX_NETSDK_IPC_RebootDVR(h));
    // Switches the default off again; h is brought back below by an explicit request, not by this
    // setting.
    ASSERT_EQ(0, QX_NETSDK_IPC_SetAutoReconnect(0, 0));

    // An ended link comes back on request.
    ASSERT_EQ(0, QX_NETSDK_IPC_Reconnect(h));
    // The count of 2 is the fixture's login plus the one that Reconnect brought about.
    ASSERT_TRUE(g_seen.WaitFor(Seen::Status, h, LINK_EVENT_LOGIN_OK, 2));
    EXPECT_EQ(0, QX_NETSDK_IPC_Reconnect(h)) << "a running link is left as it is";
    EXPECT_EQ(ERR_INVALID_USERID_ERROR, QX_NETSDK_IPC_Reconnect(h + 1000));
    EXPECT_EQ(ERR_INVALID_USERID_ERROR, QX_NETSDK_IPC_SetAutoReconnect(h + 1000, 1));

    // Switching reconnection on for an ended session starts its link too.
    ASSERT_EQ(0, QX_NETSDK_IPC_SetAutoReconnect(h, 0));
    // Reconnection was switched off for h just above, so this cut ends its link instead of
    // starting a new attempt.
    device.CloseAll(CloseMode::Reset);
    // The link must have ended for the second time before the setting changes; otherwise an
    // ordinary reconnection could pass for the restart of an ended session.
    ASSERT_TRUE(g_seen.WaitFor(Seen::Status, h, LINK_EVENT_LINK_EXIT, 2));
    ASSERT_EQ(0, QX_NETSDK_IPC_SetAutoReconnect(h, 1));
    EXPECT_TRUE(g_seen.WaitFor(Seen::Status, h, LINK_EVENT_LOGIN_OK, 3));
}

}  // namespace
}  // namespace qxtest
