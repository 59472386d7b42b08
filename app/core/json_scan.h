#pragma once

#include <QJsonValue>
#include <QString>

#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace core::json {

// Where one value stands in a JSON text (UTF-8), and its kind. The bytes
// are the caller's; a span is valid as long as the text is.
struct Span {
    enum Kind : char { Absent = 0, Text = '"', Number = '0', True = 't', False = 'f', Null = 'n', Object = '{', List = '[' };

    const char* begin = nullptr;  // the first byte of the value (the quote of a text)
    const char* end = nullptr;    // one past its last byte
    Kind kind = Absent;
    bool escaped = false;  // a text that holds escapes

    bool present() const { return kind != Absent; }
    bool nullOrAbsent() const { return kind == Absent || kind == Null; }
    std::string_view bytes() const { return {begin, size_t(end - begin)}; }
};

// A validating reader of a JSON text that walks it once, front to back,
// without building a tree: the caller asks for the members of an object or
// the elements of a list and scans each value, or skips it. The first error
// stops everything: every later call does nothing and failed() is true.
//
// Accepts what the toolkit's JSON reader accepts (one value with blanks
// around it, a UTF-8 byte order mark before it) and nothing else: texts
// must be valid UTF-8 and each \u takes four hexadecimal digits.
class Scanner {
public:
    Scanner(const char* begin, const char* end);

    bool failed() const { return failed_; }
    void fail() { failed_ = true; }

    // The kind of the next value after blanks (Absent at the end or after a
    // failure), without consuming it.
    Span::Kind next();

    // Scans the next value, nested values included, and gives its span.
    Span value();

    // Scans an object: calls member(key) for each member, with the key
    // decoded; member must consume the value (value(), members() or
    // elements()). A value that is not an object is skipped; gives whether
    // it was an object.
    template <typename F>
    bool members(F&& member);

    // Scans a list the same way: element() consumes each element.
    template <typename F>
    bool elements(F&& element);

    // Scans a run of values separated by commas that fills the rest of the
    // text (the inside of a list without its brackets, or a part of it),
    // `enclosing` containers deep: element() consumes each value as in
    // elements(). Gives false (and fails) when the text is not such a run.
    template <typename F>
    bool run(int enclosing, F&& element);

    // Goes on after a part of the text that the caller has checked
    // otherwise (the scanner's own checks skip it).
    void jumpTo(const char* p) { p_ = p; }

    // After the top value: only blanks remain.
    bool finish();

    // Where the scanner stands (after the blanks that next() skipped).
    const char* here() const { return p_; }

private:
    void skipBlanks();
    bool expect(char c);
    bool scanText(Span& span);
    // At a byte of 0x80 or above inside a text: one whole UTF-8 sequence.
    bool skipUtf8(const char*& q) const;
    // At the 'u' of an escape: four hexadecimal digits after it.
    bool skipUnicodeEscape(const char*& q) const;
    bool scanNumber();
    bool scanLiteral(const char* word, size_t length);
    bool scanValue(int depth);
    bool beginMember(std::string_view& key);  // at a key
    bool enter(char open);

    const char* p_;
    const char* end_;
    bool failed_ = false;
    int depth_ = 0;
    std::string scratch_;  // a key with escapes, decoded
};

// Values of a span, read as the store's JSON readers read the toolkit's
// values (jsonText, asNum and friends), so that both give the same result.

// The decoded text of a text span; for anything else the toolkit's value.
QJsonValue qtValue(const Span& span);
// A text as it is, a whole number without a fraction, anything else its
// compact JSON text; empty for null or absent.
QString text(const Span& span);
// None for null or absent, else text().
std::optional<QString> optionalText(const Span& span);
// A number as it is, a text parsed as a number (blanks around allowed),
// anything else 0; never infinite or NaN.
double number(const Span& span);
// Whether the span is a text equal to the given one.
bool textIs(const Span& span, std::string_view expected);

// A list found in a JSON text and cut at commas between its elements into
// runs of similar size, for reading them on several threads. The cutting
// only follows texts and brackets: whether the runs hold valid values is
// for their readers to find out.
struct ListRuns {
    const char* inside = nullptr;     // after its '['
    const char* insideEnd = nullptr;  // at its ']'
    std::vector<const char*> cuts;    // commas between the runs
    const char* end = nullptr;        // after its ']'

    // The runs between the cuts, none for a list of blanks only: run(i)
    // gives the bytes of run i, without the commas or brackets around it.
    size_t size() const;
    std::pair<const char*, const char*> run(size_t i) const;
};

// The list that starts at `list` (its '['), cut into more runs than there
// are threads to read them, so that threads that end early take more; the
// runs are sized for a list that fills the rest of the text. Nothing when
// the list has no end.
std::optional<ListRuns> cutList(const char* list, const char* textEnd);

// The value of a document's text as the toolkit's JSON reader reads it, its
// long lists (the document itself, or members of its top object) read in
// runs on several threads. Nothing when it holds no long list or is not
// read whole this way (a key given twice, a run that is no valid value):
// the toolkit's reader then reads it whole, and finds its fault.
std::optional<QJsonValue> readInParts(const QByteArray& text);

// ---- Inline and templates -----------------------------------------------------

inline void Scanner::skipBlanks()
{
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
}

inline bool Scanner::expect(char c)
{
    skipBlanks();
    if (p_ < end_ && *p_ == c) {
        ++p_;
        return true;
    }
    failed_ = true;
    return false;
}

inline bool Scanner::scanText(Span& span)
{
    // At the opening quote; a backslash takes the byte after it along (four
    // hexadecimal digits more after a 'u'), a byte of 0x80 or above starts a
    // UTF-8 sequence that must be whole and valid. The next quote, backslash
    // or such byte is looked for eight bytes at a time.
    const char* q = p_ + 1;
    for (;;) {
        if constexpr (std::endian::native == std::endian::little) {
            constexpr std::uint64_t ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
            while (end_ - q >= 8) {
                std::uint64_t word;
                std::memcpy(&word, q, sizeof word);
                const std::uint64_t quote = word ^ 0x2222222222222222ULL;  // '"'
                const std::uint64_t slash = word ^ 0x5c5c5c5c5c5c5c5cULL;  // '\\'
                const std::uint64_t found = (((quote - ones) & ~quote) | ((slash - ones) & ~slash) | word) & highs;
                if (found) {
                    q += std::countr_zero(found) / 8;
                    break;
                }
                q += 8;
            }
        }
        if (q >= end_) return failed_ = true, false;
        const char c = *q;
        if (c == '"') break;
        if (c == '\\') {
            span.escaped = true;
            if (end_ - q >= 2 && q[1] == 'u') {
                ++q;
                if (!skipUnicodeEscape(q)) return failed_ = true, false;
                continue;
            }
            q += 2;
            continue;
        }
        if (static_cast<unsigned char>(c) >= 0x80) {
            // A run of such sequences (a word in another script) at once.
            do {
                if (!skipUtf8(q)) return failed_ = true, false;
            } while (q < end_ && static_cast<unsigned char>(*q) >= 0x80);
            continue;
        }
        ++q;
    }
    p_ = q + 1;
    return true;
}

inline bool Scanner::skipUnicodeEscape(const char*& q) const
{
    if (end_ - q < 5) return false;
    for (int i = 1; i <= 4; ++i) {
        const char h = q[i];
        if (!((h >= '0' && h <= '9') || (h >= 'a' && h <= 'f') || (h >= 'A' && h <= 'F'))) return false;
    }
    q += 5;
    return true;
}

inline bool Scanner::skipUtf8(const char*& q) const
{
    // Well-formed sequences only: no overlong forms, no surrogates, nothing
    // above U+10FFFF.
    const auto* u = reinterpret_cast<const unsigned char*>(q);
    const unsigned char b = u[0];
    int more = 0;
    unsigned char low = 0x80, high = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        more = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
        more = 2;
        if (b == 0xE0) low = 0xA0;
        else if (b == 0xED) high = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        more = 3;
        if (b == 0xF0) low = 0x90;
        else if (b == 0xF4) high = 0x8F;
    } else {
        return false;
    }
    if (end_ - q <= more) return false;
    if (u[1] < low || u[1] > high) return false;
    for (int i = 2; i <= more; ++i)
        if (u[i] < 0x80 || u[i] > 0xBF) return false;
    q += more + 1;
    return true;
}

inline Span Scanner::value()
{
    Span span;
    if (failed_) return span;
    const Span::Kind kind = next();
    if (kind == Span::Absent) {
        failed_ = true;
        return span;
    }
    span.begin = p_;
    if (kind == Span::Text) {
        if (!scanText(span)) return {};
    } else if (!scanValue(depth_)) {
        return {};
    }
    span.end = p_;
    span.kind = kind;
    return span;
}

inline bool Scanner::beginMember(std::string_view& key)
{
    skipBlanks();
    if (p_ >= end_ || *p_ != '"') return failed_ = true, false;
    Span span;
    span.begin = p_;
    if (!scanText(span)) return false;
    span.end = p_;
    span.kind = Span::Text;
    if (span.escaped) {
        scratch_ = text(span).toStdString();
        key = scratch_;
    } else {
        key = std::string_view(span.begin + 1, size_t(span.end - span.begin - 2));
    }
    return expect(':');
}

inline Span::Kind Scanner::next()
{
    if (failed_) return Span::Absent;
    skipBlanks();
    if (p_ >= end_) return Span::Absent;
    switch (*p_) {
    case '"': return Span::Text;
    case '{': return Span::Object;
    case '[': return Span::List;
    case 't': return Span::True;
    case 'f': return Span::False;
    case 'n': return Span::Null;
    default: return Span::Number;  // or nothing, which the scan finds out
    }
}

template <typename F>
bool Scanner::members(F&& member)
{
    if (next() != Span::Object) {
        value();
        return false;
    }
    if (!enter('{')) return true;
    skipBlanks();
    if (p_ < end_ && *p_ == '}') {
        ++p_;
        --depth_;
        return true;
    }
    while (!failed_) {
        std::string_view key;
        if (!beginMember(key)) break;
        const char* before = p_;
        member(key);
        if (failed_) break;
        if (p_ == before) value();  // the caller left the value: skip it
        skipBlanks();
        if (p_ < end_ && *p_ == ',') {
            ++p_;
            continue;
        }
        if (!expect('}')) break;
        --depth_;
        return true;
    }
    failed_ = true;
    return true;
}

template <typename F>
bool Scanner::elements(F&& element)
{
    if (next() != Span::List) {
        value();
        return false;
    }
    if (!enter('[')) return true;
    skipBlanks();
    if (p_ < end_ && *p_ == ']') {
        ++p_;
        --depth_;
        return true;
    }
    while (!failed_) {
        skipBlanks();
        const char* before = p_;
        element();
        if (failed_) break;
        if (p_ == before) value();
        skipBlanks();
        if (p_ < end_ && *p_ == ',') {
            ++p_;
            continue;
        }
        if (!expect(']')) break;
        --depth_;
        return true;
    }
    failed_ = true;
    return true;
}

template <typename F>
bool Scanner::run(int enclosing, F&& element)
{
    depth_ = enclosing;
    while (!failed_) {
        skipBlanks();
        const char* before = p_;
        element();
        if (failed_) break;
        if (p_ == before) value();
        skipBlanks();
        if (p_ >= end_) return !failed_;
        if (*p_ != ',') break;
        ++p_;
    }
    failed_ = true;
    return false;
}

}  // namespace core::json
