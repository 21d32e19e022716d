// Converters of the media-stream, platform and GB28181 sections and of the version stamp,
// between the configuration document and the records of MediaStreamConfig.h.
//
// Reader entries take the record and an XML text and read the first element of their name
// anywhere in it: 0, or -1 when the text gives no document (with a trace line) or holds no such
// element (the record is then untouched). Writer entries return a new text on the C heap that
// the caller releases with XmlFree. Platform and GB28181 passwords travel in the clear, as the
// device expects them.
#pragma once

#include "config/ConfigSchema.h"
#include "config/MediaStreamConfig.h"

namespace qxcfg {
extern const ElementSpec kMediaStreamConfigSpec;
extern const ElementSpec kPlatformConfigSpec;
extern const ElementSpec kGB28181ConfigSpec;
extern const ElementSpec kConfigVersionSpec;  // over a char[QX_CONFIG_VERSION_SIZE]
}  // namespace qxcfg

// Reader entries. keepExisting 0 zeroes the record and sets the defaults before reading (what
// the exported caller passes); any other value reads over what the record holds.
int GetMediaStreamCfgByXml(MediaStreamConfig* cfg, const char* xml, int keepExisting);
int GetPlatformCfgByXml(PlatformConfig* cfg, const char* xml);
int GetGB28181CfgByXml(GB28181Config* cfg, const char* xml);

// Writer entries.
char* XmlGetMediaStreamConfig(const MediaStreamConfig* cfg);
char* XmlGetPlatformConfig(const PlatformConfig* cfg);
char* XmlGetGB28181Config(const GB28181Config* cfg);

// Element readers: 0 (-1 for an empty element or a null record).
//   MediaStreamConfig: with keepExisting 0 zeroed and preset (RTSP on with authentication and RTP
//     over RTSP at 554, command port 8091, ONVIF and web on, web at 80, the two foreign-protocol
//     services on at 8000 and 37777, enable_vlm 1, RTMP off at 1935); every StreamAccess child is
//     read, a later one over an earlier one.
//   PlatformConfig: zeroed, InRingTimes and reserved 1, then the first VelmorConfig child.
//   GB28181Config: zeroed, then the first GB28181 child (with a trace line).
//   ConfigVersion: the Version attribute into the 64-byte field, zeroed first (with a trace line).
int InternalGetMediaStreamCfg(qxcfg::XmlElem element, MediaStreamConfig* cfg, int keepExisting);
int InternalGetPlatformCfg(qxcfg::XmlElem element, PlatformConfig* cfg);
int InternalGetGB28181Cfg(qxcfg::XmlElem element, GB28181Config* cfg);
int InternalGetConfigVersion(qxcfg::XmlElem element, char* version /* [QX_CONFIG_VERSION_SIZE] */);

// Element writers. MakeConfigVersionXml reads at most QX_CONFIG_VERSION_SIZE bytes of the text.
char* MakeMediaStreamConfigXml(const MediaStreamConfig* cfg);
char* MakePlatformConfigXml(const PlatformConfig* cfg);
char* MakeGB28181ConfigXml(const GB28181Config* cfg);
char* MakeConfigVersionXml(const char* version);
