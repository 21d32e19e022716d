/* Link event codes, delivered to the status-event callback with a GB2312 text that is valid only
 * during the call, on the session's link thread (transfer progress and ends may come from its
 * transfer thread, qx_transfer.h). Most texts begin with the device's "host:port". */
#ifndef QXNETSDK_QX_EVENTS_H
#define QXNETSDK_QX_EVENTS_H

#define LINK_EVENT_CONNECTED 1               /* the TCP connection is made */
#define LINK_EVENT_CONNECT_FAILED 2          /* a connection attempt failed */
#define LINK_EVENT_SOCKET_ERROR 3            /* socket set-up, a send or the receive failed */
#define LINK_EVENT_LOGIN_OK 4                /* the device accepted the login */
#define LINK_EVENT_AUTH_FAILED 5             /* login refused, or not answered after five repetitions */
#define LINK_EVENT_TALK_STARTED 6            /* the device accepted a talk start */
#define LINK_EVENT_TALK_FAILED 7             /* the talk start was refused or unreadable */
#define LINK_EVENT_TALK_STOPPED 8            /* the device confirmed a talk stop */
#define LINK_EVENT_TALK_STOP_FAILED 9        /* the device refused a talk stop */
#define LINK_EVENT_REQUEST_SENT 10           /* a queued request went out (text: the request), or a
                                              * PTZ command was accepted */
#define LINK_EVENT_PTZ_FAILED 11             /* the device refused a PTZ command */
#define LINK_EVENT_UPLOAD_OK 14              /* an upload finished */
#define LINK_EVENT_UPLOAD_FAILED 15          /* an upload failed or was refused */
#define LINK_EVENT_DOWNLOAD_OK 16            /* a download finished */
#define LINK_EVENT_DOWNLOAD_FAILED 17        /* a download failed or was refused */
#define LINK_EVENT_REMOVE_FILE_OK 18         /* the device removed the file */
#define LINK_EVENT_REMOVE_FILE_FAILED 19     /* the device refused to remove the file */
#define LINK_EVENT_SEND_FAILED 20            /* a queued request could not be sent (text: the request) */
#define LINK_EVENT_PTZ_CMD_REPLY 21          /* reply to a PTZ_CMD request, with its body */
#define LINK_EVENT_PTZ_CMD_REPLY_EMPTY 22    /* reply to a PTZ_CMD request without a body */
#define LINK_EVENT_ALARM 23                  /* an alarm item (not a link event) */
#define LINK_EVENT_BAD_USER_PASSWORD 31      /* login refused: user name or password wrong */
#define LINK_EVENT_LINK_EXIT 32              /* the link thread ended */
#define LINK_EVENT_RECONNECTING 33           /* the link was closed and will be reopened */
#define LINK_EVENT_TALK_BUSY 35              /* talk refused: the device is busy */
#define LINK_EVENT_TALK_PARAM_ERROR 36       /* talk refused: audio parameters */
#define LINK_EVENT_TALK_DISABLED 37          /* talk refused: the device's audio is disabled */
#define LINK_EVENT_CHANNEL_COUNT 50          /* the login answer's channel count (text: the number) */
#define LINK_EVENT_CHANNEL_STATUS 51         /* a heartbeat answer's channel status text */
#define LINK_EVENT_RELOGIN_AFTER_REBOOT 52   /* first login after a reboot request */
#define LINK_EVENT_RELOGIN_AFTER_RESET 53    /* first login after a factory-reset request */
#define LINK_EVENT_UPLOAD_PROGRESS 54        /* upload progress */
#define LINK_EVENT_DOWNLOAD_PROGRESS 55      /* download progress */

#endif /* QXNETSDK_QX_EVENTS_H */
