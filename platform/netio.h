// What the report needs of the system: every network interface's traffic
// counters, one record per interface, in the system's own order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One network interface's counters. Name is UTF-8 text as the system gives it.
struct IOCountersStat {
    std::string Name;
    std::uint64_t BytesSent = 0;
    std::uint64_t BytesRecv = 0;
    std::uint64_t PacketsSent = 0;
    std::uint64_t PacketsRecv = 0;
    std::uint64_t Errin = 0;
    std::uint64_t Errout = 0;
    std::uint64_t Dropin = 0;
    std::uint64_t Dropout = 0;
    std::uint64_t Fifoin = 0;
    std::uint64_t Fifoout = 0;
};

// A failed operation's error value; its text is what a message prints.
struct Error {
    std::string text;
};

// The query's answer: when err is present the records are not to be used.
struct IOCountersResult {
    std::vector<IOCountersStat> netIOs;
    std::optional<Error> err;
};

// The query's context: no deadline, no cancellation, no values. The query
// never consults it; it runs to its end on the calling thread.
struct Context {};

// Asks the system once for the counters. pernic asks for one record per
// interface, the only kind of answer this layer gives; false is refused
// with an error rather than answered with something else.
IOCountersResult IOCountersWithContext(Context ctx, bool pernic);
