#include "nettally/record_line.h"

#include <array>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

#include "platform/output.h"

namespace {

// Every byte of a record's JSON text but the name's: keys, punctuation and
// 20 digits for each of the ten counters, the most a counter can take.
constexpr std::size_t maxTextBytesBesideName =
    std::string_view(R"({"name":"","bytesSent":,"bytesRecv":,"packetsSent":,"packetsRecv":,)"
                     R"("errin":,"errout":,"dropin":,"dropout":,"fifoin":,"fifoout":})").size()
    + 10 * 20;
// The longest escape, "\u0000", stands for a single byte of the name.
constexpr std::size_t maxEscapedBytesPerNameByte = 6;

// Most bytes the JSON text of a record with this name can take.
std::size_t maxTextBytes(const IOCountersStat& stat)
{
    return maxTextBytesBesideName + maxEscapedBytesPerNameByte * stat.Name.size();
}

// Length of the well-formed UTF-8 sequence that starts at bytes[at] with a
// byte of 0x80 or more, or 0 when there is none (stray continuation byte,
// overlong form, encoded surrogate, above U+10FFFF, cut short).
std::size_t wellFormedSequenceLength(std::string_view bytes, std::size_t at)
{
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    unsigned char secondLow = 0x80;
    unsigned char secondHigh = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) secondLow = 0xA0;
        if (lead == 0xED) secondHigh = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) secondLow = 0x90;
        if (lead == 0xF4) secondHigh = 0x8F;
    } else {
        return 0;
    }
    if (bytes.size() - at < length) return 0;
    if (byte(at + 1) < secondLow || byte(at + 1) > secondHigh) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
    return length;
}

// The writers below put their bytes at out, which has room for them, and
// return the position after the last byte written.

template <std::size_t N>
char* putLiteral(char* out, const char (&text)[N])
{
    std::memcpy(out, text, N - 1);
    return out + N - 1;
}

char* putUnicodeEscape(char* out, unsigned code)
{
    static constexpr char hex[] = "0123456789abcdef";
    out = putLiteral(out, "\\u");
    for (int shift = 12; shift >= 0; shift -= 4) *out++ = hex[(code >> shift) & 0xF];
    return out;
}

// The bytes that a JSON string here holds as they stand: the ASCII ones from
// the space to DEL, except the quotation mark, the backslash, &, < and >.
constexpr std::array<bool, 256> copiedAsItStands = [] {
    std::array<bool, 256> copied{};
    for (unsigned c = 0x20; c < 0x80; ++c) copied[c] = true;
    for (const unsigned char c : {'"', '\\', '&', '<', '>'}) copied[c] = false;
    return copied;
}();

char* putJsonString(char* out, std::string_view bytes)
{
    *out++ = '"';
    std::size_t at = 0;
    while (at < bytes.size()) {
        const unsigned char c = static_cast<unsigned char>(bytes[at]);
        if (copiedAsItStands[c]) {
            *out++ = static_cast<char>(c);
            ++at;
            continue;
        }
        if (c < 0x80) {
            switch (c) {
            case '"': out = putLiteral(out, "\\\""); break;
            case '\\': out = putLiteral(out, "\\\\"); break;
            case '\n': out = putLiteral(out, "\\n"); break;
            case '\r': out = putLiteral(out, "\\r"); break;
            case '\t': out = putLiteral(out, "\\t"); break;
            default: out = putUnicodeEscape(out, c); // other control bytes, &, <, >
            }
            ++at;
            continue;
        }
        const std::size_t length = wellFormedSequenceLength(bytes, at);
        if (length == 0) {
            out = putUnicodeEscape(out, 0xFFFD);
            ++at;
        } else if (length == 3 && c == 0xE2 && bytes[at + 1] == '\x80'
                   && (bytes[at + 2] == '\xA8' || bytes[at + 2] == '\xA9')) {
            out = putUnicodeEscape(out, bytes[at + 2] == '\xA8' ? 0x2028 : 0x2029);
            at += length;
        } else {
            std::memcpy(out, bytes.data() + at, length);
            out += length;
            at += length;
        }
    }
    *out++ = '"';
    return out;
}

// A member after the first: its ",\"key\":" prefix and the counter in decimal.
// Most counters of most interfaces (errors, drops, FIFO) are single digits,
// which need no general conversion.
template <std::size_t N>
char* putMember(char* out, const char (&prefix)[N], std::uint64_t value)
{
    out = putLiteral(out, prefix);
    if (value < 10) {
        *out++ = static_cast<char>('0' + value);
        return out;
    }
    return std::to_chars(out, out + 20, value).ptr;
}

char* putJsonText(char* out, const IOCountersStat& stat)
{
    out = putLiteral(out, "{\"name\":");
    out = putJsonString(out, stat.Name);
    out = putMember(out, ",\"bytesSent\":", stat.BytesSent);
    out = putMember(out, ",\"bytesRecv\":", stat.BytesRecv);
    out = putMember(out, ",\"packetsSent\":", stat.PacketsSent);
    out = putMember(out, ",\"packetsRecv\":", stat.PacketsRecv);
    out = putMember(out, ",\"errin\":", stat.Errin);
    out = putMember(out, ",\"errout\":", stat.Errout);
    out = putMember(out, ",\"dropin\":", stat.Dropin);
    out = putMember(out, ",\"dropout\":", stat.Dropout);
    out = putMember(out, ",\"fifoin\":", stat.Fifoin);
    out = putMember(out, ",\"fifoout\":", stat.Fifoout);
    *out++ = '}';
    return out;
}

} // namespace

std::string String(IOCountersStat stat)
{
    std::string text(maxTextBytes(stat), '\0');
    text.resize(static_cast<std::size_t>(putJsonText(text.data(), stat) - text.data()));
    return text;
}

void writeRecordLine(IOCountersStat stat)
{
    // The line is made where it is written from: on the stack for any name
    // up to about a hundred bytes, else in a buffer of its own, uninitialised.
    char onStack[1024];
    std::unique_ptr<char[]> onHeap;
    char* line = onStack;
    if (const std::size_t room = maxTextBytes(stat) + 1; room > sizeof onStack) {
        onHeap = std::make_unique_for_overwrite<char[]>(room);
        line = onHeap.get();
    }
    char* end = putJsonText(line, stat);
    *end++ = '\n';
    writeOutput(std::string_view(line, static_cast<std::size_t>(end - line)));
}
