// CPTZObjectList: the one global session list. It owns every device connection and the
// library-wide audio and search objects, gates them with the release flag and delivers their
// events to the host's callbacks.
#pragma once

#include <atomic>

class CPTZObjectList {
public:
    CPTZObjectList();
    ~CPTZObjectList();
    CPTZObjectList(const CPTZObjectList&) = delete;
    CPTZObjectList& operator=(const CPTZObjectList&) = delete;

    // Empties the status-event, auxiliary-reply, serial-data and playback-data callback tables,
    // each under its own lock.
    void ClearCallbackTables();
    // Asks every session to stop (waiting up to timeoutMs for each; 0: no wait) and stops the
    // capture, multicast talk, invite encoders and search.
    int ReleaseAll(int timeoutMs);

    // Set by the clean-up that brings the init count to zero, cleared by the first Init.
    std::atomic<int> m_bHaveEnterRelease{0};
};

extern CPTZObjectList g_PTZObjectList;
