/* Talk audio and the host's audio streams.
 *
 * A talk: QX_NETSDK_IPC_StartTalk sets the format and mode for the whole library,
 * QX_NETSDK_IPC_AddTalk puts a session into the talk, QX_NETSDK_IPC_StartVoiceCom asks its device
 * to start, and the audio comes from the PC's microphone (QX_NETSDK_IPC_StartAudioCapture with fn
 * NULL) or from the host (QX_NETSDK_IPC_InputAudioData). The device's answer reaches the
 * status-event callback on the session's link thread: LINK_EVENT_TALK_STARTED, or
 * LINK_EVENT_TALK_FAILED (after LINK_EVENT_TALK_BUSY, _PARAM_ERROR or _DISABLED when the device
 * says why); in modes 0 and 1 the link then asks again every 10 seconds until
 * QX_NETSDK_IPC_StopVoiceCom. The library transcodes the audio to what each device asks for and
 * sends it. After QX_NETSDK_IPC_Cleanup every call here answers ERR_DLL_NOINITORRELEASE_ERROR.
 */
#ifndef QXNETSDK_QX_AUDIO_H
#define QXNETSDK_QX_AUDIO_H

#include "qx_types.h"

/* Frame code of every piece of encoded audio handed to an encoded-audio callback. */
#define AUDIO_FRAME_ENCODED 0x10000002

/* Receives the captured audio of an invited stream, encoded: frameCode is AUDIO_FRAME_ENCODED,
 * data one G.711 mu-law block or one AAC frame with its ADTS header, valid only during the call.
 * Called on the capture thread while the list of invited streams is held; it may remove streams,
 * its own too (no callback of a removed stream follows). */
typedef void(QX_CALLBACK* EncodeAudioCallBack)(int frameCode, const char* data, int len);

/* Receives every captured block while set by QX_NETSDK_IPC_StartAudioCapture: 16-bit linear PCM
 * in the format the capture was opened with, valid only during the call. Called on the capture
 * thread with no lock of the library held; while it is set no talk or invited stream gets the audio. */
typedef void(QX_CALLBACK* CaptureAudioCallBack)(const void* pcm, int length, void* user);

/* Talk format and mode for the whole library. talkMode 0: UDP, 1: over each session's control link,
 * 2: multicast to a group chosen here (239.123.x.y, port 12306). audioType: 0 G.711 mu-law, 1 AAC,
 * 2 G.711 A-law, 3 PCM. Stops a talk and a capture in progress first (QX_NETSDK_IPC_StopTalk).
 * Modes 0 and 1 accept any values (0); mode 2 needs a positive rate, bit count and channel count
 * (ERR_AUDIO_PARAM_ERROR) and starts the multicast sender at once. */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_StartTalk(int talkMode, int audioType, int sampleRate, int bitsPerSample,
                                              int channels);
/* Ends the talk of every session and takes them out of the talk, stops the capture and ends the
 * multicast talk; the talk format stays. 0. */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_StopTalk(void);
/* Captures the PC's microphone, replacing a capture in progress. When any of the three values is
 * 0 or less all three come from the talk format. With fn set the captured blocks go to fn alone;
 * with fn NULL they go to the talk and the invited streams. 0; ERR_AUDIO_PARAM_ERROR (no format);
 * ERR_AUDIO_CAPTURE_OPEN_ERROR; ERR_AUDIO_CAPTURE_START_ERROR or an ERR_CAPTURE_* code when the
 * capture could not start. */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_StartAudioCapture(int sampleRate, int bitsPerSample, int channels,
                                                      CaptureAudioCallBack fn, void* user);
/* Stops the capture, waits for the capture thread and drops its callback. 0. */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_StopAudioCapture(void);
/* Makes the session receive the talk audio. 0 (also, with nothing done, in multicast mode),
 * ERR_INVALID_USERID_ERROR, ERR_AUDIO_PARAM_ERROR (no talk format yet). */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_AddTalk(QX_LONG lUserID);
/* Takes the session out of the talk and ends its talk with the device: 0, ERR_NOT_TALKING_ERROR
 * (it was in the talk but had not started), ERR_INVALID_USERID_ERROR (not in the talk). */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_RemoveTalk(QX_LONG lUserID);
/* Asks the session's device to start the talk in the format and mode of QX_NETSDK_IPC_StartTalk
 * (the four integers are not used); until the device accepts, the session drops the audio it is
 * given. 0 queued; ERR_TALKING_ERROR (already asked); ERR_NOT_CONNECTED_ERROR,
 * ERR_NOT_LOGIN_ERROR; ERR_INPUT_PARAM_ERROR (a talk mode other than 0, 1, 2);
 * ERR_INVALID_USERID_ERROR. */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_StartVoiceCom(QX_LONG lUserID, int reserved1, int reserved2, int reserved3,
                                                  int reserved4);
/* Asks the device to stop the talk (LINK_EVENT_TALK_STOPPED or LINK_EVENT_TALK_STOP_FAILED
 * follows) and waits for the session's talk threads; the session stays in the talk. 0,
 * ERR_NOT_TALKING_ERROR, ERR_INVALID_USERID_ERROR. */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_StopVoiceCom(QX_LONG lUserID);
/* Feeds the host's own audio (audioType as in QX_NETSDK_IPC_StartTalk) to the multicast talk or
 * to every session in the talk; the data is used during the call only. 0; ERR_INPUT_PARAM_ERROR
 * for NULL data or a length of 0 or less. */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_InputAudioData(int audioType, const void* data, int length);
/* Opens a stream of the captured audio encoded in the talk's codec (AAC for type 1, G.711 mu-law
 * otherwise), restarting the capture if it was stopped, and writes its handle into *handle (NULL
 * on failure). 0, ERR_INPUT_PARAM_ERROR (handle NULL), ERR_NO_AUDIO_CAPTURE_ERROR (no capture
 * started yet), ERR_AUDIO_PARAM_ERROR (no talk format), ERR_ALLOC_MEMORY_ERROR. */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_AddInviteAudioStream(void** handle);
/* Closes the stream; its callback is not called again. 0, or ERR_INVALID_USERID_ERROR for an
 * unknown handle. */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_RemoveInviteAudioStream(void* handle);
/* Where the stream's encoded audio goes (NULL stops delivery). 0, or ERR_INVALID_USERID_ERROR. */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_SetEncodeAudioCallBack(void* handle, EncodeAudioCallBack fn);

#endif /* QXNETSDK_QX_AUDIO_H */
