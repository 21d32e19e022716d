/* Talk audio and the host's audio streams. */
#ifndef QXNETSDK_QX_AUDIO_H
#define QXNETSDK_QX_AUDIO_H

#include "qx_types.h"

/* Frame code of every piece of encoded audio handed to an encoded-audio callback. */
#define AUDIO_FRAME_ENCODED 0x10000002

/* Receives the captured audio of an invited stream, encoded: frameCode is AUDIO_FRAME_ENCODED,
 * data one G.711 mu-law block or one AAC frame with its ADTS header, valid only during the call.
 * Called on the capture thread. */
typedef void(QX_CALLBACK* EncodeAudioCallBack)(int frameCode, const char* data, int len);

/* Receives every captured block while set by QX_NETSDK_IPC_StartAudioCapture: 16-bit linear PCM
 * in the format the capture was opened with, valid only during the call. Called on the capture
 * thread with no lock of the library held; while it is set no talk or invited stream gets the audio. */
typedef void(QX_CALLBACK* CaptureAudioCallBack)(const void* pcm, int length, void* user);

/* Talk format and mode for the whole library. talkMode 0: UDP, 1: over each session's control link,
 * 2: multicast to a group chosen here (239.123.x.y, port 12306). audioType: 0 G.711 mu-law, 1 AAC,
 * 2 G.711 A-law, 3 PCM. Stops a talk and a capture in progress first. Modes 0 and 1 accept any
 * values (0); mode 2 needs a positive rate, bit count and channel count (ERR_AUDIO_PARAM_ERROR). */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_StartTalk(int talkMode, int audioType, int sampleRate, int bitsPerSample,
                                              int channels);
/* Ends the talk of every session, the capture and the multicast talk. 0. */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_StopTalk(void);
/* Captures the PC's microphone. Values of 0 or less take the talk format. With fn set the captured
 * blocks go to fn alone; with fn NULL they go to the talk and the invited streams. 0,
 * ERR_AUDIO_PARAM_ERROR, ERR_AUDIO_CAPTURE_OPEN_ERROR or a capture start code. */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_StartAudioCapture(int sampleRate, int bitsPerSample, int channels,
                                                      CaptureAudioCallBack fn, void* user);
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_StopAudioCapture(void);
/* Makes the session receive the talk audio (nothing to do in multicast mode). 0,
 * ERR_INVALID_USERID_ERROR, ERR_AUDIO_PARAM_ERROR (no talk format yet). */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_AddTalk(QX_LONG lUserID);
/* Ends the session's talk and takes it out of the talk: the talk stop's result, or ERR_INVALID_USERID_ERROR. */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_RemoveTalk(QX_LONG lUserID);
/* Asks the session's device to start the talk in the format of QX_NETSDK_IPC_StartTalk (the four
 * integers are not used); until it does, the session drops the audio it is given. */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_StartVoiceCom(QX_LONG lUserID, int reserved1, int reserved2, int reserved3,
                                                  int reserved4);
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_StopVoiceCom(QX_LONG lUserID);
/* Feeds the host's own audio (of the given audio type) to the multicast talk or to every talking
 * session. 0; ERR_INPUT_PARAM_ERROR without data. */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_InputAudioData(int audioType, const void* data, int length);
/* Opens a stream of the captured audio encoded in the talk's codec (AAC for type 1, G.711 mu-law
 * otherwise) and writes its handle into *handle. 0, ERR_NO_AUDIO_CAPTURE_ERROR (no capture started
 * yet), ERR_AUDIO_PARAM_ERROR (no talk format), ERR_ALLOC_MEMORY_ERROR. */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_AddInviteAudioStream(void** handle);
/* 0, or ERR_INVALID_USERID_ERROR for an unknown handle. */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_RemoveInviteAudioStream(void* handle);
/* Where the stream's encoded audio goes (NULL stops delivery). 0, or ERR_INVALID_USERID_ERROR. */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_SetEncodeAudioCallBack(void* handle, EncodeAudioCallBack fn);

#endif /* QXNETSDK_QX_AUDIO_H */
