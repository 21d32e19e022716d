// The library's XML work against the bare parse of the same text by the parser underneath it:
// envelopes built and headers read per second against TinyXML's parse; the whole configuration
// document read into its record and written from it per second against tinyxml2's parse and
// print. Goal: the library's own work costs at most as much again as the parse, that is
// ours/peer >= 0.5 in the table.
#include <benchmark/benchmark.h>

#include <tinyxml.h>
#include <tinyxml2.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "config/ConfigDocument.h"
#include "config/ConfigSchema.h"
#include "config/XmlText.h"
#include "session/XMLUtil.h"

namespace {

// The ratio is of items per second, so it is the parse time over our time: a parse of 20 us and
// our 40 us give 25000 / 50000 = 0.5, just on the goal.
constexpr char kGoal[] = "goal: ours/peer >= 0.5 (at most twice the bare parse)";

void Finish(benchmark::State& state) {
    // One iteration handles one envelope or one document, so the iteration count is the item
    // count. Called after the timed loop, by ours and peer alike, so that both rates have the same
    // unit.
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(kGoal);
}

// ---- envelopes ------------------------------------------------------------------------------

const char kSessionId[] = "3F2A9C1D";
const char kPtzBody[] = "<PTZ_PARAM\nChannel=\"1\"\nCmd=\"TILT_UP\"\nSpeed=\"5\"\nPreset=\"0\"\n/>";

// A pan-tilt request as the request builders queue it.
std::string PtzRequest() { return MakeWholeXmlMessage("PTZ_CONTROL_MESSAGE", "PTZ_CMD", "0", kPtzBody, kSessionId); }

// Received texts, each in a writable array with the receive path's 20 spare bytes behind it.
struct Received {
    std::vector<char> text;
    size_t capacity() const { return text.size(); }
};

Received MakeReceived(const std::string& text) {
    Received r;
    r.text.assign(text.begin(), text.end());
    // The assigned text has no terminator of its own: 21 zero bytes are the 20 spare ones and the
    // closing NUL. A text of 300 bytes gives a capacity of 321.
    r.text.resize(text.size() + 21, '\0');
    return r;
}

std::string AlarmReport() {
    return MakeWholeXmlMessage(
        "ALARM_REPORT_MESSAGE", "1", "0",
        "<ALARM_REPORT_PARAM>\n<ALARM_ITEM>\n<ALARM_TIME Year=\"2026\" Month=\"12\" Day=\"27\" Hour=\"15\" "
        "Minute=\"40\" Second=\"59\"/>\n<ALARM_INFO Alarm_code=\"3\" Alarm_channel=\"1\" Alarm_status=\"1\" "
        "Alarm_data=\"motion\"/>\n</ALARM_ITEM>\n</ALARM_REPORT_PARAM>",
        kSessionId);
}

// The device's answer to a request for its media section: the section's text as the body.
std::string MediaReply();

void TinyXmlParse(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        // A new document for each pass, so building the node tree and freeing it are both part of
        // the peer's time.
        TiXmlDocument doc;
        doc.Parse(text.c_str(), nullptr, TIXML_ENCODING_LEGACY);
        benchmark::DoNotOptimize(doc.Error());
    }
    Finish(state);
}

void EnvelopeBuildOurs(benchmark::State& state) {
    for (auto _ : state) {
        std::string msg = PtzRequest();
        benchmark::DoNotOptimize(msg.data());
    }
    Finish(state);
}

// The peer of building an envelope is the parse of that same finished envelope. It is built once,
// as the argument, before timing starts.
void EnvelopeBuildPeer(benchmark::State& state) { TinyXmlParse(state, PtzRequest()); }

// The text comes as a function, not a string, so registering the benchmark at program start only
// stores a pointer; the text is built when the benchmark runs, ahead of the timed loop.
void HeaderReadOurs(benchmark::State& state, std::string (*text)()) {
    Received r = MakeReceived(text());
    char type[kMessageHeaderValueSize], code[kMessageHeaderValueSize], flag[kMessageHeaderValueSize];
    for (auto _ : state) {
        // Every pass reads the same array, and the size passed includes the zero bytes behind the
        // text.
        if (GetMessageHeader(r.text.data(), r.capacity(), type, code, flag) != 0) {
            state.SkipWithError("the header does not read");
            // SkipWithError only marks the run as failed; a range-for loop over the state has to
            // be left explicitly.
            break;
        }
        benchmark::DoNotOptimize(type);
    }
    Finish(state);
}

void HeaderReadPeer(benchmark::State& state, std::string (*text)()) { TinyXmlParse(state, text()); }

// ---- the configuration document -----------------------------------------------------------

void Week(TimeSpanList& list) {
    // Each day gets two spans, 8:00:00 to 12:00:00 and 13:30:00 to 18:00:00, so one schedule holds
    // 14. The record below has 11 schedules (four inputs, six other alarms, recording), 154 spans
    // in all.
    list.count = 7;
    for (int d = 0; d < 7; ++d) {
        Workday& day = list.workday[d];
        day.Day = d;
        day.count = 2;
        day.timeSpan[0] = TimeSpan{8, 0, 0, 12, 0, 0};
        day.timeSpan[1] = TimeSpan{13, 30, 0, 18, 0, 0};
    }
}

// Cuts a value that is too long and still terminates it. Callers pass sizeof the field, which is
// right only while the field is an array, not a pointer.
void Text(char* field, size_t size, const char* value) { snprintf(field, size, "%s", value); }

// A device's whole configuration: every section, weekly schedules on the recording and on every
// alarm, four alarm inputs, three accounts, four FTP servers, the PTZ function table in use.
std::unique_ptr<GlobalConfig> DeviceRecord() {
    std::unique_ptr<GlobalConfig> g(new GlobalConfig);
    // Plain new leaves the fields unset. Zeroing makes every string and count not filled in below
    // empty, which includes the whole media section that MediaReply sends.
    memset(g.get(), 0, sizeof *g);
    Text(g->ConfigVersion, sizeof g->ConfigVersion, "2.3.1");
    AlarmConfig& a = g->AlarmConfig;
    a.InputAlarm.count = 4;
    for (AlarmChannel& c : a.InputAlarm.channel) {
        Week(c.TimeSpanList);
        Text(c.PTZAction.ActionType, sizeof c.PTZAction.ActionType, "PresetPosition");
    }
    Text(a.MotionDetectAlarm.PTZAction.ActionType, sizeof a.MotionDetectAlarm.PTZAction.ActionType, "PresetPosition");
    Week(a.MotionDetectAlarm.TimeSpanList);
    Week(a.VideoLostAlarm.TimeSpanList);
    Week(a.VideoCoverAlarm.TimeSpanList);
    Week(a.VideoGateAlarm.TimeSpanList);
    Week(a.PdAlarm.TimeSpanList);
    Week(a.FdAlarm.TimeSpanList);
    Week(g->RecordConfig.ScheduleRecord.TimeSpanList);
    UserConfig& users = g->SystemConfig.UserConfig;
    users.count = 3;
    const char* const names[] = {"admin", "operator", "guest"};
    for (int i = 0; i < 3; ++i) {
        Text(users.Account[i].Username, sizeof users.Account[i].Username, names[i]);
        // & and < cannot stand as they are in XML text or attributes, so this value brings
        // escaping into the work on the document.
        Text(users.Account[i].Password, sizeof users.Account[i].Password, "s3cret&<pw>");
        Text(users.Account[i].Group, sizeof users.Account[i].Group, i == 0 ? "Administrators" : "Users");
        Text(users.Account[i].Status, sizeof users.Account[i].Status, "1");
    }
    AdvanceConfig& ptz = g->SystemConfig.PTZConfig.AdvanceConfig;
    ptz.count = 8;
    for (int i = 0; i < ptz.count; ++i) Text(ptz.FunctionConfig[i].FunctionName, sizeof ptz.FunctionConfig[i].FunctionName, "Preset");
    for (int i = 0; i < 4; ++i) {
        FTPConfig& f = g->ServerConfig.FTPConfig[i];
        f.Index = i;
        f.ServerPort = 21;
        Text(f.ServerIP, sizeof f.ServerIP, "192.168.1.20");
        Text(f.Username, sizeof f.Username, "camera");
        Text(f.FilePath, sizeof f.FilePath, "/upload/snapshots");
    }
    Text(g->NetworkConfigNew.LANConfig.IPAddress, sizeof g->NetworkConfigNew.LANConfig.IPAddress, "192.168.1.10");
    return g;
}

// The document text of that record, as the library writes it.
const std::string& DocumentText() {
    // Built on the first call and kept until the program ends, so the pointers and references that
    // the benchmarks take from it stay valid.
    static const std::string text = [] {
        // The temporary record lives until the end of this statement, long enough for the call.
        // The text is copied into s before XmlFree releases it.
        char* xml = MakeGlobalConfigXml(DeviceRecord().get());
        std::string s = xml ? xml : "";
        XmlFree(xml);
        return s;
    }();
    return text;
}

std::string MediaReply() {
    char* media = XmlGetMediaConfig(&DeviceRecord()->MediaConfig);
    std::string reply = MakeWholeXmlMessage("SYSTEM_CONTROL_MESSAGE", "1020", "0", media ? media : "", kSessionId);
    // Released only once the reply has been built from it.
    XmlFree(media);
    return reply;
}

// Adapts InternalGetGlobalConfig to the callback form ReadEntry takes. The cast holds only if the
// record given to ReadEntry is a GlobalConfig.
int ReadGlobal(qxcfg::XmlElem e, void* record, int) {
    return InternalGetGlobalConfig(e, static_cast<GlobalConfig*>(record));
}

void Discard(const char*) {}

void ConfigReadOurs(benchmark::State& state) {
    // The whole-document reader prints each section's name; the printout is not timed.
    const ConfigTraceSink previous = SetConfigTraceSink(Discard);
    // One record serves all passes, so its allocation is not timed.
    std::unique_ptr<GlobalConfig> cfg(new GlobalConfig);
    const char* text = DocumentText().c_str();
    for (auto _ : state) {
        if (qxcfg::ReadEntry("ConfigReadOurs", 0, "VELMORConfig", cfg.get(), text, ReadGlobal) != 0) {
            state.SkipWithError("the document does not read");
            break;
        }
        benchmark::DoNotOptimize(cfg.get());
        // Makes the compiler treat the record's contents as used, so the writes into it cannot be
        // dropped.
        benchmark::ClobberMemory();
    }
    // A failed read leaves the loop by break, not return, so the earlier sink is put back in that
    // case too.
    SetConfigTraceSink(previous);
    state.counters["document_bytes"] = static_cast<double>(DocumentText().size());
    Finish(state);
}

// Entities are decoded and white space in text is kept. The caller owns the document.
tinyxml2::XMLDocument* NewDocument() { return new tinyxml2::XMLDocument(true, tinyxml2::PRESERVE_WHITESPACE); }

void ConfigReadPeer(benchmark::State& state) {
    const std::string& text = DocumentText();
    for (auto _ : state) {
        std::unique_ptr<tinyxml2::XMLDocument> doc(NewDocument());
        benchmark::DoNotOptimize(doc->Parse(text.c_str(), text.size()));
    }
    Finish(state);
}

void ConfigWriteOurs(benchmark::State& state) {
    const std::unique_ptr<GlobalConfig> cfg = DeviceRecord();
    for (auto _ : state) {
        char* xml = MakeGlobalConfigXml(cfg.get());
        benchmark::DoNotOptimize(xml);
        XmlFree(xml);
    }
    Finish(state);
}

void ConfigWritePeer(benchmark::State& state) {
    std::unique_ptr<tinyxml2::XMLDocument> doc(NewDocument());
    // Parsed once, outside the loop, so that only printing is timed.
    doc->Parse(DocumentText().c_str(), DocumentText().size());
    for (auto _ : state) {
        // A printer appends to what it already holds, so each pass needs a new one to print a
        // single document.
        tinyxml2::XMLPrinter printer;
        doc->Print(&printer);
        benchmark::DoNotOptimize(printer.CStr());
    }
    Finish(state);
}

BENCHMARK(EnvelopeBuildOurs)->Name("envelope_build/ours");
BENCHMARK(EnvelopeBuildPeer)->Name("envelope_build/peer");
BENCHMARK_CAPTURE(HeaderReadOurs, alarm, AlarmReport)->Name("header_read/ours");
BENCHMARK_CAPTURE(HeaderReadPeer, alarm, AlarmReport)->Name("header_read/peer");
// The same two functions as for the alarm, now on an envelope whose body is a configuration
// section.
BENCHMARK_CAPTURE(HeaderReadOurs, media, MediaReply)->Name("header_read_config_reply/ours");
BENCHMARK_CAPTURE(HeaderReadPeer, media, MediaReply)->Name("header_read_config_reply/peer");
BENCHMARK(ConfigReadOurs)->Name("config_read/ours");
BENCHMARK(ConfigReadPeer)->Name("config_read/peer");
BENCHMARK(ConfigWriteOurs)->Name("config_write/ours");
BENCHMARK(ConfigWritePeer)->Name("config_write/peer");

}  // namespace

BENCHMARK_MAIN();
