/* Library set-up, clean-up, version and build date. */
#ifndef QXNETSDK_QX_SETUP_H
#define QXNETSDK_QX_SETUP_H

#include "qx_types.h"

/* Counted start of the library, called once by the host's start-up before it logs in. Only the
 * call that raises the count from 0 acts: it starts the debug log (when its configuration file
 * asks for one) and the socket layer and lifts the refusal a clean-up left. 0, or
 * ERR_WSASTARTUP_ERROR (counted all the same). */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_Init(void);
/* Counted end: while more than one Init is outstanding it only counts down. Otherwise it empties
 * the status, auxiliary, serial and playback-data callback tables, stops the device search, the
 * talk and the audio capture, frees the invited audio streams, asks every session to stop
 * (sessions stay until logged out; QX_NETSDK_IPC_LogoutAll frees them), closes the debug log, and
 * refuses session, talk and playback calls with ERR_DLL_NOINITORRELEASE_ERROR until the next
 * Init. It does not wait for the sessions' threads. 0. */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_Cleanup(void);
/* The build date as decimal YYYYMMDD (20171218). */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_GetSDKBuildData(void);
/* The version word 0xF6FB9B84 (-151282812 as a signed value). */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_GetSDKVersion(void);

#endif /* QXNETSDK_QX_SETUP_H */
