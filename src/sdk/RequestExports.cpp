// The exported requests on one session: configuration by command code, system control, sound
// files, alarm input and output status, serial port, pan-tilt-zoom, user data and reconnection.
// Each export checks its own arguments first, then runs one operation of the session's connection
// through the session list's per-session call, which queues the request.
#include <cstring>
#include <string>
#include <utility>

#include "common/StringFormat.h"
#include "config/XmlText.h"
#include "platform/clock.h"
#include "qxnetsdk.h"
#include "sdk/QxNetSdkDll.h"
#include "session/PTZObjectList.h"

namespace {

// The operations passed in capture the export's arguments by reference, so they are valid only
// until the export returns; CallSession must be finished with them by then.
template <class Op>
QX_LONG OnSession(QX_LONG lUserID, Op&& op) {
    return g_PTZObjectList.CallSession(lUserID, std::forward<Op>(op));
}

// A system control request with the given code, flag and body.
QX_LONG Control(QX_LONG lUserID, int code, int flag, const char* body) {
    // A null body is sent as an empty one. Several callers pass a pointer into a local string that
    // dies when they return, so the pointer must not be kept past this call.
    return OnSession(lUserID, [&](CPTZControlClass& c) { return c.SendControlMessage(code, flag, body ? body : ""); });
}

// The device's sound-file requests put each attribute on a line of its own behind runs of tabs;
// the runs are part of the text the device is sent.
std::string Tabs(int n) { return std::string(static_cast<size_t>(n), '\t'); }
// Sound-file requests are built in a buffer of this size, the terminating NUL included.
constexpr size_t kSoundFileBodySize = 1024;

// The buffer has one byte more than the escaped text for the terminator XmlEscape writes; pop_back
// then drops it, so size() is the text alone. An escaped length of 7 means 8 bytes, then 7. The
// text must not be null, because strlen reads it first.
std::string XmlEscaped(const char* text) {
    std::string out(XmlEscapedLength(text, strlen(text)) + 1, '\0');
    XmlEscape(&out[0], out.size(), text);
    out.pop_back();
    return out;
}

// The words of the pan-tilt-zoom commands; null for a command that has none.
const char* PtzCommandWord(int command) {
    // Command 25 has no entry and yields null, as does any code outside 11 to 26. The words go
    // into the request exactly as spelled, mixed case included. The words are string literals, so
    // the returned pointer stays valid.
    static const struct {
        int command;
        const char* word;
    } kWords[] = {
        {11, "zoomtele"},       {12, "zoomwide"},        {13, "FocusNearAutoOff"}, {14, "FocusFarAutoOff"},
        {15, "IrisOpenAutoOff"}, {16, "IrisCloseAutoOff"}, {17, "up"},               {18, "down"},
        {19, "left"},           {20, "right"},           {21, "left_up"},          {22, "right_up"},
        {23, "left_down"},      {24, "right_down"},      {26, "stop"},
    };
    for (const auto& w : kWords)
        if (w.command == command) return w.word;
    return nullptr;
}

// Only 8, 9 and 39 have a word; the null for other codes is what PTZPreset turns into
// ERR_PTZ_CMD_ERROR.
const char* PtzPresetWord(int operation) {
    switch (operation) {
    case 8:
        return "setpreset";
    case 9:
        return "clearpreset";
    case 39:
        return "callpreset";
    default:
        return nullptr;
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Configuration by command code

QX_NETSDK_API QX_LONG QX_NETSDK_IPC_GetDVRConfig(QX_LONG lUserID, int code, int /*reserved*/, char* body,
                                                 int /*reserved2*/, int /*reserved3*/) {
    // Although body is a non-const pointer, it is used here only as request input, with null taken
    // as empty; the reserved arguments are ignored. The logged time covers the session call alone.
    QX_SDK_LOG(__func__, "%s(%d) start...", __func__, static_cast<int>(lUserID));
    const uint32_t start = plat::TickCount32();
    const QX_LONG result =
        OnSession(lUserID, [&](CPTZControlClass& c) { return c.GetDeviceConfig(code, body ? body : ""); });
    QX_SDK_LOG(__func__, "%s(%d) end,use tick=%d...", __func__, static_cast<int>(lUserID),
               static_cast<int>(plat::TickCount32() - start));
    return result;
}

// Passes a null body, which the general call turns into an empty one, and so gets its timing log
// lines as well.
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_GetDeviceConfig(QX_LONG lUserID, int code) {
    return QX_NETSDK_IPC_GetDVRConfig(lUserID, code, 0, nullptr, 0, 0);
}

QX_NETSDK_API QX_LONG QX_NETSDK_IPC_GetDeviceAbility(QX_LONG lUserID) {
    QX_ENTRY_LOG(__func__, lUserID);
    // The ability query is an ordinary configuration read with the fixed code 1020 and no body.
    return OnSession(lUserID, [](CPTZControlClass& c) { return c.GetDeviceConfig(1020, ""); });
}

QX_NETSDK_API QX_LONG QX_NETSDK_IPC_SetDVRConfig(QX_LONG lUserID, int code, int /*reserved*/, const char* xml,
                                                 int /*length*/) {
    QX_ENTRY_LOG(__func__, lUserID);
    // The length argument is not used, so xml must be NUL-terminated; null is refused before the
    // session is looked up.
    if (!xml) return ERR_INPUT_PARAM_ERROR;
    return OnSession(lUserID, [&](CPTZControlClass& c) { return c.SetDeviceConfig(code, xml); });
}

// Hosts link to this exported name as it is spelled, so changing it would break them. The length
// is passed along, but the call below ignores it.
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_SetDevcieConfig(QX_LONG lUserID, int code, const char* xml, int length) {
    return QX_NETSDK_IPC_SetDVRConfig(lUserID, code, 0, xml, length);
}

// ---------------------------------------------------------------------------------------------
// System control

QX_NETSDK_API QX_LONG QX_NETSDK_IPC_SystemControl(QX_LONG lUserID, int code, int flag, const char* body) {
    // The general form: code, flag and body come from the host. The exports below for reboot,
    // restore and the like take the same path with fixed codes.
    QX_ENTRY_LOG(__func__, lUserID);
    return Control(lUserID, code, flag, body);
}

QX_NETSDK_API QX_LONG QX_NETSDK_IPC_RebootDVR(QX_LONG lUserID) {
    QX_ENTRY_LOG(__func__, lUserID);
    return Control(lUserID, 1007, 0, "");
}

QX_NETSDK_API QX_LONG QX_NETSDK_IPC_RestoreConfig(QX_LONG lUserID) {
    QX_ENTRY_LOG(__func__, lUserID);
    return Control(lUserID, 1002, 0, "");
}

QX_NETSDK_API QX_LONG QX_NETSDK_IPC_CreateIFrame(QX_LONG lUserID, int stream) {
    QX_ENTRY_LOG(__func__, lUserID);
    // The release flag is tested here, ahead of the session call, so that a request after Cleanup
    // gets this error and its own log line.
    if (g_PTZObjectList.m_bHaveEnterRelease.load()) {
        QX_DEBUG("CPTZObjectList::CreateIFrame", &g_PTZObjectList,
                 "CPTZObjectList::CreateIFrame(): lUserID=%ld, err=ERR_DLL_NOINITORRELEASE_ERROR",
                 static_cast<long>(lUserID));
        return ERR_DLL_NOINITORRELEASE_ERROR;
    }
    return OnSession(lUserID, [&](CPTZControlClass& c) { return c.CreateIFrame(stream); });
}

QX_NETSDK_API QX_LONG QX_NETSDK_IPC_FormatDisk(QX_LONG lUserID, int disk) {
    QX_ENTRY_LOG(__func__, lUserID);
    static const char* const kDisks[] = {
        "<REQUEST_PARAM\nDevName=\"sd1\" \n/>",
        "<REQUEST_PARAM\nDevName=\"sd2\" \n/>",
        "<REQUEST_PARAM\nDevName=\"usb\" \n/>",
    };
    // The range test comes before the array access. Disks 0, 1 and 2 pick sd1, sd2 and usb;
    // another number is not refused but sends code 1017 with an empty body.
    return Control(lUserID, 1017, 0, disk >= 0 && disk <= 2 ? kDisks[disk] : "");
}

QX_NETSDK_API QX_LONG QX_NETSDK_IPC_GetFormatProgress(void) {
    QX_ENTRY_LOG(__func__, 0);
    return -1;
}

QX_NETSDK_API QX_LONG QX_NETSDK_IPC_SearchOEMMp3File(QX_LONG lUserID, int page) {
    QX_ENTRY_LOG(__func__, lUserID);
    // Only the page number varies, and being an integer it needs no escaping; both size limits are
    // always sent as -1.
    const std::string body = "<REQUEST_PARAM\n" + Tabs(5) + " " + Tabs(6) + "MediaType=\"OEMMP3\"\n" + Tabs(17) +
                             "MinSize=\"-1\"\n" + Tabs(23) + "MaxSize=\"-1\"\n" + Tabs(29) +
                             StrFormat("Page=\"%d\"", page) + "\n" + Tabs(35) + "/>";
    QX_DEBUG("CPTZObjectList::SearchOEMMp3File", &g_PTZObjectList, "CPTZObjectList::SearchOEMMp3File msgCode = %s",
             MaskSecrets(body.c_str()).c_str());
    return Control(lUserID, 1021, 0, body.c_str());
}

QX_NETSDK_API QX_LONG QX_NETSDK_IPC_PlayMp3File(QX_LONG lUserID, const char* fileName, int playTimes) {
    QX_ENTRY_LOG(__func__, lUserID);
    // This test must come first, since XmlEscaped measures the name with strlen.
    if (!fileName) return ERR_INPUT_PARAM_ERROR;
    // The name is escaped so that a quote or ampersand in it cannot end the attribute or spoil the
    // XML. The size test that follows therefore counts escaped characters, and the 45 tabs too: a
    // body of 1023 bytes still fits with its NUL, one of 1024 is refused.
    const std::string body = "<REQUEST_PARAM\n" + Tabs(5) + " " + Tabs(5) + " " +
                             StrFormat("FileName=\"%s\"", XmlEscaped(fileName).c_str()) + "\n" + Tabs(10) + " " +
                             Tabs(5) + " " + StrFormat("PlayTimes=\"%d\"", playTimes) + "\n" + Tabs(15) + " " +
                             Tabs(5) + " " + "/>";
    // Refused rather than cut: a cut name would play another file, or none.
    if (body.size() >= kSoundFileBodySize) return ERR_INPUT_PARAM_ERROR;
    return Control(lUserID, 1083, 0, body.c_str());
}

QX_NETSDK_API QX_LONG QX_NETSDK_IPC_StopPlayMp3File(QX_LONG lUserID) {
    QX_ENTRY_LOG(__func__, lUserID);
    return Control(lUserID, 1084, 0, "");
}

QX_NETSDK_API QX_LONG QX_NETSDK_IPC_GetPlayAudioStatus(QX_LONG lUserID) {
    QX_ENTRY_LOG(__func__, lUserID);
    return Control(lUserID, 1087, 0, "");
}

QX_NETSDK_API QX_LONG QX_NETSDK_IPC_GetIOInPutStatus(QX_LONG lUserID, int channel) {
    QX_ENTRY_LOG(__func__, lUserID);
    return OnSession(lUserID, [&](CPTZControlClass& c) { return c.GetIOInputStatus(channel); });
}

QX_NETSDK_API QX_LONG QX_NETSDK_IPC_GetIOOutPutStatus(QX_LONG lUserID, int channel) {
    QX_ENTRY_LOG(__func__, lUserID);
    return OnSession(lUserID, [&](CPTZControlClass& c) { return c.GetIOOutputStatus(channel); });
}

// ---------------------------------------------------------------------------------------------
// Serial port

QX_NETSDK_API QX_LONG QX_NETSDK_IPC_SerialStart(QX_LONG lUserID, SerialDataCallBack fn, void* user) {
    QX_ENTRY_LOG(__func__, lUserID);
    // The start request is handed over as a function instead of being sent here, so the list
    // controls when it goes out relative to storing the callback. It captures lUserID by reference
    // and is valid only during this call.
    return g_PTZObjectList.RegisterSerialDataCallBack(fn, user, [&] { return Control(lUserID, 1035, 0, ""); });
}

QX_NETSDK_API QX_LONG QX_NETSDK_IPC_SerialSend(QX_LONG lUserID, int /*reserved*/, const char* data) {
    QX_ENTRY_LOG(__func__, lUserID);
    // The started test and the write run inside one session operation, on the same connection
    // object. Without a started serial port nothing is written and the caller gets
    // ERR_SERIAL_NOT_START_ERROR.
    return OnSession(lUserID, [&](CPTZControlClass& c) {
        return c.IsSerialStarted() ? c.WritePTZString(data) : ERR_SERIAL_NOT_START_ERROR;
    });
}

QX_NETSDK_API QX_LONG QX_NETSDK_IPC_SerialStop(QX_LONG lUserID) {
    QX_ENTRY_LOG(__func__, lUserID);
    // Sends only the stop code; the callback registered by SerialStart is not touched here.
    return Control(lUserID, 1036, 0, "");
}

// ---------------------------------------------------------------------------------------------
// Pan-tilt-zoom

QX_NETSDK_API QX_LONG QX_NETSDK_IPC_PTZControl(QX_LONG lUserID, int command, int tiltSpeed, int panSpeed) {
    QX_ENTRY_LOG(__func__, lUserID);
    const char* word = PtzCommandWord(command);
    if (!word) return ERR_PTZ_CMD_ERROR;
    // The arguments come tilt first, but the request names pan first. Command 17 with tiltSpeed 3
    // and panSpeed 5 gives the word up, panspeed 5 and tiltspeed 3. The speeds are not
    // range-checked here.
    const std::string body =
        StrFormat("<xml>\n<cmd>%s</cmd><panspeed>%d</panspeed><tiltspeed>%d</tiltspeed></xml>", word, panSpeed, tiltSpeed);
    // Going through the exported call means a second entry line in the log for one movement.
    return QX_NETSDK_IPC_PTZControlEx(lUserID, body.c_str());
}

QX_NETSDK_API QX_LONG QX_NETSDK_IPC_PTZPreset(QX_LONG lUserID, int operation, unsigned int preset) {
    QX_ENTRY_LOG(__func__, lUserID);
    const char* word = PtzPresetWord(operation);
    if (!word) return ERR_PTZ_CMD_ERROR;
    // Presets run from 0 to 255. The parameter is unsigned, so a host passing -1 arrives as
    // 4294967295 and is refused here too. The operation is tested earlier, so when both are bad
    // the command error is the one returned.
    if (preset >= 256) return ERR_INPUT_PARAM_ERROR;
    const std::string body =
        StrFormat("<xml>\n<cmd>%s</cmd><preset>%d</preset><flag>1</flag></xml>\n", word, static_cast<int>(preset));
    return QX_NETSDK_IPC_PTZControlEx(lUserID, body.c_str());
}

QX_NETSDK_API QX_LONG QX_NETSDK_IPC_PTZControlEx(QX_LONG lUserID, const char* xml) {
    QX_ENTRY_LOG(__func__, lUserID);
    // Same write as SerialSend, but with no test that the serial port was started: movement
    // commands do not depend on it.
    return OnSession(lUserID, [&](CPTZControlClass& c) { return c.WritePTZString(xml); });
}

// ---------------------------------------------------------------------------------------------
// User data

QX_NETSDK_API QX_LONG QX_NETSDK_IPC_GetUserData(QX_LONG lUserID, char* buffer, int* length) {
    QX_ENTRY_LOG(__func__, lUserID);
    // Only the length pointer is checked here; buffer goes to the session as given.
    if (!length) return ERR_INPUT_PARAM_ERROR;
    return OnSession(lUserID, [&](CPTZControlClass& c) { return c.GetUserData(buffer, length); });
}

QX_NETSDK_API QX_LONG QX_NETSDK_IPC_SetUserData(QX_LONG lUserID, const unsigned char* data, int length) {
    QX_ENTRY_LOG(__func__, lUserID);
    // Null data gives plain -1, a negative length the parameter error, and null is tested first. A
    // length of 0 passes.
    if (!data) return -1;
    if (length < 0) return ERR_INPUT_PARAM_ERROR;
    return OnSession(lUserID, [&](CPTZControlClass& c) { return c.SetUserData(data, length); });
}

// ---------------------------------------------------------------------------------------------
// Reconnection

QX_NETSDK_API QX_LONG QX_NETSDK_IPC_SetAutoReconnect(QX_LONG lUserID, int enable) {
    QX_ENTRY_LOG(__func__, lUserID);
    // Handle 0 addresses the list-wide setting instead of a session: it is only stored here, with
    // no call into sessions already open, and refused once the release flag is up. Any other
    // handle changes that one session.
    if (lUserID == 0) {
        if (g_PTZObjectList.m_bHaveEnterRelease.load()) return ERR_DLL_NOINITORRELEASE_ERROR;
        g_PTZObjectList.m_bAutoReconnect = enable;
        return 0;
    }
    return OnSession(lUserID, [&](CPTZControlClass& c) { return c.SetAutoReconnect(enable); });
}

QX_NETSDK_API QX_LONG QX_NETSDK_IPC_Reconnect(QX_LONG lUserID) {
    QX_ENTRY_LOG(__func__, lUserID);
    // Reconnection is a restart of the session's existing connection object, so the host goes on
    // using the same handle.
    return OnSession(lUserID, [](CPTZControlClass& c) { return c.Restart(); });
}
