#include "core/json_scan.h"

#include "core/json_util.h"
#include "core/store_json.h"
#include "core/store_worker.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace core::json {

namespace {

// Deeper nesting than the toolkit's reader allows is refused.
constexpr int kMaxDepth = 1024;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A whole number of at most fifteen digits (exact in a double) without
// going through the general reader; false for anything else.
bool smallWholeNumber(const char* p, const char* end, double& out)
{
    const bool negative = p < end && *p == '-';
    if (negative) ++p;
    const ptrdiff_t digits = end - p;
    if (digits < 1 || digits > 15) return false;
    std::int64_t n = 0;
    for (; p < end; ++p) {
        if (!isDigit(*p)) return false;
        n = n * 10 + (*p - '0');
    }
    out = negative ? -double(n) : double(n);
    return true;
}

// The text of a span's bytes: plain ASCII is widened, the rest decoded.
QString textOfBytes(const char* p, qsizetype n)
{
    qsizetype i = 0;
    std::uint64_t high = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, p + i, sizeof word);
        high |= word;
    }
    for (; i < n; ++i) high |= std::uint8_t(p[i]);
    if ((high & 0x8080808080808080ULL) == 0) return QString::fromLatin1(p, n);
    return QString::fromUtf8(p, n);
}

}  // namespace

Scanner::Scanner(const char* begin, const char* end) : p_(begin), end_(end)
{
    if (end_ - p_ >= 3 && std::memcmp(p_, "\xEF\xBB\xBF", 3) == 0) p_ += 3;
}

bool Scanner::enter(char open)
{
    if (++depth_ > kMaxDepth) {
        failed_ = true;
        return false;
    }
    return expect(open);
}

bool Scanner::scanNumber()
{
    // As the toolkit reads numbers: -?(0|[0-9]*)(.[0-9]*)?([eE][+-]?[0-9]*)?
    // taken when the whole of it reads as a finite number. Plain forms
    // always do; only the others are read to be sure.
    const char* const start = p_;
    if (p_ < end_ && *p_ == '-') ++p_;
    const char* const whole = p_;
    if (p_ < end_ && *p_ == '0') ++p_;
    else
        while (p_ < end_ && isDigit(*p_)) ++p_;
    const bool wholeDigits = p_ > whole;
    bool plain = wholeDigits;
    if (p_ < end_ && *p_ == '.') {
        const char* const fraction = ++p_;
        while (p_ < end_ && isDigit(*p_)) ++p_;
        plain = plain && p_ > fraction;
    }
    if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
        plain = false;
        ++p_;
        if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
        while (p_ < end_ && isDigit(*p_)) ++p_;
    }
    if (plain && p_ - start <= 300) return true;
    double d = 0;
    const auto [stop, error] = std::from_chars(start, p_, d);
    if (error != std::errc() || stop != p_ || !std::isfinite(d)) return failed_ = true, false;
    return true;
}

bool Scanner::scanLiteral(const char* word, size_t length)
{
    if (size_t(end_ - p_) < length || std::memcmp(p_, word, length) != 0) return failed_ = true, false;
    p_ += length;
    return true;
}

bool Scanner::scanValue(int depth)
{
    // depth is the number of containers around the value: a list or object
    // here is one level more, and may not pass the limit even when empty.
    skipBlanks();
    if (p_ >= end_) return failed_ = true, false;
    switch (*p_) {
    case '"': {
        Span ignored;
        return scanText(ignored);
    }
    case 't': return scanLiteral("true", 4);
    case 'f': return scanLiteral("false", 5);
    case 'n': return scanLiteral("null", 4);
    case '[': {
        if (depth + 1 > kMaxDepth) return failed_ = true, false;
        ++p_;
        skipBlanks();
        if (p_ < end_ && *p_ == ']') return ++p_, true;
        for (;;) {
            if (!scanValue(depth + 1)) return false;
            skipBlanks();
            if (p_ < end_ && *p_ == ',') {
                ++p_;
                continue;
            }
            return expect(']');
        }
    }
    case '{': {
        if (depth + 1 > kMaxDepth) return failed_ = true, false;
        ++p_;
        skipBlanks();
        if (p_ < end_ && *p_ == '}') return ++p_, true;
        for (;;) {
            skipBlanks();
            if (p_ >= end_ || *p_ != '"') return failed_ = true, false;
            Span key;
            if (!scanText(key) || !expect(':') || !scanValue(depth + 1)) return failed_ = true, false;
            skipBlanks();
            if (p_ < end_ && *p_ == ',') {
                ++p_;
                continue;
            }
            return expect('}');
        }
    }
    default:
        return scanNumber();
    }
}

bool Scanner::finish()
{
    if (failed_) return false;
    skipBlanks();
    if (p_ != end_) failed_ = true;
    return !failed_;
}

// ---- Values -----------------------------------------------------------------

QJsonValue qtValue(const Span& span)
{
    switch (span.kind) {
    case Span::Absent: return QJsonValue(QJsonValue::Undefined);
    case Span::Null: return QJsonValue(QJsonValue::Null);
    case Span::True: return true;
    case Span::False: return false;
    case Span::Text:
        if (!span.escaped) return QString::fromUtf8(span.begin + 1, span.end - span.begin - 2);
        break;
    default:
        break;
    }
    // Anything else through the toolkit, inside a one-element list.
    QByteArray wrapped;
    wrapped.reserve(span.end - span.begin + 2);
    wrapped.append('[').append(span.begin, span.end - span.begin).append(']');
    const QJsonArray list = QJsonDocument::fromJson(wrapped).array();
    return list.isEmpty() ? QJsonValue(QJsonValue::Undefined) : list.first();
}

QString text(const Span& span)
{
    switch (span.kind) {
    case Span::Absent:
    case Span::Null:
        return {};
    case Span::Text:
        if (!span.escaped) return textOfBytes(span.begin + 1, span.end - span.begin - 2);
        break;
    case Span::Number: {
        // A whole number within the exact range of a double, as its digits.
        double d = 0;
        if (smallWholeNumber(span.begin, span.end, d) && !(d == 0 && *span.begin == '-'))
            return QString::fromLatin1(span.begin, span.end - span.begin);
        const auto [end, error] = std::from_chars(span.begin, span.end, d);
        if (error == std::errc() && end == span.end && std::isfinite(d) && d == std::floor(d) && std::abs(d) < 9.0e15)
            return QString::number(qint64(d));
        break;
    }
    default:
        break;
    }
    return jsonText(qtValue(span));
}

std::optional<QString> optionalText(const Span& span)
{
    if (span.nullOrAbsent()) return std::nullopt;
    return text(span);
}

double number(const Span& span)
{
    if (span.kind == Span::Number) {
        double d = 0;
        if (smallWholeNumber(span.begin, span.end, d)) return d;
        const auto [end, error] = std::from_chars(span.begin, span.end, d);
        if (error == std::errc() && end == span.end && std::isfinite(d)) return d;
        return asNum(qtValue(span));
    }
    if (span.kind == Span::Text) return asNum(qtValue(span));
    return 0;
}

bool textIs(const Span& span, std::string_view expected)
{
    if (span.kind != Span::Text) return false;
    if (!span.escaped) return std::string_view(span.begin + 1, size_t(span.end - span.begin - 2)) == expected;
    return text(span) == QString::fromUtf8(expected.data(), qsizetype(expected.size()));
}

namespace {

// Whether the quote at q starts or ends a text: an even number of
// backslashes comes before it (none of them before `begin`).
bool delimits(const char* begin, const char* q)
{
    const char* escapes = q;
    while (escapes > begin && escapes[-1] == '\\') --escapes;
    return (q - escapes) % 2 == 0;
}

// The closing quote of the text whose first character is at `from`, or
// textEnd when there is none. Texts are most of a document's bytes: quotes
// are looked for a block at a time, and a quote ends the text when an even
// number of backslashes comes before it.
const char* stringEnd(const char* from, const char* textEnd)
{
    for (const char* p = from; p < textEnd;) {
        const char* quote = static_cast<const char*>(std::memchr(p, '"', size_t(textEnd - p)));
        if (!quote) break;
        if (delimits(from, quote)) return quote;
        p = quote + 1;
    }
    return textEnd;
}

// Where a list that starts at `list` (its '[') ends, and top-level commas
// inside it that cut it into about `parts` runs of elements of similar
// size. False when no end is found.
bool cutRuns(const char* list, const char* textEnd, int parts, std::vector<const char*>& cuts, const char*& listEnd)
{
    const char* inside = list + 1;
    const qsizetype step = std::max<qsizetype>(1, (textEnd - inside) / std::max(parts, 1));
    const char* next = inside + step;
    int depth = 0;
    for (const char* p = inside; p < textEnd; ++p) {
        switch (*p) {
        case '"':
            p = stringEnd(p + 1, textEnd);
            break;
        case '{':
        case '[':
            ++depth;
            break;
        case '}':
        case ']':
            if (depth == 0) {
                if (*p != ']') return false;
                listEnd = p + 1;
                return true;
            }
            --depth;
            break;
        case ',':
            if (depth == 0 && p >= next) {
                cuts.push_back(p);
                next = p + step;
            }
            break;
        default:
            break;
        }
    }
    return false;
}

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The opening quote of the text whose closing quote is at `quote`, walking
// back no further than `begin`; nullptr when there is none.
const char* textStartBack(const char* begin, const char* quote)
{
    for (const char* p = quote - 1; p > begin; --p)
        if (*p == '"' && delimits(begin, p)) return p;
    return nullptr;
}

// Walking back from `last`, the last byte of a value, to its first byte,
// no further than `begin`; nullptr when there is none.
const char* valueStartBack(const char* begin, const char* last)
{
    if (*last == '"') return textStartBack(begin, last);
    if (*last == '}' || *last == ']') {
        int depth = 0;
        for (const char* p = last; p > begin; --p) {
            switch (*p) {
            case '"':
                p = textStartBack(begin, p);
                if (!p) return nullptr;
                break;
            case '}':
            case ']':
                ++depth;
                break;
            case '{':
            case '[':
                if (--depth == 0) return p;
                break;
            default:
                break;
            }
        }
        return nullptr;
    }
    const char* p = last;
    while (p > begin && !blank(p[-1]) && p[-1] != ':' && p[-1] != ',' && p[-1] != '{' && p[-1] != '[') --p;
    return p;
}

// A guess at where the list that starts at `list`, a member of the top
// object, ends: walking back from the end of the text over the members
// after it (a few short ones, the usual case), the first list found. A
// wrong guess (another list comes after it) is found out when the guessed
// runs are read.
const char* guessListEnd(const char* list, const char* textEnd)
{
    const char* p = textEnd - 1;
    const auto skip = [&] {
        while (p > list && blank(*p)) --p;
    };
    // Back over blanks and the byte c; false when c is not there.
    const auto back = [&](char c) {
        skip();
        if (p <= list || *p != c) return false;
        --p;
        return true;
    };
    if (!back('}')) return nullptr;
    for (int member = 0; member < 64; ++member) {
        skip();
        if (p <= list) return nullptr;
        if (*p == ']') return p + 1;
        const char* value = valueStartBack(list, p);
        if (!value) return nullptr;
        p = value - 1;
        if (!back(':')) return nullptr;
        skip();
        if (p <= list || *p != '"' || !delimits(list, p)) return nullptr;
        const char* key = textStartBack(list, p);
        if (!key) return nullptr;
        p = key - 1;
        if (!back(',')) return nullptr;
    }
    return nullptr;
}

// The number of runs to cut a list of `bytes` into: more runs than threads,
// so that threads that end early take more.
int runsFor(qsizetype bytes)
{
    constexpr qsizetype kPartBytes = 512 * 1024;
    const int threads = std::clamp(QThread::idealThreadCount(), 1, 4);
    return int(std::clamp<qsizetype>(bytes / kPartBytes, 1, threads == 1 ? 1 : 2 * threads));
}

// Whether an object starts at `p` that holds no object or list: the lines
// of a list of such objects are the ones whose runs are guessed (in a list
// of objects that hold objects, "},{" is found inside them as often as
// between them, and a wrong guess costs a whole reading).
bool flatObject(const char* p, const char* textEnd)
{
    if (p >= textEnd || *p != '{') return false;
    for (++p; p < textEnd; ++p) {
        switch (*p) {
        case '"':
            p = stringEnd(p + 1, textEnd);
            break;
        case '{':
        case '[':
            return false;
        case '}':
            return true;
        default:
            break;
        }
    }
    return false;
}

// A guess at the runs of a list of objects from `list` (its '[') to
// `listEnd` (after its ']'), cut where one object ends and the next starts
// ("},{") near even steps, without walking the list. A cut inside a text or
// a nested list is found out when the runs are read.
std::optional<ListRuns> guessRuns(const char* list, const char* listEnd)
{
    ListRuns out;
    out.inside = list + 1;
    out.insideEnd = listEnd - 1;
    out.end = listEnd;
    const int parts = runsFor(listEnd - list);
    const qsizetype step = (out.insideEnd - out.inside) / parts;
    const char* from = out.inside;
    for (int k = 1; k < parts; ++k) {
        const char* target = std::max(from, out.inside + k * step);
        const std::string_view rest(target, size_t(out.insideEnd - target));
        const size_t at = rest.find("},{");
        if (at == std::string_view::npos) break;
        const char* comma = target + at + 1;
        out.cuts.push_back(comma);
        from = comma + 1;
    }
    if (out.cuts.empty()) return std::nullopt;
    return out;
}

}  // namespace

size_t ListRuns::size() const
{
    // Empty when only JSON's blanks stand between the brackets (a vertical
    // tab or a form feed is no blank: such a list is broken).
    if (cuts.empty() && std::all_of(inside, insideEnd, blank)) return 0;
    return cuts.size() + 1;
}

std::pair<const char*, const char*> ListRuns::run(size_t i) const
{
    return {i == 0 ? inside : cuts[i - 1] + 1, i == cuts.size() ? insideEnd : cuts[i]};
}

std::optional<ListRuns> cutList(const char* list, const char* textEnd)
{
    ListRuns out;
    if (!cutRuns(list, textEnd, runsFor(textEnd - list), out.cuts, out.end)) return std::nullopt;
    out.inside = list + 1;
    out.insideEnd = out.end - 1;
    return out;
}

namespace {

// A shorter list is read whole: cutting it would cost more than it saves.
constexpr qsizetype kLongList = 512 * 1024;

// readInParts() with the runs of a list of objects in the top object
// guessed (guess) or found by walking the list; guessed tells whether a
// guess was taken.
std::optional<QJsonValue> readLongLists(const QByteArray& text, bool guess, bool& guessed)
{
    const char* begin = text.constData();
    const char* end = begin + text.size();

    struct LongList {
        QString key;
        const char* at;  // its '['
        ListRuns runs;
    };
    std::vector<LongList> lists;
    Scanner s(begin, end);
    // At a list: taken when long, else left to the scanner.
    const auto take = [&](const QString& key) {
        const char* at = s.here();
        std::optional<ListRuns> runs;
        if (guess && !key.isNull()) {
            const char* first = at + 1;
            while (first < end && blank(*first)) ++first;
            if (flatObject(first, end))
                if (const char* listEnd = guessListEnd(at, end)) runs = guessRuns(at, listEnd);
            guessed = guessed || runs.has_value();
        }
        if (!runs) runs = cutList(at, end);
        if (!runs || runs->end - at < kLongList || runs->size() < 2) return false;
        s.jumpTo(runs->end);
        lists.push_back({key, at, std::move(*runs)});
        return true;
    };
    const Span::Kind top = s.next();
    if (top == Span::List) {
        if (!take({})) return std::nullopt;
    } else if (top == Span::Object) {
        // A key given twice is read whole, so that the toolkit's reader
        // decides which of its values stays.
        QSet<QString> keys;
        bool repeated = false;
        s.members([&](std::string_view key) {
            QString name = QString::fromUtf8(key.data(), qsizetype(key.size()));
            if (name.isNull()) name = QLatin1String("");
            repeated = repeated || keys.contains(name);
            keys.insert(name);
            if (s.next() == Span::List) take(name);
        });
        if (s.failed() || repeated || lists.empty()) return std::nullopt;
    } else {
        return std::nullopt;
    }

    // The rest of the document, every long list in it left empty, is read
    // alongside the runs of the lists.
    QByteArray rest;
    const char* from = begin;
    for (const LongList& list : lists) {
        rest.append(from, list.at - from).append("[]");
        from = list.runs.end;
    }
    rest.append(from, end - from);
    struct Part {
        size_t list;
        const char* from;
        const char* to;
        QJsonArray values;
    };
    std::vector<Part> parts;
    for (size_t l = 0; l < lists.size(); ++l)
        for (size_t i = 0; i < lists[l].runs.size(); ++i) {
            const auto [runFrom, runTo] = lists[l].runs.run(i);
            parts.push_back({l, runFrom, runTo, {}});
        }
    QJsonDocument restRead;
    bool restValid = false;
    std::vector<char> valid(parts.size(), 0);
    inParts(qsizetype(parts.size()) + 1, [&](qsizetype i) {
        QJsonParseError error{};
        if (i == 0) {
            restRead = QJsonDocument::fromJson(rest, &error);
            restValid = error.error == QJsonParseError::NoError;
            return;
        }
        Part& part = parts[size_t(i - 1)];
        // Each thread keeps its block for the runs it reads: fresh pages
        // cost more than the reading.
        thread_local QByteArray run;
        run.resize(0);
        run.append('[').append(part.from, part.to - part.from).append(']');
        part.values = QJsonDocument::fromJson(run, &error).array();
        // A run of blanks (two commas in a row, a comma before the bracket)
        // reads as an empty list, but is no value.
        valid[size_t(i - 1)] = error.error == QJsonParseError::NoError && !part.values.isEmpty();
    });
    if (!restValid || std::find(valid.begin(), valid.end(), 0) != valid.end()) return std::nullopt;

    // Every run holds a value: a list still empty takes its first run whole.
    std::vector<QJsonArray> joined(lists.size());
    for (Part& part : parts) {
        QJsonArray& list = joined[part.list];
        if (list.isEmpty()) {
            list = std::move(part.values);
            continue;
        }
        for (const QJsonValue& value : std::as_const(part.values)) list.append(value);
        part.values = QJsonArray();
    }
    if (top == Span::List) return restRead.isArray() ? std::optional<QJsonValue>(joined.front()) : std::nullopt;
    QJsonObject object = restRead.object();
    for (size_t l = 0; l < lists.size(); ++l) object.insert(lists[l].key, joined[l]);
    return QJsonValue(object);
}

}  // namespace

std::optional<QJsonValue> readInParts(const QByteArray& text)
{
    if (text.size() < 2 * kLongList || QThread::idealThreadCount() < 2) return std::nullopt;
    // A wrong guess reads nothing: the list is then walked.
    bool guessed = false;
    if (std::optional<QJsonValue> read = readLongLists(text, true, guessed)) return read;
    if (!guessed) return std::nullopt;
    return readLongLists(text, false, guessed);
}

}  // namespace core::json
