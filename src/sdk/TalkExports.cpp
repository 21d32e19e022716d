// The exported talk and audio capture: the talk format and mode, the sessions that take part, the
// device's talk start and stop, the PC's sound capture, the host's own audio, and invited streams
// of encoded audio. Each runs one operation of the session list.
#include "qxnetsdk.h"
#include "sdk/QxNetSdkDll.h"
#include "session/PTZObjectList.h"

QX_NETSDK_API QX_LONG QX_NETSDK_IPC_StartTalk(int talkMode, int audioType, int sampleRate, int bitsPerSample,
                                              int channels) {
    // The entry line has room for one integer, so of the five arguments only audioType is logged.
    // There is no session handle here: sessions are named separately through AddTalk and
    // RemoveTalk.
    QX_ENTRY_LOG("QX_NETSDK_IPC_StartTalk", audioType);
    return g_PTZObjectList.StartTalk(talkMode, audioType, sampleRate, bitsPerSample, channels);
}

QX_NETSDK_API QX_LONG QX_NETSDK_IPC_StopTalk(void) {
    QX_ENTRY_LOG("QX_NETSDK_IPC_StopTalk", 0);
    return g_PTZObjectList.StopTalk();
}

QX_NETSDK_API QX_LONG QX_NETSDK_IPC_StartAudioCapture(int sampleRate, int bitsPerSample, int channels,
                                                      CaptureAudioCallBack fn, void* user) {
    // Capture has its own format arguments and callback and takes no session handle; unlike the
    // talk calls it writes no entry line.
    return g_PTZObjectList.StartAudioCapture(sampleRate, bitsPerSample, channels, fn, user);
}

QX_NETSDK_API QX_LONG QX_NETSDK_IPC_StopAudioCapture(void) { return g_PTZObjectList.StopAudioCapture(); }

QX_NETSDK_API QX_LONG QX_NETSDK_IPC_AddTalk(QX_LONG lUserID) {
    QX_ENTRY_LOG("QX_NETSDK_IPC_AddTalk", lUserID);
    return g_PTZObjectList.AddTalk(lUserID);
}

QX_NETSDK_API QX_LONG QX_NETSDK_IPC_RemoveTalk(QX_LONG lUserID) {
    QX_ENTRY_LOG("QX_NETSDK_IPC_RemoveTalk", lUserID);
    return g_PTZObjectList.RemoveTalk(lUserID);
}

QX_NETSDK_API QX_LONG QX_NETSDK_IPC_StartVoiceCom(QX_LONG lUserID, int, int, int, int) {
    QX_ENTRY_LOG("QX_NETSDK_IPC_StartVoiceCom", lUserID);
    // The four unnamed integers are accepted and ignored. Only the session handle reaches the
    // list, so a host cannot choose the audio format through this call.
    return g_PTZObjectList.StartVoiceCom(lUserID);
}

QX_NETSDK_API QX_LONG QX_NETSDK_IPC_StopVoiceCom(QX_LONG lUserID) {
    QX_ENTRY_LOG("QX_NETSDK_IPC_StopVoiceCom", lUserID);
    return g_PTZObjectList.StopVoiceCom(lUserID);
}

QX_NETSDK_API QX_LONG QX_NETSDK_IPC_InputAudioData(int audioType, const void* data, int length) {
    // The type goes with each block of data, and length describes that block alone. No entry line
    // is written for a call.
    return g_PTZObjectList.InputAudioData(audioType, data, length);
}

QX_NETSDK_API QX_LONG QX_NETSDK_IPC_AddInviteAudioStream(void** handle) {
    // The new stream's handle comes back through the pointer, while the return value carries the
    // result code. That handle is what RemoveInviteAudioStream and SetEncodeAudioCallBack take.
    return g_PTZObjectList.AddInviteAudioStream(handle);
}

QX_NETSDK_API QX_LONG QX_NETSDK_IPC_RemoveInviteAudioStream(void* handle) {
    return g_PTZObjectList.RemoveInviteAudioStream(handle);
}

QX_NETSDK_API QX_LONG QX_NETSDK_IPC_SetEncodeAudioCallBack(void* handle, EncodeAudioCallBack fn) {
    // The callback belongs to one stream handle, and no user pointer can be given with it.
    return g_PTZObjectList.SetEncodeAudioCallBack(handle, fn);
}
