// Helpers of the alarm section tests: generated action blocks for the fixpoint checks (the
// generator leaves hook-owned blocks to the customize callback) and the read clamps the readers
// apply to them.
#pragma once

#include <cstring>
#include <string>

#include "config/AlarmXml.h"
#include "config_test_util.h"

namespace alarmtest {

inline std::string Take(char* text) {
    std::string s = text ? text : "(null)";
    XmlFree(text);
    return s;
}

inline size_t CountOf(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

inline void FillOutputAction(IOOutputAction& a, qxtest::SpecFiller& f) {
    a.count = f.Pick<int32_t>({-1, 0, 1, 4, 9});
    for (OutputChannelAction& e : a.channel) {
        e.Enable = f.Pick<int32_t>({0, 1, 2, -1, INT32_MIN});
        e.PortIndex = f.Pick<int32_t>({0, 1, 7, -3});
    }
}

inline void FillPtzAction(PTZAction& a, qxtest::SpecFiller& f) {
    a.Enable = f.Pick<int32_t>({0, 1, -7, INT32_MAX});
    const std::string type = f.Pick<std::string>({"PresetPosition", "PositionLoop", "PositionWalk", "", "Other"});
    memset(a.ActionType, 0, sizeof a.ActionType);
    memcpy(a.ActionType, type.data(), type.size());
    PositionLoop& loop = a.param.PositionLoop;  // the widest form; the walk shares its layout
    loop.Interval = f.Pick<int32_t>({0, 5, -1, INT32_MIN});
    loop.Duration = f.Pick<int32_t>({0, 30, INT32_MAX});
    loop.count = f.Pick<int32_t>({-1, 0, 1, 19, 20, 21, INT32_MAX});
    for (PTZPosition& p : loop.position) p.PositionIndex = f.Pick<int32_t>({0, 1, 255, -1, INT32_MIN});
}

// What the generator cannot fill of a whole AlarmConfig: the action blocks (hooked children).
inline void FillAlarmConfig(void* p, qxtest::SpecFiller& f) {
    AlarmConfig& c = *static_cast<AlarmConfig*>(p);
    for (AlarmChannel& ch : c.InputAlarm.channel) {
        FillOutputAction(ch.IOOutputAction, f);
        FillPtzAction(ch.PTZAction, f);
    }
    FillPtzAction(c.MotionDetectAlarm.PTZAction, f);
    for (IOOutputAction* a :
         {&c.MotionDetectAlarm.IOOutputAction, &c.VideoLostAlarm.IOOutputAction, &c.VideoCoverAlarm.IOOutputAction,
          &c.StorageFullAlarm.IOOutputAction, &c.VideoGateAlarm.IOOutputAction, &c.PdAlarm.IOOutputAction,
          &c.FdAlarm.IOOutputAction, &c.TempHumidityAlarm.IOOutputAction})
        FillOutputAction(*a, f);
}

// What the reader of a whole AlarmConfig leaves of a record in the current form.
inline void NormalizeAlarmConfig(AlarmConfig& c) {
    for (AlarmChannel& ch : c.InputAlarm.channel) NormalizeIOOutputAction(&ch.IOOutputAction);
    NormalizeIOOutputAction(&c.MotionDetectAlarm.IOOutputAction);
    NormalizeIOOutputAction(&c.VideoLostAlarm.IOOutputAction);
    NormalizeIOOutputAction(&c.VideoCoverAlarm.IOOutputAction);
    NormalizeIOOutputAction(&c.StorageFullAlarm.IOOutputAction);
    NormalizeIOOutputAction(&c.VideoGateAlarm.IOOutputAction);
    NormalizeIOOutputAction(&c.PdAlarm.IOOutputAction);
    NormalizeIOOutputAction(&c.FdAlarm.IOOutputAction);
    NormalizeIOOutputAction(&c.TempHumidityAlarm.IOOutputAction);
    qxcfg::alarm::FinishOutputChannels(&c.OutputAlarm);
}

}  // namespace alarmtest
