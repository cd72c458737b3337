#include "platform/linux/proc_net_dev.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr std::size_t headerLines = 2;
constexpr std::size_t columns = 16;

// Room for this many records is set aside before the first line is read. It
// is address space only: a page of it is touched when a record is written
// there, so a machine with a few interfaces pays for one page. Beyond it
// the list grows as usual.
constexpr std::size_t recordsSetAside = 4096;

// The read buffer holds the line not yet complete and what the next read
// brings; the kernel hands out about a page per read. It doubles for a line
// longer than itself.
constexpr std::size_t initialBufferBytes = 16 * 1024;

// Column positions of the counters, received side first.
enum Column : std::size_t {
    rxBytes = 0, rxPackets = 1, rxErrs = 2, rxDrop = 3, rxFifo = 4,
    txBytes = 8, txPackets = 9, txErrs = 10, txDrop = 11, txFifo = 12,
};

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isDigit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

std::string_view trimBlanks(std::string_view s)
{
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Which of 16 bytes are digits and which are blanks: bit i for byte i.
struct ByteKinds {
    unsigned digits;
    unsigned blanks;
};

ByteKinds kindsOf16(const char* bytes)
{
#if defined(__SSE2__)
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
    const __m128i offset = _mm_sub_epi8(block, _mm_set1_epi8('0'));
    const __m128i digits = _mm_cmpeq_epi8(_mm_min_epu8(offset, _mm_set1_epi8(9)), offset);
    const __m128i blanks = _mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8(' ')),
                                        _mm_cmpeq_epi8(block, _mm_set1_epi8('\t')));
    return {static_cast<unsigned>(_mm_movemask_epi8(digits)), static_cast<unsigned>(_mm_movemask_epi8(blanks))};
#else
    ByteKinds kinds{0, 0};
    for (unsigned i = 0; i < 16; ++i) {
        kinds.digits |= unsigned{isDigit(bytes[i])} << i;
        kinds.blanks |= unsigned{isBlank(bytes[i])} << i;
    }
    return kinds;
#endif
}

// The value of a run of one or more digits, too short to exceed 64 bits.
std::uint64_t shortDecimal(const char* digits, unsigned count)
{
    std::uint64_t value = static_cast<unsigned>(digits[0] - '0');
    for (unsigned i = 1; i < count; ++i) value = value * 10 + static_cast<unsigned>(digits[i] - '0');
    return value;
}

// The value of the run of digits that text starts with (one at least),
// however long; false when it exceeds 64 bits.
bool readDecimal(std::string_view text, std::uint64_t& value)
{
    std::size_t length = 0;
    while (length < text.size() && isDigit(text[length])) ++length;
    // Nineteen digits always fit in 64 bits; each one after them is checked.
    const std::size_t unchecked = length < 19 ? length : 19;
    std::uint64_t v = shortDecimal(text.data(), static_cast<unsigned>(unchecked));
    for (std::size_t i = unchecked; i < length; ++i) {
        if (__builtin_mul_overflow(v, 10u, &v)) return false;
        if (__builtin_add_overflow(v, static_cast<unsigned>(text[i] - '0'), &v)) return false;
    }
    value = v;
    return true;
}

// Reads the counters after the colon: blanks and runs of digits, nothing
// else, and exactly as many numbers as there are values. The bytes are
// classified 16 at a time; a number starts at a digit that does not follow
// a digit.
bool readCounters(std::string_view text, std::span<std::uint64_t> values)
{
    std::size_t count = 0;
    bool afterDigit = false;
    for (std::size_t block = 0; block < text.size(); block += 16) {
        ByteKinds kinds;
        if (text.size() - block >= 16) {
            kinds = kindsOf16(text.data() + block);
        } else {
            // The last bytes, padded with blanks: nothing past the end is read.
            char tail[16];
            std::memset(tail, ' ', sizeof tail);
            std::memcpy(tail, text.data() + block, text.size() - block);
            kinds = kindsOf16(tail);
        }
        if ((kinds.digits | kinds.blanks) != 0xFFFF) return false;
        for (unsigned starts = kinds.digits & ~((kinds.digits << 1) | unsigned{afterDigit}); starts != 0;
             starts &= starts - 1) {
            if (count == values.size()) return false;
            // Neither operand of ctz is 0 (which std::countr_zero would check
            // for): starts is not, nor are the 16 high bits of ~digits.
            const unsigned first = static_cast<unsigned>(__builtin_ctz(starts));
            const unsigned digits = static_cast<unsigned>(__builtin_ctz(~(kinds.digits >> first)));
            if (first + digits < 16) // ends in this block, so at most 15 digits
                values[count++] = shortDecimal(text.data() + block + first, digits);
            else if (!readDecimal(text.substr(block + first), values[count++]))
                return false;
        }
        afterDigit = (kinds.digits >> 15) & 1;
    }
    return count == values.size();
}

// Parses one interface line into a record appended to netIOs; false, with
// nothing appended, when the line is not of the expected shape. Interface
// names hold no blank and no colon, so the first colon ends the name.
bool parseLine(std::string_view line, std::vector<IOCountersStat>& netIOs)
{
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return false;
    const std::string_view name = trimBlanks(line.substr(0, colon));
    if (name.empty()) return false;

    std::array<std::uint64_t, columns> values;
    if (!readCounters(line.substr(colon + 1), values)) return false;

    netIOs.push_back(IOCountersStat{
        .Name = std::string(name),
        .BytesSent = values[txBytes],
        .BytesRecv = values[rxBytes],
        .PacketsSent = values[txPackets],
        .PacketsRecv = values[rxPackets],
        .Errin = values[rxErrs],
        .Errout = values[txErrs],
        .Dropin = values[rxDrop],
        .Dropout = values[txDrop],
        .Fifoin = values[rxFifo],
        .Fifoout = values[txFifo],
    });
    return true;
}

// The lines taken so far and the records they gave.
struct Lines {
    std::size_t count = 0;
    std::vector<IOCountersStat> netIOs;
};

// Takes one line, without its line feed: a header line is passed over, any
// other must be an interface's. False when it is not.
bool takeLine(Lines& lines, std::string_view line)
{
    return ++lines.count <= headerLines || parseLine(line, lines.netIOs);
}

IOCountersResult notCounters(const Lines& lines)
{
    return {{}, Error{"/proc/net/dev: line " + std::to_string(lines.count) + " is not an interface's counters"}};
}

} // namespace

IOCountersResult readProcNetDev(const ReadSome& readSome)
{
    Lines lines;
    lines.netIOs.reserve(recordsSetAside);
    std::size_t capacity = initialBufferBytes;
    std::unique_ptr<char[]> buffer = std::make_unique_for_overwrite<char[]>(capacity);
    std::size_t held = 0; // the start of a line, waiting for its line feed
    for (;;) {
        if (held == capacity) {
            auto larger = std::make_unique_for_overwrite<char[]>(capacity *= 2);
            std::memcpy(larger.get(), buffer.get(), held);
            buffer = std::move(larger);
        }
        const ssize_t n = readSome(buffer.get() + held, capacity - held);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            return {{}, procNetDevError("read", errno)};
        }
        const char* at = buffer.get();
        const char* const end = at + held + static_cast<std::size_t>(n);
        while (const void* newline = std::memchr(at, '\n', static_cast<std::size_t>(end - at))) {
            const char* const lineEnd = static_cast<const char*>(newline);
            if (!takeLine(lines, std::string_view(at, static_cast<std::size_t>(lineEnd - at))))
                return notCounters(lines);
            at = lineEnd + 1;
        }
        held = static_cast<std::size_t>(end - at);
        std::memmove(buffer.get(), at, held);
    }
    // The file's last line when no line feed ends it.
    if (held != 0 && !takeLine(lines, std::string_view(buffer.get(), held))) return notCounters(lines);
    return {std::move(lines.netIOs), std::nullopt};
}

Error procNetDevError(const char* operation, int code)
{
    return Error{std::string(operation) + " /proc/net/dev: " + std::system_category().message(code)};
}
