#include "core/json_scan.h"

#include "core/json_util.h"
#include "core/store_json.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>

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

}  // namespace core::json
