/*
 * Turns Qt's JSON values into compact JSON text by way of CBOR. compactText has Qt encode the
 * value and passes the bytes to jsonOfCbor, where a Transcoder reads them once from front to back,
 * recursing through value() and appending to a buffer that grows as needed. compactListText cuts a
 * long list into parts, sends each through compactText and joins the texts. A refusal at any depth
 * or in any part makes the whole result none, so callers never receive partial text.
 */
#include "core/json_write.h"
#include "core/store_worker.h"

#include <QCborArray>
#include <QCborMap>
#include <QCborValue>
#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>
#include <QThread>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace core::json {

namespace {

// Bounds the recursion of value(), and with it the stack used by deeply nested input. The
// outermost value has depth 0.
constexpr int kMaxDepth = 1024;

// Writes the JSON text of CBOR as the toolkit's JSON writer writes the same
// value; stops at the first thing it does not take.
class Transcoder {
public:
    // Keeps a pointer into the input and a reference to the output, so both must outlive this
    // object.
    Transcoder(QByteArrayView cbor, QByteArray& out)
        : p_(reinterpret_cast<const std::uint8_t*>(cbor.data())), end_(p_ + cbor.size()), out_(out)
    {
        // A first guess at the size, a quarter more than the input plus 64: 400 bytes of CBOR get
        // 564. room() enlarges it when that is too little, and run() cuts off what stays unused.
        out_.resize(cbor.size() + cbor.size() / 4 + 64);
        w_ = out_.data();
        wEnd_ = w_ + out_.size();
    }

    bool run()
    {
        // Bytes left over after one complete value are an error too, not just a value that ends
        // early.
        const bool ok = value(0) && p_ == end_;
        out_.truncate(w_ - out_.constData());
        return ok;
    }

private:
    // Room for n more bytes at w_.
    void room(qsizetype n)
    {
        if (wEnd_ - w_ >= n) return;
        // resize() may move the buffer, so the write position is kept as an offset and both
        // pointers are derived again afterwards.
        const qsizetype used = w_ - out_.constData();
        // Doubling keeps the number of reallocations low; used + n covers a single request larger
        // than the doubled size.
        out_.resize(std::max(out_.size() * 2, used + n));
        w_ = out_.data() + used;
        wEnd_ = out_.data() + out_.size();
    }
    void put(char c)
    {
        room(1);
        *w_++ = c;
    }
    void put(const char* s, qsizetype n)
    {
        room(n);
        std::memcpy(w_, s, size_t(n));
        w_ += n;
    }

    // The argument of an initial byte; false for a reserved or missing one.
    // An indefinite length (31) gives `indefinite`.
    bool argument(std::uint8_t info, std::uint64_t& arg, bool& indefinite)
    {
        indefinite = false;
        // Small arguments sit in the initial byte itself. 24 to 27 announce 1, 2, 4 or 8 further
        // bytes, highest first: info 25 followed by 01 F4 reads two bytes and gives 500.
        if (info < 24) {
            arg = info;
            return true;
        }
        if (info == 31) {
            indefinite = true;
            return true;
        }
        if (info > 27) return false;
        const size_t bytes = size_t(1) << (info - 24);
        if (size_t(end_ - p_) < bytes) return false;
        arg = 0;
        for (size_t i = 0; i < bytes; ++i) arg = (arg << 8) | p_[i];
        p_ += bytes;
        return true;
    }

    void number(std::uint64_t magnitude, bool negative)
    {
        // Enough for a sign and the 20 digits of the largest 64-bit value. to_chars writes no
        // terminator, so the length comes from the end pointer.
        char digits[24];
        char* at = digits;
        if (negative) *at++ = '-';
        at = std::to_chars(at, digits + sizeof digits, magnitude).ptr;
        put(digits, at - digits);
    }

    bool text(std::uint64_t length)
    {
        // Compared before p_ moves, so an oversized length cannot carry it past the end. It also
        // limits length to the size of the input before the cast and the multiplication by six.
        if (std::uint64_t(end_ - p_) < length) return false;
        const std::uint8_t* s = p_;
        const std::uint8_t* const e = p_ + length;
        p_ = e;
        // At most six bytes for each byte of the text, and the quotes.
        room(qsizetype(length) * 6 + 2);
        *w_++ = '"';
        for (; s < e; ++s) {
            const std::uint8_t c = *s;
            // Bytes from 0x80 up pass through as well, so multi-byte UTF-8 characters are copied
            // unchanged and not escaped.
            if (c >= 0x20 && c != '"' && c != '\\') {
                *w_++ = char(c);
                continue;
            }
            *w_++ = '\\';
            switch (c) {
            case '"': *w_++ = '"'; break;
            case '\\': *w_++ = '\\'; break;
            case '\b': *w_++ = 'b'; break;
            case '\f': *w_++ = 'f'; break;
            case '\n': *w_++ = 'n'; break;
            case '\r': *w_++ = 'r'; break;
            case '\t': *w_++ = 't'; break;
            default: {
                static const char hex[] = "0123456789abcdef";
                // The backslash is already written, so 0x1f adds the five characters u001f. The
                // array has no terminator, hence the fixed count of 5.
                const char escape[] = {'u', '0', '0', hex[c >> 4], hex[c & 0xf]};
                std::memcpy(w_, escape, 5);
                w_ += 5;
            }
            }
        }
        *w_++ = '"';
        return true;
    }

    bool atBreak()
    {
        // The break byte is consumed only when it is found. At the end of the input this gives
        // false, and the item the caller then tries to read fails, so an unclosed list or object
        // is refused.
        if (p_ < end_ && *p_ == 0xff) {
            ++p_;
            return true;
        }
        return false;
    }

    bool value(int depth)
    {
        if (depth > kMaxDepth || p_ >= end_) return false;
        const std::uint8_t initial = *p_++;
        // The top three bits give the kind and the low five the argument: 0x83 is kind 4 with
        // argument 3, a list of three items.
        const std::uint8_t major = initial >> 5;
        const std::uint8_t info = initial & 0x1f;
        // Branches off before argument() because the bytes after a kind 7 initial byte are the
        // bits of a floating-point number, not a length or count. A stray break byte also ends up
        // here and is refused.
        if (major == 7) return simple(info);
        std::uint64_t arg = 0;
        bool indefinite = false;
        if (!argument(info, arg, indefinite)) return false;
        switch (major) {
        case 0:
            if (indefinite) return false;
            number(arg, false);
            return true;
        case 1:
            // -1 - arg, within the toolkit's 64-bit integers.
            if (indefinite || arg > std::uint64_t(INT64_MAX)) return false;
            // The check above keeps arg + 1 from wrapping: arg 0 gives -1, and the largest
            // accepted arg gives -9223372036854775808.
            number(arg + 1, true);
            return true;
        case 3:
            return !indefinite && text(arg);
        case 4: {
            put('[');
            // Nothing is reserved from the announced count. Each item takes at least one byte, so
            // a count that is too high fails at the end of the input.
            for (std::uint64_t i = 0; indefinite ? !atBreak() : i < arg; ++i) {
                if (i) put(',');
                if (!value(depth + 1)) return false;
            }
            put(']');
            return true;
        }
        case 5: {
            put('{');
            for (std::uint64_t i = 0; indefinite ? !atBreak() : i < arg; ++i) {
                if (i) put(',');
                // Looks at the key's initial byte without consuming it, since value() has to read
                // it again.
                if (p_ >= end_ || (*p_ >> 5) != 3) return false;  // keys are texts
                if (!value(depth + 1)) return false;
                put(':');
                if (!value(depth + 1)) return false;
            }
            put('}');
            return true;
        }
        default:  // byte strings and tags
            return false;
        }
    }

    bool simple(std::uint8_t info)
    {
        switch (info) {
        case 20: put("false", 5); return true;
        case 21: put("true", 4); return true;
        case 22: put("null", 4); return true;
        case 27: {
            if (end_ - p_ < 8) return false;
            std::uint64_t bits = 0;
            // The bits arrive highest byte first. Assembling them by shifts gives the same number
            // on any byte order, and memcpy then reinterprets them as a double.
            for (int i = 0; i < 8; ++i) bits = (bits << 8) | p_[i];
            p_ += 8;
            double d = 0;
            std::memcpy(&d, &bits, sizeof d);
            if (!std::isfinite(d)) return false;
            // The shortest digits that read back as the same double, so 0.1 stays 0.1.
            const QByteArray text = QByteArray::number(d, 'g', QLocale::FloatingPointShortest);
            put(text.constData(), text.size());
            return true;
        }
        default:  // undefined, other simple values, half and single floats
            return false;
        }
    }

    const std::uint8_t* p_;
    const std::uint8_t* const end_;
    QByteArray& out_;
    char* w_ = nullptr;  // where the next byte goes
    char* wEnd_ = nullptr;
};

}  // namespace

std::optional<QByteArray> jsonOfCbor(QByteArrayView cbor)
{
    QByteArray out;
    // A failed run leaves its partial text in out, which is dropped here.
    if (!Transcoder(cbor, out).run()) return std::nullopt;
    return out;
}

std::optional<QByteArray> compactListText(const QList<QJsonObject>& objects)
{
    // Parts of at least this many records; the calling thread writes the
    // first part itself.
    constexpr qsizetype kPartSize = 2000;
    // 1999 objects give 0, raised to 1; 4500 give 2; 9000 give 4 if the machine has that many
    // threads. The inner clamp keeps the upper bound at 1 or more, as the outer one requires.
    const qsizetype parts =
        std::clamp<qsizetype>(objects.size() / kPartSize, 1, std::clamp(QThread::idealThreadCount(), 1, 4));
    auto textOf = [&objects, parts](qsizetype part) -> std::optional<QByteArray> {
        // Neighbouring parts share a boundary, so no object is lost or written twice: 5001 objects
        // in 2 parts give 0 to 2500 and 2500 to 5001, the end excluded.
        const qsizetype from = objects.size() * part / parts;
        const qsizetype to = objects.size() * (part + 1) / parts;
        QJsonArray list;
        for (qsizetype i = from; i < to; ++i) list.append(objects.at(i));
        return compactText(list);
    };
    if (parts == 1) return textOf(0);

    // Sized before the work starts and never resized, so each part can write its own slot without
    // a lock.
    std::vector<std::optional<QByteArray>> texts(static_cast<size_t>(parts));
    // The lambda refers to local variables and the texts are read right afterwards, so inParts
    // must not return before each part is done.
    inParts(parts, [&texts, &textOf](qsizetype part) { texts[size_t(part)] = textOf(part); });

    // "[a,b]" and "[c]" make "[a,b,c]".
    qsizetype size = 0;
    for (const auto& text : texts) {
        if (!text) return std::nullopt;
        // Counts the brackets of each part, which is always enough for the joined text: 5 and 3
        // characters reserve 8 for the 7 of "[a,b,c]".
        size += text->size();
    }
    QByteArray out;
    out.reserve(size);
    out.append('[');
    for (const auto& text : texts) {
        if (text->size() <= 2) continue;  // an empty part
        // More than the opening bracket is present, so an earlier part has been written and a
        // comma is due.
        if (out.size() > 1) out.append(',');
        out.append(QByteArrayView(*text).sliced(1, text->size() - 2));
    }
    out.append(']');
    return out;
}

std::optional<QByteArray> compactText(const QJsonValue& value)
{
    QByteArray cbor;
    if (value.isArray()) cbor = QCborValue(QCborArray::fromJsonArray(value.toArray())).toCbor();
    else if (value.isObject()) cbor = QCborValue(QCborMap::fromJsonObject(value.toObject())).toCbor();
    else return std::nullopt;
    return jsonOfCbor(cbor);
}

}  // namespace core::json
