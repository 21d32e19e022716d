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

#endif /* QXNETSDK_QX_AUDIO_H */
