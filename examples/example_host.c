/* An example host: initialises the library, registers its callbacks, logs in to one device,
 * prints the events it receives (the login, an alarm, a reply), talks to the device for two seconds
 * with a generated tone fed in as its own audio, logs out and cleans up.
 *
 *   qxnetsdk-example-host HOST PORT [USER PASSWORD]
 *
 * With time synchronisation switched on the link asks the device for its time right after the
 * login, and the device's answer comes back as an auxiliary reply.
 */
#include <math.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include "qxnetsdk.h"

static atomic_int g_loggedIn;
static atomic_int g_loginFailed;
static atomic_int g_alarms;
static atomic_int g_replies;

static void QX_CALLBACK OnStatusEvent(QX_LONG lUserID, int code, void* data, void* user) {
    (void)user;
    if (code == LINK_EVENT_ALARM) {
        printf("session %d: alarm\n", (int)lUserID);
        atomic_fetch_add(&g_alarms, 1);
    } else {
        printf("session %d: event %d: %s\n", (int)lUserID, code, data ? (const char*)data : "");
    }
    if (code == LINK_EVENT_LOGIN_OK) atomic_store(&g_loggedIn, 1);
    if (code == LINK_EVENT_AUTH_FAILED || code == LINK_EVENT_BAD_USER_PASSWORD || code == LINK_EVENT_LINK_EXIT)
        atomic_store(&g_loginFailed, 1);
    fflush(stdout);
}

static void QX_CALLBACK OnAuxResponse(QX_LONG lUserID, int codeAndFlag, const char* body, void* user) {
    (void)user;
    unsigned packed = (unsigned)codeAndFlag;
    printf("session %d: reply to request %u, flag %d: %s\n", (int)lUserID, packed & 0x00FFFFFFu,
           (int)(signed char)(packed >> 24), body ? body : "");
    atomic_fetch_add(&g_replies, 1);
    fflush(stdout);
}

static void SleepMs(long ms) {
    struct timespec ts = {ms / 1000, (ms % 1000) * 1000000L};
    nanosleep(&ts, NULL);
}

/* Waits up to ms for *flag to become non-zero (or *stop); 1 when it did. */
static int WaitFor(atomic_int* flag, atomic_int* stop, long ms) {
    for (long waited = 0; waited < ms; waited += 50) {
        if (atomic_load(flag)) return 1;
        if (stop && atomic_load(stop)) return 0;
        SleepMs(50);
    }
    return atomic_load(flag) != 0;
}

/* Talks to the session: G.711 over the control link, fed with a 440 Hz tone at 8000 Hz, 16 bits,
 * mono, in 40 ms blocks of 640 bytes for about two seconds. */
static void Talk(QX_LONG session) {
    enum { kRate = 8000, kBlockSamples = 320, kBlocks = 50 };
    int16_t block[kBlockSamples];
    long t = 0;
    printf("talk start: %d\n", (int)QX_NETSDK_IPC_StartTalk(1, 0, kRate, 16, 1));
    printf("add talk: %d\n", (int)QX_NETSDK_IPC_AddTalk(session));
    printf("voice start: %d\n", (int)QX_NETSDK_IPC_StartVoiceCom(session, 0, 0, 0, 0));
    for (int b = 0; b < kBlocks; ++b) {
        for (int i = 0; i < kBlockSamples; ++i, ++t)
            block[i] = (int16_t)(8000.0 * sin(2.0 * 3.14159265358979 * 440.0 * (double)t / kRate));
        QX_NETSDK_IPC_InputAudioData(3, block, (int)sizeof block);
        SleepMs(40);
    }
    printf("remove talk: %d\n", (int)QX_NETSDK_IPC_RemoveTalk(session));
    printf("talk stop: %d\n", (int)QX_NETSDK_IPC_StopTalk());
    fflush(stdout);
}

int main(int argc, char** argv) {
    if (argc != 3 && argc != 5) {
        fprintf(stderr, "usage: %s HOST PORT [USER PASSWORD]\n", argv[0]);
        return 2;
    }
    const char* host = argv[1];
    long port = strtol(argv[2], NULL, 10);
    const char* user = argc == 5 ? argv[3] : "admin";
    const char* password = argc == 5 ? argv[4] : "admin";
    if (port <= 0 || port > 65535) {
        fprintf(stderr, "bad port %s\n", argv[2]);
        return 2;
    }

    if (QX_NETSDK_IPC_Init() != 0) {
        fprintf(stderr, "QX_NETSDK_IPC_Init failed\n");
        return 1;
    }
    printf("QxNetSDK version 0x%08X, build date %d\n", (unsigned)QX_NETSDK_IPC_GetSDKVersion(),
           (int)QX_NETSDK_IPC_GetSDKBuildData());
    QX_NETSDK_IPC_SetStatusEventCallBack(OnStatusEvent, NULL);
    QX_NETSDK_IPC_SetAUXResponseCallBack(OnAuxResponse, NULL);
    QX_NETSDK_IPC_SetTimeSync(1, 10, 60);

    int rc = 0;
    QX_LONG session = QX_NETSDK_IPC_Login(host, (unsigned short)port, user, password);
    if (session == 0) {
        fprintf(stderr, "QX_NETSDK_IPC_Login failed\n");
        rc = 1;
    } else {
        printf("logging in to %s:%ld as session %d\n", host, port, (int)session);
        if (!WaitFor(&g_loggedIn, &g_loginFailed, 15000)) {
            fprintf(stderr, "no login\n");
            rc = 1;
        } else {
            if (!WaitFor(&g_alarms, NULL, 3000)) printf("no alarm within 3 s\n");
            if (!WaitFor(&g_replies, NULL, 3000)) printf("no reply within 3 s\n");
            Talk(session);
        }
        printf("logout: %d\n", (int)QX_NETSDK_IPC_Logout(session));
    }
    QX_NETSDK_IPC_Cleanup();
    printf("%d alarm(s), %d reply(ies)\n", atomic_load(&g_alarms), atomic_load(&g_replies));
    return rc;
}
