// Readers of the message bodies the link thread has to understand. Each takes the whole received
// message text (or the body text alone where noted), parses its own document and returns a small
// result: 0 success, -1 unparsable, -2 the element is missing, -3/-4 reader-specific.
#pragma once

#include <string>

// The session id of a login answer (USER_AUTH_RESPONSE Sessionid). -3: the node is no element.
int GetUserAuthSessionId(const char* text, std::string& sessionId);
// The channel count text of a login answer into a 20-byte buffer. -3: no MAXChannels; -4: no element.
int GetUserAuthMaxChannels(const char* text, char out[20]);
// The Ipcs_stat text of a heartbeat answer's header into a 256-byte buffer. -3: empty.
int GetNVRIPCStatus(const char* text, char out[256]);
// A new copy (array new) of everything between <MESSAGE_BODY> and </MESSAGE_BODY>; -1 without both.
int GetMessageBody(const char* text, char** body);
