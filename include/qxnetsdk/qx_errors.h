/* Error codes returned by the exported functions: the family -9000000 + n, the socket code,
 * and the sound capture's own codes. */
#ifndef QXNETSDK_QX_ERRORS_H
#define QXNETSDK_QX_ERRORS_H

#define ERR_INVALID_USERID_ERROR (-9000002)      /* no session (talk entry, invite stream) with this handle */
#define ERR_AUDIO_CAPTURE_OPEN_ERROR (-9000001)  /* the sound-capture device could not be opened */
#define ERR_AUDIO_CAPTURE_START_ERROR (-9000000) /* the capture buffer could not be started */
#define ERR_AUDIO_PARAM_ERROR (-8999999)         /* sample rate, bits or channels missing or not positive */
#define ERR_NOT_TALKING_ERROR (-8999998)         /* talk stop on a session that does not talk */
#define ERR_NOT_CONNECTED_ERROR (-8999997)       /* the session's control link is not connected */
#define ERR_NOT_LOGIN_ERROR (-8999996)           /* connected but not logged in; reconnect without a link thread */
#define ERR_MSG_TYPE_ERROR (-8999995)            /* a request of a message type the connection does not send */
#define ERR_ALLOC_MEMORY_ERROR (-8999994)        /* a buffer, encoder or text could not be allocated */
#define ERR_WSASTARTUP_ERROR (-8999993)          /* the socket layer could not be started */
#define ERR_INPUT_PARAM_ERROR (-8999992)         /* an argument is missing or out of range */
#define ERR_START_THREAD_ERROR (-8999990)        /* a link or search thread could not be started */
#define ERR_UPLOAD_BUSY_ERROR (-8999988)         /* an upload runs on the session */
#define ERR_DOWNLOAD_BUSY_ERROR (-8999987)       /* a download runs on the session */
#define ERR_TALKING_ERROR (-8999986)             /* the session talks: no download, no second talk */
#define ERR_TRANSFER_IDLE_ERROR (-8999985)       /* no transfer runs that could be stopped */
#define ERR_TRANSFER_TYPE_ERROR (-8999984)       /* the running transfer has the other direction */
#define ERR_PTZ_CMD_ERROR (-8999983)             /* unknown pan-tilt-zoom command or preset operation */
#define ERR_FILE_NOT_FOUND_ERROR (-8999982)      /* the local file is missing or cannot be read */
#define ERR_NO_REPLAY_ERROR (-8999981)           /* playback control without a running playback */
#define ERR_PLAY_CMD_ERROR (-8999980)            /* playback control code above 7 */
#define ERR_PLAY_BY_TIME_ERROR (-8999979)        /* the device does not offer playback of its recordings */
#define ERR_BUFFER_TOO_SMALL_ERROR (-8999978)    /* the caller's buffer is too small */
#define ERR_BAD_XML_ERROR (-8999977)             /* an XML text could not be read */
#define ERR_NO_AUDIO_CAPTURE_ERROR (-8999974)    /* invite stream asked for before any audio capture */
#define ERR_DLL_NOINITORRELEASE_ERROR (-8999962) /* the library is cleaned up (call QX_NETSDK_IPC_Init) */
#define ERR_SERIAL_NOT_START_ERROR (-8999961)    /* serial data before the device confirmed the serial start */
#define ERR_SOCKET_ERROR (-1234567)              /* socket failure or time-out on a link or multicast send */

/* Sound capture's own codes, passed through by QX_NETSDK_IPC_StartAudioCapture. */
#define ERR_CAPTURE_NO_DEVICE (-1023488)         /* no capture device object */
#define ERR_CAPTURE_BUFFER_CREATE (-1023489)     /* the capture buffer could not be created */
#define ERR_CAPTURE_NOTIFY_POSITIONS (-1023487)  /* its notification positions could not be set */

#endif /* QXNETSDK_QX_ERRORS_H */
