#include "nettally/record_line.h"

#include <charconv>
#include <cstddef>
#include <string_view>
#include <utility>

#include "platform/output.h"

namespace {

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

void appendUnicodeEscape(std::string& out, unsigned code)
{
    static constexpr char hex[] = "0123456789abcdef";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += hex[(code >> shift) & 0xF];
}

void appendJsonString(std::string& out, std::string_view bytes)
{
    out += '"';
    std::size_t at = 0;
    while (at < bytes.size()) {
        const unsigned char c = static_cast<unsigned char>(bytes[at]);
        if (c < 0x80) {
            switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '&': case '<': case '>': appendUnicodeEscape(out, c); break;
            default:
                if (c < 0x20) appendUnicodeEscape(out, c);
                else out += static_cast<char>(c);
            }
            ++at;
            continue;
        }
        const std::size_t length = wellFormedSequenceLength(bytes, at);
        if (length == 0) {
            appendUnicodeEscape(out, 0xFFFD);
            ++at;
        } else if (length == 3 && c == 0xE2 && bytes[at + 1] == '\x80'
                   && (bytes[at + 2] == '\xA8' || bytes[at + 2] == '\xA9')) {
            appendUnicodeEscape(out, bytes[at + 2] == '\xA8' ? 0x2028 : 0x2029);
            at += length;
        } else {
            out.append(bytes, at, length);
            at += length;
        }
    }
    out += '"';
}

void appendMember(std::string& out, std::string_view key, std::uint64_t value)
{
    out += ",\"";
    out += key;
    out += "\":";
    char digits[20];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, end);
}

} // namespace

std::string String(IOCountersStat stat)
{
    std::string out;
    out.reserve(stat.Name.size() + 300);
    out += "{\"name\":";
    appendJsonString(out, stat.Name);
    appendMember(out, "bytesSent", stat.BytesSent);
    appendMember(out, "bytesRecv", stat.BytesRecv);
    appendMember(out, "packetsSent", stat.PacketsSent);
    appendMember(out, "packetsRecv", stat.PacketsRecv);
    appendMember(out, "errin", stat.Errin);
    appendMember(out, "errout", stat.Errout);
    appendMember(out, "dropin", stat.Dropin);
    appendMember(out, "dropout", stat.Dropout);
    appendMember(out, "fifoin", stat.Fifoin);
    appendMember(out, "fifoout", stat.Fifoout);
    out += '}';
    return out;
}

void writeRecordLine(IOCountersStat stat)
{
    std::string line = String(std::move(stat));
    line += '\n';
    writeOutput(line);
}
