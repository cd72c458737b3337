#include "platform/linux/proc_net_dev.h"

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string>

namespace {

constexpr std::size_t headerLines = 2;
constexpr std::size_t columns = 16;

// Column positions of the counters, received side first.
enum Column : std::size_t {
    rxBytes = 0, rxPackets = 1, rxErrs = 2, rxDrop = 3, rxFifo = 4,
    txBytes = 8, txPackets = 9, txErrs = 10, txDrop = 11, txFifo = 12,
};

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimBlanks(std::string_view s)
{
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Parses one interface line; false when it is not of the expected shape.
// Interface names hold no blank and no colon, so the first colon ends the name.
bool parseLine(std::string_view line, IOCountersStat& stat)
{
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return false;
    const std::string_view name = trimBlanks(line.substr(0, colon));
    if (name.empty()) return false;

    std::array<std::uint64_t, columns> values{};
    const char* at = line.data() + colon + 1;
    const char* const end = line.data() + line.size();
    for (std::uint64_t& value : values) {
        while (at != end && isBlank(*at)) ++at;
        const auto [next, ec] = std::from_chars(at, end, value);
        if (ec != std::errc{}) return false;
        at = next;
    }
    if (!trimBlanks(std::string_view(at, static_cast<std::size_t>(end - at))).empty()) return false;

    stat.Name.assign(name);
    stat.BytesRecv = values[rxBytes];
    stat.PacketsRecv = values[rxPackets];
    stat.Errin = values[rxErrs];
    stat.Dropin = values[rxDrop];
    stat.Fifoin = values[rxFifo];
    stat.BytesSent = values[txBytes];
    stat.PacketsSent = values[txPackets];
    stat.Errout = values[txErrs];
    stat.Dropout = values[txDrop];
    stat.Fifoout = values[txFifo];
    return true;
}

} // namespace

IOCountersResult parseProcNetDev(std::string_view text)
{
    IOCountersResult result;
    std::size_t lineNumber = 0;
    while (!text.empty()) {
        const std::size_t newline = text.find('\n');
        const std::string_view line = text.substr(0, newline);
        text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
        if (++lineNumber <= headerLines) continue;

        IOCountersStat stat;
        if (!parseLine(line, stat)) {
            result.netIOs.clear();
            result.err = Error{"/proc/net/dev: line " + std::to_string(lineNumber) + " is not an interface's counters"};
            return result;
        }
        result.netIOs.push_back(std::move(stat));
    }
    return result;
}
