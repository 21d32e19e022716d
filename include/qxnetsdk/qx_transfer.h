/* File transfer (firmware upgrade, configuration and sound files up, files down) and playback of
 * the recordings stored on a device.
 *
 * File transfer. A session moves one file at a time. A start call checks its arguments, queues
 * the request and returns; the device's answer decides how the data travels, and the end of the
 * transfer reaches the status-event callback as LINK_EVENT_UPLOAD_OK / LINK_EVENT_UPLOAD_FAILED or
 * LINK_EVENT_DOWNLOAD_OK / LINK_EVENT_DOWNLOAD_FAILED with a RESPONSE_PARAM text naming the files
 * (names XML-escaped), progress as LINK_EVENT_UPLOAD_PROGRESS / LINK_EVENT_DOWNLOAD_PROGRESS.
 * These events come from the session's transfer thread when the data moves over the separate
 * transfer connection the device names, from the session's link thread when it moves in-band. A
 * download is written to the local name followed by ".tmp" and takes the local name only when it
 * is complete; a failed or stopped download leaves an existing local file untouched. Local and
 * remote names hold at most 511 bytes; a longer one is refused with ERR_INPUT_PARAM_ERROR, as is a
 * file of 2 GiB or more to upload.
 *
 * Per-session calls return ERR_DLL_NOINITORRELEASE_ERROR after QX_NETSDK_IPC_Cleanup and
 * ERR_INVALID_USERID_ERROR for an unknown handle.
 */
#ifndef QXNETSDK_QX_TRANSFER_H
#define QXNETSDK_QX_TRANSFER_H

#include "qx_types.h"

/* ---- Files and upgrade ---- */

/* Uploads a firmware image (file type 1). NULL path or a file that cannot be read:
 * ERR_FILE_NOT_FOUND_ERROR, also on an unknown handle. Otherwise as the upload calls below. */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_Upgrade(QX_LONG lUserID, const char* path);
/* Uploads a configuration file (type 0), an OEM application (97), an OEM configuration (98) or an
 * OEM sound file (99). 0 queued (before the login too: the request waits for it);
 * ERR_FILE_NOT_FOUND_ERROR; ERR_UPLOAD_BUSY_ERROR or ERR_DOWNLOAD_BUSY_ERROR while a transfer runs;
 * ERR_INPUT_PARAM_ERROR for a path or file beyond the limits above. */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_SetConfigFile(QX_LONG lUserID, const char* path);
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_UploadOEMAppFile(QX_LONG lUserID, const char* path);
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_UploadOEMCfgFile(QX_LONG lUserID, const char* path);
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_UploadOEMMp3File(QX_LONG lUserID, const char* path);
/* Percent of the running upload done; 101 when no transfer runs; ERR_TRANSFER_TYPE_ERROR while a
 * download runs. */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_GetUpgradeProgress(QX_LONG lUserID);
/* 0 an upload runs, 101 no transfer runs, ERR_TRANSFER_TYPE_ERROR a download runs. */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_GetUpgradeState(QX_LONG lUserID);
/* Ends the running transfer, upload or download (a download's partial file is deleted), and
 * waits for the transfer thread. In a status-event callback it does not wait: the transfer
 * thread ends, reporting the transfer's end event, once the callback has returned, and a
 * transfer started meanwhile begins its data after that. 0, or ERR_TRANSFER_IDLE_ERROR when none
 * runs. */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_CloseUpgradeHandle(QX_LONG lUserID);

/* Downloads remoteName from the device. When localPath names an existing directory the file is
 * stored there under the remote name's base name (what follows its last backslash and then its
 * last slash), else under localPath itself. 0 queued; ERR_INPUT_PARAM_ERROR for a NULL name or
 * path, a local name of 512 bytes or more, or a base name that is empty, "." or ".." or holds
 * control characters; ERR_NOT_CONNECTED_ERROR, ERR_NOT_LOGIN_ERROR; ERR_UPLOAD_BUSY_ERROR or
 * ERR_DOWNLOAD_BUSY_ERROR while a transfer runs; ERR_TALKING_ERROR while the session talks. */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_GetFileByName(QX_LONG lUserID, int fileType, const char* remoteName,
                                                  const char* localPath);
/* Downloads the device's configuration file (type 1, /mnt/nand/config.xml) into localPath, or as
 * config.xml into the directory localPath names. Results as QX_NETSDK_IPC_GetFileByName. */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_GetConfigFile(QX_LONG lUserID, const char* localPath);
/* Cancels the download: the device is told (also when nothing runs), the partial file is
 * deleted, and the transfer thread is waited for; a running upload is ended too. In a
 * status-event callback the transfer thread is not waited for, as with
 * QX_NETSDK_IPC_CloseUpgradeHandle. 0, also when nothing runs. */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_StopGetFile(QX_LONG lUserID);
/* 0 a download runs, 101 no transfer runs, ERR_TRANSFER_TYPE_ERROR an upload runs. */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_GetDownloadState(QX_LONG lUserID);
/* Percent of the running download done; 101 idle; ERR_TRANSFER_TYPE_ERROR while an upload runs. */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_GetDownloadPos(QX_LONG lUserID);

/* ---- Playback ----
 *
 * A playback is started by file or by time and then steered with control codes. The device's
 * answers reach the play-action callback (code 0 with the reply body and the device's flag, 0
 * accepted; code 12 when stream parameters came with it; other codes as the device sent them).
 * This callback and the playback-data callback run on the session's link thread. An empty media
 * packet from the device ends the playback (the library sends control code 7). The playback-data
 * callback receives:
 * - kind 2, 3 or 4 with a ReplayStreamInfo (1360 bytes): video and audio parameters, video only,
 *   audio only;
 * - otherwise one whole frame, kind = the frame's stream (0 video): the 20-byte media packet header
 *   of the frame (pack type 17), the frame's data, then a 16-byte trailer of four little-endian
 *   32-bit words: 0x1A2B3C4D, 0, the frame index, and for video the index of the latest key frame
 *   (for other streams the frame's own index). info carries the key-frame flag and the time stamp.
 */

/* Device stream parameters as the device describes them; the library only moves the fields it
 * does not name. */
typedef struct ReplayVideoParam {
    uint8_t Head[32];
    uint8_t Unused[224];  /* neither read nor filled by the library */
    int32_t Fields[5];    /* at 256, 260, 264, 268, 272 */
    uint8_t Block[256];   /* at 276 */
    int32_t Last;         /* at 532 */
} ReplayVideoParam;       /* 536 bytes */

typedef struct ReplayAudioParam {
    uint8_t Head[32];
    uint8_t Unused[224];
    int32_t SampleRate;    /* at 256 */
    int32_t BitsPerSample; /* at 260 */
    int32_t Channels;      /* at 264 */
    int32_t Extra[2];      /* at 268 and 272 */
} ReplayAudioParam;        /* 276 bytes */

typedef struct ReplayStreamInfo {
    uint8_t Reserved[32];
    uint16_t VideoValid; /* 1: Video holds valid parameters */
    uint16_t AudioValid; /* 1: Audio holds valid parameters */
    ReplayVideoParam Video;
    ReplayAudioParam Audio;
    uint8_t Reserved2[512];
} ReplayStreamInfo;      /* 1360 bytes */

#if defined(__cplusplus)
#define QX_TRANSFER_ASSERT(cond, what) static_assert(cond, what)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define QX_TRANSFER_ASSERT(cond, what) _Static_assert(cond, what)
#endif
#ifdef QX_TRANSFER_ASSERT
QX_TRANSFER_ASSERT(sizeof(ReplayVideoParam) == 536, "ReplayVideoParam is 536 bytes");
QX_TRANSFER_ASSERT(offsetof(ReplayVideoParam, Fields) == 256, "ReplayVideoParam.Fields at 256");
QX_TRANSFER_ASSERT(offsetof(ReplayVideoParam, Block) == 276, "ReplayVideoParam.Block at 276");
QX_TRANSFER_ASSERT(offsetof(ReplayVideoParam, Last) == 532, "ReplayVideoParam.Last at 532");
QX_TRANSFER_ASSERT(sizeof(ReplayAudioParam) == 276, "ReplayAudioParam is 276 bytes");
QX_TRANSFER_ASSERT(offsetof(ReplayAudioParam, SampleRate) == 256, "ReplayAudioParam.SampleRate at 256");
QX_TRANSFER_ASSERT(offsetof(ReplayAudioParam, BitsPerSample) == 260, "ReplayAudioParam.BitsPerSample at 260");
QX_TRANSFER_ASSERT(offsetof(ReplayAudioParam, Channels) == 264, "ReplayAudioParam.Channels at 264");
QX_TRANSFER_ASSERT(offsetof(ReplayAudioParam, Extra) == 268, "ReplayAudioParam.Extra at 268");
QX_TRANSFER_ASSERT(sizeof(ReplayStreamInfo) == 1360, "ReplayStreamInfo is 1360 bytes");
QX_TRANSFER_ASSERT(offsetof(ReplayStreamInfo, VideoValid) == 32, "ReplayStreamInfo.VideoValid at 32");
QX_TRANSFER_ASSERT(offsetof(ReplayStreamInfo, AudioValid) == 34, "ReplayStreamInfo.AudioValid at 34");
QX_TRANSFER_ASSERT(offsetof(ReplayStreamInfo, Video) == 36, "ReplayStreamInfo.Video at 36");
QX_TRANSFER_ASSERT(offsetof(ReplayStreamInfo, Audio) == 572, "ReplayStreamInfo.Audio at 572");
QX_TRANSFER_ASSERT(offsetof(ReplayStreamInfo, Reserved2) == 848, "ReplayStreamInfo.Reserved2 at 848");
#undef QX_TRANSFER_ASSERT
#endif

/* Starts a playback of a recording file on the device. 0 queued; ERR_PLAY_BY_TIME_ERROR when the
 * device does not offer playback (or its capability answer has not come yet);
 * ERR_NOT_CONNECTED_ERROR, ERR_NOT_LOGIN_ERROR; ERR_INPUT_PARAM_ERROR for a NULL name or one of
 * 512 bytes or more. */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_PlayDeviceByFile(QX_LONG lUserID, const char* fileName);
/* Starts a playback from a point in time, in seconds as the device counts them. Results as
 * QX_NETSDK_IPC_PlayDeviceByFile. */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_PlayDeviceByTime(QX_LONG lUserID, int time);
/* Control of the running playback: mode 0 playback by file, 1 by time; code 0 to 7 (7 stops;
 * codes 1, 2, 3, 4 and 6 carry value as their parameter, code 5 as the start position). value is
 * the integer itself cast to a pointer, (void*)(intptr_t)n, not a pointer to it. 0 queued;
 * ERR_NO_REPLAY_ERROR before the first start; ERR_NOT_CONNECTED_ERROR, ERR_NOT_LOGIN_ERROR;
 * ERR_PLAY_CMD_ERROR for a code outside 0 to 7; ERR_INPUT_PARAM_ERROR for another mode. */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_ControlPlay(QX_LONG lUserID, int mode, int code, void* value);

#endif /* QXNETSDK_QX_TRANSFER_H */
