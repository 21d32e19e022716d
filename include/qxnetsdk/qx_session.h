/* Device sessions: login, logout and the time synchronisation of every session.
 *
 * A login returns at once with the session's handle; the session's link thread then connects and
 * logs in, and its progress reaches the status-event callback as link events (LINK_EVENT_CONNECTED,
 * then LINK_EVENT_LOGIN_OK, after LINK_EVENT_CHANNEL_COUNT when the device names its channels, or
 * a failure event such as LINK_EVENT_CONNECT_FAILED, LINK_EVENT_BAD_USER_PASSWORD or
 * LINK_EVENT_AUTH_FAILED). After each login the link asks for the device's capability list
 * itself; the answer (code 1020) reaches the auxiliary-reply callback. Without automatic
 * reconnection (QX_NETSDK_IPC_SetAutoReconnect, off by default) a failed connection or login, or
 * a lost link, ends the link thread (LINK_EVENT_LINK_EXIT); the handle stays valid until it is
 * logged out, and QX_NETSDK_IPC_Reconnect starts the link again. Calls on one handle run one at a
 * time; calls on different handles run in parallel. A handle of a session that was logged out is
 * refused with ERR_INVALID_USERID_ERROR.
 */
#ifndef QXNETSDK_QX_SESSION_H
#define QXNETSDK_QX_SESSION_H

#include "qx_types.h"

/* Opens a session to the device at server (dotted IPv4 text or host name) and port with the plain
 * login form. A port of 0 is accepted. NULL user or password are taken as empty texts. The same
 * device may be logged in several times, each time as a separate session. Returns the new
 * session's handle (nonzero), or 0: server NULL, library cleaned up, or the link thread could not
 * be started. */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_Login(const char* server, unsigned short port, const char* user,
                                          const char* password);

/* As QX_NETSDK_IPC_Login, with the challenge login form: the password is sent only as a login
 * token made from the credentials and randomData (NULL: a fresh random text at every login).
 * The port must not be 0. */
QX_NETSDK_API QX_LONG QX_NETSDK_Server_Login(const char* server, unsigned short port, const char* user,
                                             const char* password, const char* randomData);

/* Ends the session: waits for a call in progress on the handle, ends the session's talk, stops
 * its threads, waits for them and frees the session. Called from a callback it does not wait for
 * a session that is delivering: that one ends as soon as the callback has returned. 0,
 * ERR_INVALID_USERID_ERROR, ERR_DLL_NOINITORRELEASE_ERROR (after QX_NETSDK_IPC_Cleanup: use
 * QX_NETSDK_IPC_LogoutAll then). */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_Logout(QX_LONG lUserID);

/* Ends and frees every session as QX_NETSDK_IPC_Logout does, and stops the device search, the
 * talk and the audio capture as QX_NETSDK_IPC_Cleanup does; works also after a clean-up. Does
 * nothing while QX_NETSDK_IPC_Init was called more than once without a matching clean-up. 0. */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_LogoutAll(void);

/* Time synchronisation of every session: with enable not 0 each link queries the device time
 * (control code 1048) at once after its login and then every intervalSeconds; the answer reaches
 * the auxiliary-reply callback. The tolerance is stored, not used. Any values are accepted; each
 * link takes them from its next pass. Works at any time. 0. */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_SetTimeSync(int enable, int toleranceSeconds, int intervalSeconds);

#endif /* QXNETSDK_QX_SESSION_H */
