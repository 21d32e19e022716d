// Through the public header and the shared library only, as a host sees them.
#include <gtest/gtest.h>

#include "qxnetsdk.h"

TEST(PublicSetup, InitVersionCleanup) {
    EXPECT_EQ(0, QX_NETSDK_IPC_Init());
    EXPECT_EQ(static_cast<QX_LONG>(0xF6FB9B84u), QX_NETSDK_IPC_GetSDKVersion());
    EXPECT_EQ(20171218, QX_NETSDK_IPC_GetSDKBuildData());
    EXPECT_EQ(0, QX_NETSDK_IPC_Cleanup());
    EXPECT_EQ(0, QX_NETSDK_IPC_Cleanup());
}
