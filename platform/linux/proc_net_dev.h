// The kernel's per-interface statistics as /proc/net/dev lists them.
#pragma once

#include <cstddef>
#include <functional>
#include <sys/types.h>

#include "platform/netio.h"

// Reads some of the file's bytes as read(2) does on the open file: fills up
// to size bytes at into and returns how many, 0 at the end of the file, or
// -1 with errno set.
using ReadSome = std::function<ssize_t(char* into, std::size_t size)>;

// Reads the file to its end and the records out of its text, in the file's
// order: two header lines, then one line per interface, "name:" and sixteen
// counters (eight received, eight transmitted). Lines are parsed as they
// arrive, so only the one not yet complete is held. A line of any other
// shape, or a read that fails, is an error and gives no records.
IOCountersResult readProcNetDev(const ReadSome& readSome);

// The error of a system call on the file, with the system's text for code:
// "<operation> /proc/net/dev: <text>".
Error procNetDevError(const char* operation, int code);
