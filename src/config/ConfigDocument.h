// The whole configuration document (root element VELMORConfig) and the GlobalConfig record, the
// lookups of list entries by identifier, the schedule tests and the debugging printouts.
//
// The file side (config.xml and the section loaders and savers) is in ConfigStore.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>

#include "config/AlarmXml.h"
#include "config/GlobalConfig.h"
#include "config/MediaStreamXml.h"
#include "config/MediaXml.h"
#include "config/NetworkXml.h"
#include "config/RecordXml.h"
#include "config/ServerXml.h"
#include "config/SystemXml.h"
#include "config/XMLUtil.h"

namespace qxcfg {

// One section of the document: its element, where its record lies in GlobalConfig, and its
// element reader (keepExisting 0) and writer.
struct DocumentSection {
    const char* name;
    size_t offset;
    size_t size;
    ChildReadFn read;
    ChildWriteFn write;
};

// The sections in the order the whole-document writer writes them, ConfigVersion first.
extern const DocumentSection kDocumentSections[];
extern const size_t kDocumentSectionCount;

// The section of the element name (exact comparison), or nullptr.
const DocumentSection* FindDocumentSection(const char* name);

}  // namespace qxcfg

// The whole-document reader: zeroes the record, then walks the root's children in document
// order, printing each child's name on a line of its own, and reads each section child into its
// member (a repeated section is read again over the same member; other children are skipped).
// -> 0 (-1 for an empty element or a nullptr record).
int InternalGetGlobalConfig(qxcfg::XmlElem root, GlobalConfig* cfg);

// The whole document: the XML declaration line, "<VELMORConfig>", the version stamp and the
// sections in the fixed order (system, network, server, media, media streams, platform,
// GB28181, record, alarms), "</VELMORConfig>" CR LF. A new text on the C heap (XmlFree), or
// nullptr for a nullptr record or an exhausted heap.
char* MakeGlobalConfigXml(const GlobalConfig* cfg);

// ---- lookups by identifier: a pointer into the given record, or nullptr (with a trace line).

// The first of the four FTP servers whose Index is id.
FTPConfig* GetFtpServerByID(ServerConfig* cfg, int id);
// The first of the three SMTP recipient sets whose Index is id.
SMTPConfig* GetSmtpServerByID(ServerConfig* cfg, int id);
// The first of the three stream encoders whose Stream is id.
EncodeConfig* GetVideoEncodeCfgByID(MediaConfig* cfg, int id);
// The first alarm input in use (count, at most four) whose PortIndex is id; a trace line
// first, and a second one when there is none.
AlarmChannel* GetAlarmChannelByID(InputAlarm* cfg, int id);
// The same over the alarm outputs in use.
OutputChannel* GetOutputChannelByID(OutputAlarm* cfg, int id);

// ---- schedule tests.

// 1 when the local time lies strictly between the start and the end of a span in use of a
// schedule day in use whose Day is 7 or the time's weekday (the span's times taken on the
// time's own date); else 0, also for a negative count or a nullptr argument. Counts beyond
// the arrays are taken as the arrays' sizes.
int IsTimeInSchedule(const TimeSpanList* list, const struct tm* time);
// The same test on one schedule day.
int IsTimeInSchedule2(const Workday* day, const struct tm* time);

// ---- printouts to standard output (each line "[name] text").

// "|%30s:|%10d|" for each section record and GlobalConfig, then ShowAlarmSize.
void ShowSize();
// The same for the schedule and the alarm records.
void ShowAlarmSize();
// A table of the three stream encoders, the audio and image settings, and the positions of the
// two overlays.
void ShowMediaConfig(const MediaConfig* cfg);

// Sets the pair of int32 to zero; returns it.
int32_t* ClearPair(int32_t* pair);
