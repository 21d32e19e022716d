/* Requests on one device session: configuration by command code, system control, device sound
 * files, alarm input and output status, serial-port pass-through, pan-tilt-zoom, user data and
 * reconnection.
 *
 * Every call below that takes a session handle queues its request and returns at once (reading
 * the user data is the one call that waits); the session's link thread sends the queued requests
 * one a pass, reports each as LINK_EVENT_REQUEST_SENT, and delivers the device's answer through
 * the auxiliary-reply callback (PTZ replies through the status-event callback, serial data through
 * the serial-data callback). Results: 0 when the request was queued, or
 *   ERR_DLL_NOINITORRELEASE_ERROR  the library is cleaned up,
 *   ERR_INVALID_USERID_ERROR       no session with this handle,
 *   ERR_NOT_CONNECTED_ERROR        the session's link is not connected,
 *   ERR_NOT_LOGIN_ERROR            connected but not logged in,
 * and the argument errors named at each call, found before the handle is looked up unless noted.
 * A request that could not be sent is reported as the link event LINK_EVENT_SEND_FAILED with the
 * request text; it is not sent again. Requests still queued when the link is lost wait for the
 * next login.
 *
 * XML bodies the host writes (configuration, system control, PTZ and serial data) go out as they
 * are, GB2312/GBK text; texts the library places inside an attribute (a sound file's name) are
 * XML-escaped.
 */
#ifndef QXNETSDK_QX_REQUESTS_H
#define QXNETSDK_QX_REQUESTS_H

#include "qx_callbacks.h"
#include "qx_types.h"

/* ---- configuration by command code ---- */

/* Reads the configuration of the given command code (SYSTEM_CONFIG_GET_MESSAGE) with body as the
 * request body (NULL: empty). The reserved arguments are not used. */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_GetDVRConfig(QX_LONG lUserID, int code, int reserved, char* body, int reserved2,
                                                 int reserved3);
/* QX_NETSDK_IPC_GetDVRConfig with an empty body. */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_GetDeviceConfig(QX_LONG lUserID, int code);
/* Queries the device's capability list (configuration get, code 1020). */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_GetDeviceAbility(QX_LONG lUserID);
/* Writes configuration (SYSTEM_CONFIG_SET_MESSAGE) of the given command code; xml, up to its
 * terminating NUL, is the body. reserved and length are not used. xml NULL: ERR_INPUT_PARAM_ERROR. */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_SetDVRConfig(QX_LONG lUserID, int code, int reserved, const char* xml, int length);
/* QX_NETSDK_IPC_SetDVRConfig with reserved 0 (the name is spelt so). */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_SetDevcieConfig(QX_LONG lUserID, int code, const char* xml, int length);

/* ---- system control ---- */

/* A system control request (SYSTEM_CONTROL_MESSAGE) with the given code, flag and body (NULL:
 * empty). Code 1007 is a reboot and 1027 a factory reset: once queued, the next login reports it
 * as done; a factory reset is accepted in every link state, and waits until it has been sent. */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_SystemControl(QX_LONG lUserID, int code, int flag, const char* body);
/* Reboots the device (control code 1007). */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_RebootDVR(QX_LONG lUserID);
/* Restores the device's default configuration (control code 1002). */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_RestoreConfig(QX_LONG lUserID);
/* Asks for a key frame on the stream (control code 1032). */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_CreateIFrame(QX_LONG lUserID, int stream);
/* Formats a disk (control code 1017): 0 the first SD card, 1 the second, 2 the USB disk; any
 * other value sends the request without naming a disk. */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_FormatDisk(QX_LONG lUserID, int disk);
/* Not offered: always -1. */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_GetFormatProgress(void);
/* Lists one page of the device's sound files (control code 1021). */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_SearchOEMMp3File(QX_LONG lUserID, int page);
/* Plays a sound file of the device playTimes times (control code 1083). fileName NULL, or so long
 * that the request would pass 1023 bytes: ERR_INPUT_PARAM_ERROR. */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_PlayMp3File(QX_LONG lUserID, const char* fileName, int playTimes);
/* Stops the sound file playing (control code 1084). */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_StopPlayMp3File(QX_LONG lUserID);
/* Asks whether a sound file is playing (control code 1087). */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_GetPlayAudioStatus(QX_LONG lUserID);
/* State of an alarm input channel (control code 1085). */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_GetIOInPutStatus(QX_LONG lUserID, int channel);
/* State of an alarm output channel (control code 1086). */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_GetIOOutPutStatus(QX_LONG lUserID, int channel);

/* ---- serial port ---- */

/* Registers fn under user in the serial-data callbacks (fn NULL removes the one under user, and
 * (NULL, NULL) with exactly one registered removes that one), then asks the device to start
 * passing serial data (control code 1035); the result is the request's. The registration is made
 * also when the request is refused. Serial data reach every serial-data callback as alarm items
 * with the code ALARM_CODE_SERIAL_DATA. */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_SerialStart(QX_LONG lUserID, SerialDataCallBack fn, void* user);
/* Sends the text data to the device's serial port in a PTZ command (its reply comes as a PTZ
 * reply), once the device has confirmed the serial start: before that, and after
 * QX_NETSDK_IPC_SerialStop, ERR_SERIAL_NOT_START_ERROR. data NULL: ERR_INPUT_PARAM_ERROR, found
 * after the handle and the serial start. reserved is not used. */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_SerialSend(QX_LONG lUserID, int reserved, const char* data);
/* Asks the device to stop passing serial data (control code 1036); once queued, serial sends are
 * refused again. The serial-data callbacks stay registered. */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_SerialStop(QX_LONG lUserID);

/* ---- pan-tilt-zoom ---- */

/* Pan-tilt-zoom. The device's answer reaches the status-event callback: an accepted command as
 * LINK_EVENT_REQUEST_SENT and then LINK_EVENT_PTZ_CMD_REPLY (with the reply body) or
 * LINK_EVENT_PTZ_CMD_REPLY_EMPTY, a refused one as LINK_EVENT_PTZ_FAILED.
 *
 * A pan-tilt-zoom command with its speeds: 11 zoom in, 12 zoom out, 13 focus near, 14 focus far,
 * 15 open the iris, 16 close it, 17 up, 18 down, 19 left, 20 right, 21 left and up, 22 right and
 * up, 23 left and down, 24 right and down, 26 stop. Any other command: ERR_PTZ_CMD_ERROR. */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_PTZControl(QX_LONG lUserID, int command, int tiltSpeed, int panSpeed);
/* Preset 0 to 255: operation 8 sets it to the present position, 9 clears it, 39 moves to it.
 * Another operation: ERR_PTZ_CMD_ERROR; a preset of 256 or more: ERR_INPUT_PARAM_ERROR. */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_PTZPreset(QX_LONG lUserID, int operation, unsigned int preset);
/* The host's own pan-tilt-zoom command text, sent as it is. xml NULL: ERR_INPUT_PARAM_ERROR,
 * found after the handle. */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_PTZControlEx(QX_LONG lUserID, const char* xml);

/* ---- user data ---- */

/* Reads the device's user data: waits up to 5 seconds for the answer, holding the session (other
 * calls on the handle wait meanwhile). *length gives the capacity of buffer; at most *length - 1
 * bytes and a NUL are copied and *length is set to the bytes copied: 0 and an empty buffer when
 * no answer came in time. buffer NULL or *length <= 0: the request is only queued. Called from a
 * callback of the same session or from any status-event callback, the call cannot see the
 * answer (the link that reads it waits for that callback): it queues the request and returns at
 * once with 0, an empty buffer and *length 0. length NULL: ERR_INPUT_PARAM_ERROR. The answer also
 * reaches the auxiliary-reply callback (code 1034). */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_GetUserData(QX_LONG lUserID, char* buffer, int* length);
/* Writes length bytes of user data to the device (sent as hexadecimal text). data NULL: -1;
 * length negative: ERR_INPUT_PARAM_ERROR; so large that the request would not fit one message
 * (about 7.8 MB): ERR_INPUT_PARAM_ERROR, found after the handle. */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_SetUserData(QX_LONG lUserID, const unsigned char* data, int length);

/* ---- reconnection ---- */

/* Automatic reconnection after a failed connection or login or a link loss, on (enable not 0) or
 * off; a reconnecting link reports LINK_EVENT_RECONNECTING and waits longer after each failure.
 * lUserID 0 sets it for every session logged in later (open sessions keep theirs; after a
 * clean-up: ERR_DLL_NOINITORRELEASE_ERROR). On a session, switching it on also starts the
 * session's link again when it had ended. 0. */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_SetAutoReconnect(QX_LONG lUserID, int enable);
/* Starts the session's link again when it has ended: 0 (also when it runs), ERR_START_THREAD_ERROR
 * when it cannot be started. */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_Reconnect(QX_LONG lUserID);

#endif /* QXNETSDK_QX_REQUESTS_H */
