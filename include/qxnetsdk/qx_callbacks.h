/* Host callbacks and their registration.
 *
 * Every device session reports through callbacks the host registers here: link events, PTZ
 * replies and alarm items through the status-event callback, replies to control and configuration
 * requests through the auxiliary-reply callback, serial-port data through the serial-data
 * callback (registered by QX_NETSDK_IPC_SerialStart), playback data through the playback-data
 * callback and playback replies through the single play-action callback.
 *
 * Several parties may register in one table under different user values: every registered
 * callback receives every event of every session, in ascending order of its user value (compared
 * as unsigned numbers), and lUserID tells which session the event came from. The callbacks of
 * these four tables run on the session's own link thread (the events of a transfer over a
 * separate transfer connection on that transfer's thread) while the lock of their table is held:
 * a slow callback holds up every session's deliveries to that table. A callback may register or
 * remove entries of its own table; the change takes effect from the next delivery. Pointers
 * handed to a callback (texts, bodies, alarm items, playback buffers, the information record) are
 * valid only during the call.
 *
 * A callback may call the exports. QX_NETSDK_IPC_Logout, QX_NETSDK_IPC_LogoutAll and
 * QX_NETSDK_IPC_Cleanup do not wait there for a session that is delivering: it ends once the
 * callback has returned. In a status-event callback the calls that would wait for a library
 * thread whose next report waits for that callback do not wait either:
 * QX_NETSDK_IPC_GetUserData only queues its request and returns at once with *length 0 (the
 * answer reaches the auxiliary-reply callback), and QX_NETSDK_IPC_StopGetFile and
 * QX_NETSDK_IPC_CloseUpgradeHandle end the transfer without waiting for its transfer thread (its
 * end event follows once the callback has returned; qx_transfer.h).
 */
#ifndef QXNETSDK_QX_CALLBACKS_H
#define QXNETSDK_QX_CALLBACKS_H

#include "qx_types.h"

/* One reported alarm, a 168-byte record (qxnetsdk/qx_alarm.h). */
struct AlarmItem;

/* The information record handed with every piece of playback data (24 bytes). */
typedef struct ReplayDataInfo {
    int32_t KeyFrame;   /* 1 for a key frame; 0 for parameter records */
    int32_t Reserved1;  /* 0 */
    double TimeStamp;   /* the frame's time stamp; 0 for parameter records */
    void* User;         /* the user value the playback-data callback was registered with */
#if UINTPTR_MAX == 0xFFFFFFFFu
    int32_t Reserved2;  /* 0 */
#endif
} ReplayDataInfo;

/* Link events (code: a LINK_EVENT_* value of qx_events.h, data: its char text), PTZ replies and
 * alarm items (code LINK_EVENT_ALARM, data: one struct AlarmItem). A reply to a PTZ command comes
 * as LINK_EVENT_PTZ_CMD_REPLY (data: the reply body) or LINK_EVENT_PTZ_CMD_REPLY_EMPTY, after a
 * LINK_EVENT_REQUEST_SENT; a refused one as LINK_EVENT_PTZ_FAILED; any other PTZ reply with its
 * reply code as code and its body as data. */
typedef void(QX_CALLBACK* StatusEventCallBack)(QX_LONG lUserID, int code, void* data, void* user);

/* Replies to control and configuration requests. codeAndFlag holds the request code in its low
 * 24 bits and the reply flag in its high 8 bits (0 there: the device accepted the request); body
 * is the reply's body text, "" when it had none. After a reboot (1007) or a factory reset (1027)
 * the next login adds a reply of that code with flag 1. Replies to uploads, downloads and file
 * removals come as link events instead. */
typedef void(QX_CALLBACK* AUXResponseCallBack)(QX_LONG lUserID, int codeAndFlag, const char* body, void* user);

/* Serial-port data from the device: an alarm record whose Alarm_code is ALARM_CODE_SERIAL_DATA
 * (its Alarm_data holds the data); size is 168. */
typedef void(QX_CALLBACK* SerialDataCallBack)(QX_LONG lUserID, struct AlarmItem* item, int size, void* user);

/* Playback parameters and media (kind and data as qx_transfer.h describes). The user value
 * travels in info->User; each callback gets a record of its own. */
typedef void(QX_CALLBACK* ReplayDataCallBack)(QX_LONG lUserID, int kind, void* data, int length,
                                              ReplayDataInfo* info);

/* Replies to playback starts and controls (code and flag as qx_transfer.h describes). Runs on the
 * link thread with no lock held; its return value is not used. */
typedef int(QX_CALLBACK* PlayActionEventCallBack)(QX_LONG lUserID, int code, int flag, const char* body,
                                                  void* user);

/* Registrations of the status-event and auxiliary-reply callbacks: fn not NULL makes fn the
 * callback under user (replacing one registered under the same user value); fn NULL removes the
 * one under user, and (NULL, NULL) with exactly one registered removes that one whatever its user
 * value. They work at any time, also before QX_NETSDK_IPC_Init and after QX_NETSDK_IPC_Cleanup
 * (which empties both tables). 0. */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_SetStatusEventCallBack(StatusEventCallBack fn, void* user);
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_SetAUXResponseCallBack(AUXResponseCallBack fn, void* user);

/* Playback data: fn not NULL makes fn the callback under user, fn NULL removes the one under user.
 * 0, or ERR_DLL_NOINITORRELEASE_ERROR after QX_NETSDK_IPC_Cleanup. */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_SetReplayDataCallBack(ReplayDataCallBack fn, void* user);

/* The single play-action callback and its user value (fn NULL switches it off); a replacement
 * takes effect with the next reply. 0, or ERR_DLL_NOINITORRELEASE_ERROR after
 * QX_NETSDK_IPC_Cleanup. */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_SetPlayActionEventCallBack(PlayActionEventCallBack fn, void* user);

#endif /* QXNETSDK_QX_CALLBACKS_H */
