/* An example host: initialises the library, prints its version and build date, cleans up. */
#include <stdio.h>

#include "qxnetsdk.h"

int main(void) {
    if (QX_NETSDK_IPC_Init() != 0) {
        fprintf(stderr, "QX_NETSDK_IPC_Init failed\n");
        return 1;
    }
    printf("QxNetSDK version 0x%08X, build date %d\n", (unsigned)QX_NETSDK_IPC_GetSDKVersion(),
           (int)QX_NETSDK_IPC_GetSDKBuildData());
    QX_NETSDK_IPC_Cleanup();
    return 0;
}
