/*
 * QxNetSDK: client library for the maker's network video devices (IP cameras, video servers
 * and recorders). Include this one header and link with -lqxnetsdk; it compiles as C and as C++
 * (the G.711/G.726 classes of qxnetsdk/qx_g7xx.h are C++ only).
 *
 * Conventions. Every export has C linkage and the platform's default calling convention, and so
 * have the host's callbacks (QX_CALLBACK is empty here). A device session is named by the nonzero
 * handle a login returns (QX_LONG, a 32-bit id, never an address). Records that cross the
 * interface are plain C structures whose sizes and offsets are checked at compile time. Texts are
 * NUL-terminated and hold GB2312/GBK bytes unless a declaration says otherwise.
 *
 * Results. An export returns 0 on success, or the handle, count, length or percentage its
 * declaration names, and a negative ERR_* code of qxnetsdk/qx_errors.h on failure; the
 * configuration readers return 0 or -1, and a few calls -1 as stated. Requests are asynchronous:
 * 0 from a request means it was queued for the session's link thread, and whether the device
 * accepted it arrives later through a callback. After QX_NETSDK_IPC_Cleanup the session, talk and
 * playback calls answer ERR_DLL_NOINITORRELEASE_ERROR (a login returns 0) until the next
 * QX_NETSDK_IPC_Init; the status and auxiliary callback registrations, QX_NETSDK_IPC_LogoutAll,
 * QX_NETSDK_IPC_SetTimeSync, the device search, the configuration converters and the version
 * calls work at any time.
 *
 * Threads. Any host thread may call the exports; calls on one session handle run one at a time,
 * calls on different handles in parallel. QX_NETSDK_IPC_Init, QX_NETSDK_IPC_Cleanup and
 * QX_NETSDK_IPC_LogoutAll belong to the host's start-up and shut-down: never run two of them at
 * once. The library calls the host only from threads of its own:
 *   - a session's link thread: link events, PTZ replies and alarm items (status-event callback),
 *     replies to requests (auxiliary-reply callback), serial-port data (serial-data callback),
 *     playback data and replies (playback-data and play-action callbacks), and the events of a
 *     file transfer that runs in-band on the control link;
 *   - a session's transfer thread: progress and end events of a file transfer over the separate
 *     transfer connection the device names (status-event callback);
 *   - the search thread: the search-status callback;
 *   - the capture thread: the capture callback of QX_NETSDK_IPC_StartAudioCapture and the
 *     encoded-audio callbacks of invited audio streams.
 * The status-event, auxiliary-reply, serial-data and playback-data callbacks run while the lock
 * of their table is held, so every session's deliveries to that table wait for them: keep them
 * short, and do not wait in them for something a library thread has yet to report (see
 * qxnetsdk/qx_callbacks.h). The play-action, search-status and capture callbacks run with no lock
 * of the library held; an encoded-audio callback holds the list of invited streams.
 *
 * Memory. A pointer the library hands to a callback (event texts, reply bodies, alarm items,
 * playback buffers and records, audio blocks) stays the library's and is valid only during that
 * call, the search record excepted (qxnetsdk/qx_search.h): copy what is needed. The only memory
 * the host must release is the XML text a QX_NETSDK_IPC_XMLGET_* writer returns, with
 * QX_NETSDK_IPC_XMLGET_SAFE_FREE. Everything else the library copies into buffers and records the
 * host passes, with the sizes each call states; it keeps no pointer the host passes beyond the
 * call, except callbacks and their user values.
 */
#ifndef QXNETSDK_H
#define QXNETSDK_H

#include "qxnetsdk/qx_types.h"
#include "qxnetsdk/qx_errors.h"
#include "qxnetsdk/qx_events.h"
#include "qxnetsdk/qx_alarm.h"
#include "qxnetsdk/qx_setup.h"
#include "qxnetsdk/qx_callbacks.h"
#include "qxnetsdk/qx_session.h"
#include "qxnetsdk/qx_audio.h"
#include "qxnetsdk/qx_requests.h"
#include "qxnetsdk/qx_config_records.h"
#include "qxnetsdk/qx_search.h"
#include "qxnetsdk/qx_config.h"
#include "qxnetsdk/qx_transfer.h"

#ifdef __cplusplus
#include "qxnetsdk/qx_g7xx.h"
#endif

#endif /* QXNETSDK_H */
