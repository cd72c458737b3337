// One interface's report line: its counters as a compact JSON object.
#pragma once

#include <string>

#include "platform/netio.h"

// The record's JSON text, without line end. Every record has one: a name
// that is not well-formed UTF-8 gets U+FFFD escapes for its stray bytes.
std::string String(IOCountersStat stat);

// Writes the record's JSON text and one line feed to standard output, in one
// write whose outcome is not looked at.
void writeRecordLine(IOCountersStat stat);
