#pragma once
// The one JSON layout the program writes: two-space indentation, one member or element per
// line, ": " between key and value, "[]" and "{}" for empty containers, no trailing spaces.
// Strings escape only '"', '\' and U+0000-U+001F (short forms \b \t \n \f \r, otherwise
// \u00xx in lower case); everything else is copied as UTF-8.
//
// Two inputs share the layout. Records with a declared key order (the JSON report) are
// written by driving JsonWriter call by call, so nothing is assembled first. Generic
// documents (SARIF, the fix summary) are built as a JsonValue, whose objects keep their
// keys in ascending byte order whatever the order of insertion.

#include <algorithm>
#include <atomic>
#include <concepts>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "base/error.h"
#include "base/parallel_map.h"
#include "report/output_sink.h"

namespace vestigo {

/// A JSON value. Objects hold their members sorted by the UTF-8 bytes of the keys.
class JsonValue {
public:
    enum class Kind : std::uint8_t { Null, Bool, Signed, Unsigned, String, Array, Object };
    using Member = std::pair<std::string, JsonValue>;
    using Array = std::vector<JsonValue>;
    using Object = std::vector<Member>;

    JsonValue() = default;
    JsonValue(std::nullptr_t) {}
    JsonValue(bool value) : data_(value) {}
    template <std::unsigned_integral T>
        requires(!std::same_as<T, bool>)
    JsonValue(T value) : data_(static_cast<std::uint64_t>(value)) {}
    template <std::signed_integral T>
    JsonValue(T value) : data_(static_cast<std::int64_t>(value)) {}
    JsonValue(std::string value) : data_(std::move(value)) {}
    JsonValue(std::string_view value) : data_(std::string(value)) {}
    JsonValue(const char* value) : data_(std::string(value)) {}

    /// An empty array.
    static JsonValue array();
    /// An empty object.
    static JsonValue object();

    /// Object only: adds `key`, or replaces its value if present, keeping byte order.
    JsonValue& set(std::string key, JsonValue value);
    /// Array only: appends an element.
    JsonValue& push(JsonValue value);

    Kind kind() const { return static_cast<Kind>(data_.index()); }
    /// The scalar or container held; each accessor expects the matching kind().
    bool as_bool() const { return std::get<bool>(data_); }
    std::int64_t as_signed() const { return std::get<std::int64_t>(data_); }
    std::uint64_t as_unsigned() const { return std::get<std::uint64_t>(data_); }
    const std::string& as_string() const { return std::get<std::string>(data_); }
    const Array& elements() const { return std::get<Array>(data_); }
    const Object& members() const { return std::get<Object>(data_); }
    /// Object only: the value under `key`, or nullptr.
    const JsonValue* find(std::string_view key) const;

private:
    // Alternatives in the order of Kind. Kept small: a SARIF log holds some twenty values
    // per finding, all alive at once.
    std::variant<std::nullptr_t, bool, std::int64_t, std::uint64_t, std::string, Array, Object> data_;
};

/// Appends JSON text in the one layout to a string, one call per token. The caller keeps
/// the calls well formed (a key before each object member, containers closed in order).
class JsonWriter {
public:
    /// Appends to `out`. With a `sink`, the text gathered so far is handed to it whenever
    /// it grows large, so a long document is never held whole.
    explicit JsonWriter(std::string& out, OutputSink* sink = nullptr) : out_(out), sink_(sink) {}

    void begin_object();
    void end_object();
    void begin_array();
    void end_array();
    /// Starts an object member; the next call writes its value.
    void key(std::string_view name);

    void string(std::string_view text);
    void number(std::uint64_t value);
    void number_signed(std::int64_t value);
    void boolean(bool value);
    void null();
    /// Writes a whole JsonValue at the current position.
    void value(const JsonValue& value);

    /// The number of containers open where the writer stands.
    std::size_t depth() const { return has_members_.size(); }
    /// For a value the caller formats itself, in this layout and as deep as depth() says:
    /// writes what precedes a value here (separator, line feed, indentation) and returns
    /// the text to append the whole value to.
    std::string& begin_raw_value() {
        before_value();
        return out_;
    }

    /// A writer that appends to `out` (and to no sink) as if it stood where this one
    /// stands now, inside an open container that already has a member when
    /// `members_before` holds. What it writes can be made elsewhere, on another thread,
    /// and added here with splice().
    JsonWriter continuation(std::string& out, bool members_before) const;
    /// Appends `text`, members of the innermost open container written by a continuation().
    void splice(std::string_view text);

private:
    void open(char bracket);
    void close(char bracket);
    void before_value();
    void new_line(bool comma);

    std::string& out_;
    OutputSink* sink_;
    // One entry per open container: whether it has a member yet.
    std::vector<bool> has_members_;
    bool after_key_ = false;
};

/// One JSON document written onto a stream as it is built: the writer's text reaches the
/// stream in pieces, so a long document is never held whole.
class JsonStream {
public:
    explicit JsonStream(std::FILE* out) : sink_(out), writer_(pending_, &sink_) {}
    JsonStream(const JsonStream&) = delete;
    JsonStream& operator=(const JsonStream&) = delete;

    JsonWriter& writer() { return writer_; }
    /// True once a write has failed; what follows is dropped, so a caller may stop early.
    bool failed() const { return sink_.failed(); }
    /// Writes `items` as an array, each through write_item(writer, item). Stops at the
    /// first failed write and returns false; the array is then left open.
    template <class Items, class WriteItem>
    bool array(const Items& items, WriteItem write_item) {
        writer_.begin_array();
        for (const auto& item : items) {
            write_item(writer_, item);
            if (failed()) return false;
        }
        writer_.end_array();
        return true;
    }
    /// The same as array(), the items written in blocks on `threads` workers (0: one per
    /// logical processor) and spliced in order, so the text is identical. The number of
    /// blocks held at once is bounded, so the document is still never held whole.
    template <class Items, class WriteItem>
    bool parallel_array(const Items& items, WriteItem write_item, unsigned threads = 0) {
        constexpr std::size_t BLOCK = 256;
        writer_.begin_array();
        const std::size_t blocks = (items.size() + BLOCK - 1) / BLOCK;
        // Set once a write fails (a reader that went away): blocks not yet made are skipped.
        std::atomic<bool> stop = false;
        // The workers start from a copy of where the array stands: writer_ itself changes
        // on this thread as blocks are spliced in.
        std::string unused;
        const JsonWriter start = writer_.continuation(unused, false);
        parallel_for_each_ordered(
            blocks, threads,
            [&](std::size_t block) {
                std::string text;
                if (stop.load(std::memory_order_relaxed)) return text;
                // Room for a block of findings, the one array written this way (about 530
                // bytes each), so that the text is not copied over and over as it grows.
                text.reserve(BLOCK * 640);
                JsonWriter part = start.continuation(text, block > 0);
                const std::size_t end = std::min(items.size(), (block + 1) * BLOCK);
                for (std::size_t i = block * BLOCK; i < end; ++i) write_item(part, items[i]);
                return text;
            },
            [&](std::size_t, std::string&& text) {
                if (!failed()) writer_.splice(text);
                if (failed()) stop.store(true, std::memory_order_relaxed);
            });
        if (failed()) return false;
        writer_.end_array();
        return true;
    }
    /// Ends the document with a line feed; returns the first write error.
    Status finish() {
        pending_ += '\n';
        sink_.write(pending_);
        return sink_.finish();
    }

private:
    OutputSink sink_;
    std::string pending_;
    JsonWriter writer_;
};

/// Appends `text` as a JSON string literal (quotes included). Bytes that are not valid
/// UTF-8 become U+FFFD so the document always parses.
void append_json_string(std::string& out, std::string_view text);

/// What the layout puts before a member or element inside `depth` open containers: a
/// comma if asked, a line feed and the indentation. Empty when the indentation is deeper
/// than the writer keeps ready; JsonWriter then builds it by hand.
std::string_view json_line_break(std::size_t depth, bool comma);

/// Appends `value` in decimal, as JsonWriter::number writes it.
void append_json_integer(std::string& out, std::uint64_t value);

/// The text of `value` in the one layout, without a final line feed.
std::string json_text(const JsonValue& value);

/// Writes `value` and one line feed to `out`; returns the first write error.
Status write_json_document(const JsonValue& value, std::FILE* out);

}  // namespace vestigo
