/* Library set-up, clean-up, version and build date. */
#ifndef QXNETSDK_QX_SETUP_H
#define QXNETSDK_QX_SETUP_H

#include "qx_types.h"

/* Counted start of the library: the first call starts the debug log and the socket layer and
 * clears the release state. 0, or ERR_WSASTARTUP_ERROR. */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_Init(void);
/* Counted end: only the call that brings the count to zero acts. It empties the status,
 * auxiliary, serial and playback callback tables, asks every session to stop (sessions stay until
 * logged out) and refuses session calls with ERR_DLL_NOINITORRELEASE_ERROR until the next Init. 0. */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_Cleanup(void);
/* The build date as decimal YYYYMMDD (20171218). */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_GetSDKBuildData(void);
/* The version word 0xF6FB9B84 (-151282812 as a signed value). */
QX_NETSDK_API QX_LONG QX_NETSDK_IPC_GetSDKVersion(void);

#endif /* QXNETSDK_QX_SETUP_H */
