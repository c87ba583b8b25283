#include "report/json_writer.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "report/output_sink.h"

namespace vestigo {
namespace {

// How much text a writer with a sink gathers before handing it on.
constexpr std::size_t DRAIN_BYTES = 32 * 1024;

constexpr std::string_view REPLACEMENT_CHARACTER = "\xEF\xBF\xBD";

// Length of the well-formed UTF-8 sequence starting at text[i], or 0 when the bytes there
// do not form one (stray continuation byte, overlong form, surrogate, beyond U+10FFFF).
std::size_t utf8_sequence_length(std::string_view text, std::size_t i) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (i + length > text.size()) return 0;
    if (byte(i + 1) < low || byte(i + 1) > high) return 0;
    for (std::size_t k = 2; k < length; ++k) {
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
    }
    return length;
}

// Copied as it is: ASCII that needs no escape.
bool is_plain_ascii(unsigned char c) { return c >= 0x20 && c < 0x80 && c != '"' && c != '\\'; }

// Whether none of the eight bytes at `at` is a control character, '"', '\\' or above
// ASCII. May answer false for a plain word after a byte that is none of those: the caller
// then looks at the bytes one by one.
bool is_plain_word(const char* at) {
    constexpr std::uint64_t ONES = 0x0101010101010101ull;
    constexpr std::uint64_t HIGH = 0x8080808080808080ull;
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    const auto has_zero_byte = [](std::uint64_t v) { return (v - ONES) & ~v & HIGH; };
    const std::uint64_t below_space = (word - 0x20 * ONES) & ~word & HIGH;
    return ((word & HIGH) | below_space | has_zero_byte(word ^ ('"' * ONES)) | has_zero_byte(word ^ ('\\' * ONES))) == 0;
}

void append_escape(std::string& out, unsigned char c) {
    switch (c) {
        case '"': out += "\\\""; return;
        case '\\': out += "\\\\"; return;
        case '\b': out += "\\b"; return;
        case '\t': out += "\\t"; return;
        case '\n': out += "\\n"; return;
        case '\f': out += "\\f"; return;
        case '\r': out += "\\r"; return;
        default: break;
    }
    static constexpr char HEX[] = "0123456789abcdef";
    out += "\\u00";
    out += HEX[c >> 4];
    out += HEX[c & 0xF];
}

template <class T>
void append_integer(std::string& out, T value) {
    char digits[24];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    (void)ec;  // 24 characters hold any 64-bit integer
    out.append(digits, end);
}

}  // namespace

JsonValue JsonValue::array() {
    JsonValue v;
    v.data_.emplace<Array>();
    return v;
}

JsonValue JsonValue::object() {
    JsonValue v;
    v.data_.emplace<Object>();
    return v;
}

JsonValue& JsonValue::set(std::string key, JsonValue value) {
    Object& members = std::get<Object>(data_);
    // std::string compares through char_traits<char>, which orders bytes as unsigned char:
    // exactly the byte order the layout asks for.
    auto at = std::lower_bound(members.begin(), members.end(), key,
                               [](const Member& m, const std::string& k) { return m.first < k; });
    if (at != members.end() && at->first == key) {
        at->second = std::move(value);
    } else {
        members.emplace(at, std::move(key), std::move(value));
    }
    return *this;
}

JsonValue& JsonValue::push(JsonValue value) {
    std::get<Array>(data_).push_back(std::move(value));
    return *this;
}

const JsonValue* JsonValue::find(std::string_view key) const {
    const Object& members = std::get<Object>(data_);
    auto at = std::lower_bound(members.begin(), members.end(), key,
                               [](const Member& m, std::string_view k) { return m.first < k; });
    if (at != members.end() && at->first == key) return &at->second;
    return nullptr;
}

void append_json_string(std::string& out, std::string_view text) {
    out += '"';
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            if (c < 0x20 || c == '"' || c == '\\') {
                append_escape(out, c);
                ++i;
                continue;
            }
            // A run of plain ASCII goes over in one piece; it is measured eight bytes at a
            // time while no byte of a word may need attention.
            std::size_t end = i + 1;
            while (end + 8 <= text.size() && is_plain_word(text.data() + end)) end += 8;
            while (end < text.size() && is_plain_ascii(static_cast<unsigned char>(text[end]))) ++end;
            out.append(text.data() + i, end - i);
            i = end;
            continue;
        }
        const std::size_t length = utf8_sequence_length(text, i);
        if (length == 0) {
            out += REPLACEMENT_CHARACTER;
            ++i;
        } else {
            out.append(text.substr(i, length));
            i += length;
        }
    }
    out += '"';
}

void JsonWriter::before_value() {
    if (sink_ != nullptr && out_.size() >= DRAIN_BYTES) {
        sink_->write(out_);
        out_.clear();
    }
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (has_members_.empty()) return;  // the top-level value
    const bool comma = has_members_.back();
    has_members_.back() = true;
    new_line(comma);
}

std::string_view json_line_break(std::size_t depth, bool comma) {
    // Cut from one prepared run of spaces, so that a line break costs one append.
    static constexpr std::string_view BREAK = ",\n                                                                ";
    const std::size_t indent = 2 * depth;
    if (indent + 2 > BREAK.size()) return {};
    return BREAK.substr(comma ? 0 : 1, indent + (comma ? 2 : 1));
}

void append_json_integer(std::string& out, std::uint64_t value) { append_integer(out, value); }

void JsonWriter::new_line(bool comma) {
    // The writer's most frequent step.
    const std::string_view prepared = json_line_break(has_members_.size(), comma);
    if (!prepared.empty()) {
        out_.append(prepared);
    } else {
        if (comma) out_ += ',';
        out_ += '\n';
        out_.append(2 * has_members_.size(), ' ');
    }
}

void JsonWriter::open(char bracket) {
    before_value();
    out_ += bracket;
    has_members_.push_back(false);
}

void JsonWriter::close(char bracket) {
    const bool had_members = has_members_.back();
    has_members_.pop_back();
    if (had_members) new_line(false);
    out_ += bracket;
}

JsonWriter JsonWriter::continuation(std::string& out, bool members_before) const {
    JsonWriter writer(out);
    writer.has_members_ = has_members_;  // only the depth and the innermost flag matter
    if (!writer.has_members_.empty()) writer.has_members_.back() = members_before;
    writer.after_key_ = after_key_;
    return writer;
}

void JsonWriter::splice(std::string_view text) {
    if (text.empty()) return;
    if (sink_ != nullptr) {
        sink_->write(out_);
        out_.clear();
        sink_->write(text);
    } else {
        out_.append(text);
    }
    has_members_.back() = true;
}

void JsonWriter::begin_object() { open('{'); }
void JsonWriter::end_object() { close('}'); }
void JsonWriter::begin_array() { open('['); }
void JsonWriter::end_array() { close(']'); }

void JsonWriter::key(std::string_view name) {
    before_value();
    // Keys are nearly always short plain ASCII: quoted with the separator in one append,
    // without the general escaping scan.
    char quoted[64];
    if (name.size() + 4 <= sizeof quoted &&
        std::all_of(name.begin(), name.end(), [](char c) { return c >= 0x20 && c < 0x7F && c != '"' && c != '\\'; })) {
        quoted[0] = '"';
        std::memcpy(quoted + 1, name.data(), name.size());
        std::memcpy(quoted + 1 + name.size(), "\": ", 3);
        out_.append(quoted, name.size() + 4);
    } else {
        append_json_string(out_, name);
        out_ += ": ";
    }
    after_key_ = true;
}

void JsonWriter::string(std::string_view text) {
    before_value();
    append_json_string(out_, text);
}

void JsonWriter::number(std::uint64_t value) {
    before_value();
    append_integer(out_, value);
}

void JsonWriter::number_signed(std::int64_t value) {
    before_value();
    append_integer(out_, value);
}

void JsonWriter::boolean(bool value) {
    before_value();
    out_ += value ? "true" : "false";
}

void JsonWriter::null() {
    before_value();
    out_ += "null";
}

void JsonWriter::value(const JsonValue& value) {
    switch (value.kind()) {
        case JsonValue::Kind::Null: null(); return;
        case JsonValue::Kind::Bool: boolean(value.as_bool()); return;
        case JsonValue::Kind::Signed: number_signed(value.as_signed()); return;
        case JsonValue::Kind::Unsigned: number(value.as_unsigned()); return;
        case JsonValue::Kind::String: string(value.as_string()); return;
        case JsonValue::Kind::Array:
            begin_array();
            for (const JsonValue& element : value.elements()) this->value(element);
            end_array();
            return;
        case JsonValue::Kind::Object:
            begin_object();
            for (const auto& [name, member] : value.members()) {
                key(name);
                this->value(member);
            }
            end_object();
            return;
    }
}

std::string json_text(const JsonValue& value) {
    std::string out;
    JsonWriter writer(out);
    writer.value(value);
    return out;
}

Status write_json_document(const JsonValue& value, std::FILE* out) {
    JsonStream stream(out);
    stream.writer().value(value);
    return stream.finish();
}

}  // namespace vestigo
