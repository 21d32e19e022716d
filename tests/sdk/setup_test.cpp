#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "common/debug_util.h"
#include "qxnetsdk.h"
#include "sdk/QxNetSdkDll.h"
#include "session/PTZObjectList.h"
#include "test_util.h"

namespace {

// Steps through Init and Cleanup calls and checks the count, release flag and log after each.
TEST(LibrarySetup, InitCleanupCountTable) {
    qxtest::TempDir cfg, logs;
    qxtest::WriteFile(cfg.File("player_dbg.cfg"), "file=1;debugfilepath=" + logs.path() + ";");
    qxtest::ScopedEnv env("QXNETSDK_DEBUG_DIR", cfg.path());

    struct Step {
        bool init;
        int count;
        int released;
        int logCount;
    } steps[] = {
        {false, 0, 1, 0},  // Cleanup before any Init: full clean-up, count stays 0
        {true, 1, 0, 1},   // the next Init is again the first one
        {true, 2, 0, 1},   // a second Init only counts
        {false, 1, 0, 1},  // its Cleanup does nothing but count down
        {false, 0, 1, 0},  // the last Cleanup releases everything
        {true, 1, 0, 1},   // and Init starts anew
        {false, 0, 1, 0},
    };
    for (size_t i = 0; i < sizeof steps / sizeof steps[0]; ++i) {
        const Step& s = steps[i];
        EXPECT_EQ(0, s.init ? QX_NETSDK_IPC_Init() : QX_NETSDK_IPC_Cleanup()) << "step " << i;
        EXPECT_EQ(s.count, g_nSdkInitCount.load()) << "step " << i;
        EXPECT_EQ(s.released, g_PTZObjectList.m_bHaveEnterRelease.load()) << "step " << i;
        EXPECT_EQ(s.logCount, g_nDebugInitCount) << "step " << i;
    }

    std::string all;
    for (auto& f : logs.List()) all += qxtest::ReadFile(logs.File(f));
    EXPECT_NE(std::string::npos, all.find("dll have call QX_NETSDK_IPC_Init count=2,do nothing and return ok!"));
    EXPECT_NE(std::string::npos,
              all.find("call QX_NETSDK_IPC_Init count=2>0,not allow call QX_NETSDK_IPC_Cleanup,do nothing and return ok!"));
    EXPECT_NE(std::string::npos, all.find("QX_NETSDK_IPC_Init(0)"));
}

// Hosts set up and clean up from several threads at once: the count stays exact, and a clean-up
// that matches its own set-up never releases the library while another set-up holds it.
TEST(LibrarySetup, InitAndCleanupFromManyThreads) {
    ASSERT_EQ(0, QX_NETSDK_IPC_Init());
    const int base = g_nSdkInitCount.load();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 200; ++i) {
                QX_NETSDK_IPC_Init();
                QX_NETSDK_IPC_LogoutAll();  // another set-up is held: does nothing
                QX_NETSDK_IPC_Cleanup();
            }
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(base, g_nSdkInitCount.load());
    EXPECT_EQ(0, g_PTZObjectList.m_bHaveEnterRelease.load());
    EXPECT_EQ(0, QX_NETSDK_IPC_Cleanup());
    EXPECT_EQ(base - 1, g_nSdkInitCount.load());
}

TEST(LibrarySetup, VersionAndBuildDateInEveryState) {
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(-151282812, QX_NETSDK_IPC_GetSDKVersion());
        EXPECT_EQ(20171218, QX_NETSDK_IPC_GetSDKBuildData());
        if (i == 0) QX_NETSDK_IPC_Init();
        if (i == 1) QX_NETSDK_IPC_Cleanup();
    }
}

TEST(LibrarySetup, UnexportedHelpersAnswerMinusOne) {
    EXPECT_EQ(-1, QX_NETSDK_IPC_ShutDownDVR(5));
    EXPECT_EQ(-1, QX_NETSDK_IPC_SetVoiceComClientVolume(3));
}

}  // namespace
