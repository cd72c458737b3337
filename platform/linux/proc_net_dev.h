// The kernel's per-interface statistics as /proc/net/dev lists them.
#pragma once

#include <string_view>

#include "platform/netio.h"

// Reads the records out of the file's text, in the file's order: two header
// lines, then one line per interface, "name:" and sixteen counters (eight
// received, eight transmitted). A line of any other shape is an error.
IOCountersResult parseProcNetDev(std::string_view text);
