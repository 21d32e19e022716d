// The configuration file store: one whole configuration document kept in a file ("./config.xml"
// unless the setting names another), loaded and saved whole or one section at a time.
//
// Saving never loses the file: the new text goes to a fresh file (mode 0600, since the document
// holds passwords) in the same directory, which is written, flushed to the disk and renamed over
// the old one; on any failure the old file stays as it was. A symbolic link at the path is never
// followed: loading refuses it and saving replaces the link itself. Loading takes only a regular
// file smaller than kConfigFileMaxBytes. Every carriage return of a saved text becomes a blank.
//
// Every load, save and load-modify-save of the store runs under one process-wide lock, so two
// threads saving different sections lose neither.
#pragma once

#include <cstddef>
#include <string>

#include "config/ConfigDocument.h"

// The largest file the store loads, less one byte.
constexpr size_t kConfigFileMaxBytes = 16u << 20;

// The store's file: path (nullptr or "" restores the default "./config.xml").
void SetConfigFilePath(const char* path);
std::string GetConfigFilePath();

// ---- file access

// The file's whole content, NUL-terminated, on the C heap (XmlFree); nullptr (with a trace
// line) when it cannot be read or is not a regular file below the size cap.
char* GetConfigXml(const char* path);
// Replaces every carriage return of text (in place) by a blank and puts the text, without its
// NUL, in place of the file. 0, or -1 (with a trace line) with the old file unchanged; only a
// failed flush of the directory after the rename gives -1 with the new file in place.
int SaveConfigXml(char* text, const char* path);

// ---- whole documents

// The whole document of the record into the store's file, or into path. 0 or -1.
int SetConfigToXML(const GlobalConfig* cfg);
int SetConfigToXML_Ex(const GlobalConfig* cfg, const char* path);
// The first VELMORConfig element of the file into the record. 0; -1 (with a trace line) when
// the file cannot be loaded, does not parse or holds no VELMORConfig, or for a nullptr argument.
int ParseConfigXML(const char* path, GlobalConfig* cfg);
// Sets *valid to 0, then reads the file's VELMORConfig into a scratch record: *valid becomes 1
// when that succeeded. 0; -1 when the file cannot be loaded (or for a nullptr argument).
int CheckUserConfigFileValidity(const char* path, int32_t* valid);
// Zeroes the record, then reads the first NetworkConfig element of the file into it. 0; -1
// for a missing or empty path, a nullptr record, a file that cannot be loaded or parsed, or no
// NetworkConfig (with a trace line).
int GetNetworkCfgFromXML(const char* path, NetworkConfigNew* cfg);

// ---- sections of the store's file

// The first element of the name anywhere in the store's document into the record of that
// section (VELMORConfig: a whole GlobalConfig; ConfigVersion: a char[64]). The section reader's
// result; -1 (with a trace line) for a name that is no section, a file that cannot be loaded or
// parsed, or a document without the element; the record is then untouched.
int InternalGetCfgByName(const char* name, void* record);
// Puts sectionText into the store's file in place of the section's element (found by its
// opening and closing tag), or just before "</VELMORConfig>" when the file has none. 0, or -1
// when the file cannot be read, has neither the element nor the root's closing tag, the
// element has no closing tag, or the file cannot be written (nothing is written then).
int SaveConfigNode(const char* sectionText, const char* openTag, const char* closeTag);
// The text of SaveConfigNode: fileText (len bytes) with sectionText in place of the section's
// element. The range runs from the opening tag (its own name followed by '>', '/' or white
// space; a self-closing element ends at its "/>") to the end of the first closing tag after
// it, extended over the bytes that follow it while they are not printable (below 32 or above
// 126; a blank stops it). A new string, or false when there is neither the element nor the
// root's closing tag, or the element has no closing tag.
bool ReplaceConfigNode(const char* fileText, size_t len, const char* sectionText, const char* openTag,
                       const char* closeTag, std::string* out);

// One load and one save per section, each returning what InternalGetCfgByName or
// SaveConfigNode returns (a save also -1 for a nullptr record).
int LoadNetworkConfig(NetworkConfigNew* cfg);
int LoadRecordConfig(RecordConfig* cfg);
int LoadMediaStreamConfig(MediaStreamConfig* cfg);
int LoadServerConfig(ServerConfig* cfg);
int LoadMediaConfig(MediaConfig* cfg);
int LoadSystemConfig(SystemConfig* cfg);
int LoadAlarmConfig(AlarmConfig* cfg);
int LoadPlatformConfig(PlatformConfig* cfg);
int LoadGB28181Config(GB28181Config* cfg);
int LoadConfigVersion(char* version /* [QX_CONFIG_VERSION_SIZE] */);
int LoadVelmorConfig(GlobalConfig* cfg);

int SaveNetworkConfig(const NetworkConfigNew* cfg);
int SaveRecordConfig(const RecordConfig* cfg);
int SaveMediaStreamConfig(const MediaStreamConfig* cfg);
int SaveServerConfig(const ServerConfig* cfg);
int SaveMediaConfig(const MediaConfig* cfg);
int SaveSystemConfig(const SystemConfig* cfg);
int SaveAlarmConfig(const AlarmConfig* cfg);
int SavePlatformConfig(const PlatformConfig* cfg);
int SaveGB28181Config(const GB28181Config* cfg);
int SaveConfigVersion(const char* version);
