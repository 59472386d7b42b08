/*
 * Takes a font file and returns a copy whose character map leads straight to the glyphs that its
 * "tnum" feature would substitute, so text gets tabular figures without turning the feature on.
 * withTabularFigures reads the table directory, loads the character map, collects the
 * substitutions from GSUB, applies them, encodes a new map and writes the whole file again. All
 * reads go through one Reader whose failure flag stays set, so loops and stages test it instead of
 * each value. Whenever a step fails or nothing would change, the input comes back as it was.
 */
#include "kit/tabular_figures.h"

#include <QMap>
#include <QSet>
#include <QVector>

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

namespace kit {
namespace {

// Bounds-checked big-endian reader over the font file.
class Reader {
public:
    explicit Reader(const QByteArray& data) : d_(data) {}
    bool ok() const { return ok_; }
    quint16 u16(qint64 at)
    {
        // A read outside the data gives 0 and clears ok_ for good; a 0 by itself is therefore no
        // sign of failure.
        if (at < 0 || at + 2 > d_.size()) { ok_ = false; return 0; }
        const auto* p = reinterpret_cast<const uchar*>(d_.constData() + at);
        return quint16((p[0] << 8) | p[1]);
    }
    qint16 s16(qint64 at) { return qint16(u16(at)); }
    quint32 u32(qint64 at)
    {
        return (quint32(u16(at)) << 16) | u16(at + 2);
    }
    QByteArray bytes(qint64 at, qint64 n)
    {
        if (at < 0 || n < 0 || at + n > d_.size()) { ok_ = false; return {}; }
        return d_.mid(at, n);
    }

private:
    // Only a reference, so the byte array must outlive the reader.
    const QByteArray& d_;
    bool ok_ = true;
};

// Writes the low 16 bits and silently drops the rest, so callers have to check sizes that may be
// larger.
void put16(QByteArray& out, quint32 v)
{
    out.append(char((v >> 8) & 0xFF));
    out.append(char(v & 0xFF));
}
void put32(QByteArray& out, quint32 v)
{
    put16(out, v >> 16);
    put16(out, v & 0xFFFF);
}
// Overwrites four existing bytes; unlike put32 it does not extend the array.
void set32(QByteArray& out, qint64 at, quint32 v)
{
    out[at] = char((v >> 24) & 0xFF);
    out[at + 1] = char((v >> 16) & 0xFF);
    out[at + 2] = char((v >> 8) & 0xFF);
    out[at + 3] = char(v & 0xFF);
}

quint32 checksum(const QByteArray& table)
{
    quint32 sum = 0;
    const auto* p = reinterpret_cast<const uchar*>(table.constData());
    const qint64 n = table.size();
    for (qint64 i = 0; i < n; i += 4) {
        quint32 word = 0;
        // A last word that is cut short is filled with zero bytes: 00 00 00 01 02 sums to 1 +
        // 0x02000000. The sum wraps at 32 bits, as the font format expects.
        for (int k = 0; k < 4; ++k) word = (word << 8) | (i + k < n ? p[i + k] : 0);
        sum += word;
    }
    return sum;
}

struct Table {
    QByteArray tag;
    qint64 offset = 0;
    qint64 length = 0;
};

using CharMap = std::map<char32_t, quint16>;

void readFormat4(Reader& r, qint64 at, CharMap& map)
{
    const int segCount = r.u16(at + 6) / 2;
    const qint64 ends = at + 14;
    // The extra 2 skips a padding word after the end codes. With at = 0 and 3 segments the arrays
    // start at 14, 22, 28 and 34.
    const qint64 starts = ends + 2 * segCount + 2;
    const qint64 deltas = starts + 2 * segCount;
    const qint64 ranges = deltas + 2 * segCount;
    for (int i = 0; i < segCount && r.ok(); ++i) {
        const quint16 start = r.u16(starts + 2 * i);
        const quint16 end = r.u16(ends + 2 * i);
        const qint16 delta = r.s16(deltas + 2 * i);
        const quint16 rangeOffset = r.u16(ranges + 2 * i);
        // The 32-bit counter can pass an end of 0xFFFF without wrapping to 0. The character 0xFFFF
        // itself only marks the closing segment and is not mapped.
        for (quint32 c = start; c <= end && c != 0xFFFF && r.ok(); ++c) {
            quint16 glyph = 0;
            if (rangeOffset == 0) {
                // The sum is taken modulo 65536: character 65 with delta -29 gives glyph 36.
                glyph = quint16(c + delta);
            } else {
                // The offset counts from the position of its own entry in the ranges array, hence
                // ranges + 2 * i in the sum. Glyph 0 means missing and must not get the delta
                // added.
                const quint16 g = r.u16(ranges + 2 * i + rangeOffset + 2 * (c - start));
                glyph = g ? quint16(g + delta) : 0;
            }
            if (glyph) map[char32_t(c)] = glyph;
        }
    }
}

void readFormat12(Reader& r, qint64 at, CharMap& map)
{
    const quint32 groups = r.u32(at + 12);
    for (quint32 i = 0; i < groups && r.ok(); ++i) {
        // Groups of 12 bytes follow a 16 byte header, so group 2 starts 40 bytes into the
        // subtable.
        const qint64 g = at + 16 + 12 * qint64(i);
        const quint32 start = r.u32(g);
        const quint32 end = r.u32(g + 4);
        const quint32 glyph = r.u32(g + 8);
        if (end < start || end - start > 0x10FFFF) return;
        for (quint32 c = start; c <= end; ++c) map[char32_t(c)] = quint16(glyph + (c - start));
    }
}

// Glyph substitutions of the lookups that the "tnum" feature names.
QMap<quint16, quint16> tabularSubstitutions(Reader& r, qint64 gsub)
{
    QMap<quint16, quint16> subs;
    const qint64 featureList = gsub + r.u16(gsub + 6);
    const qint64 lookupList = gsub + r.u16(gsub + 8);
    // Several "tnum" records, for instance for different scripts, may name the same lookup; the
    // set has it handled once.
    QSet<quint16> lookups;
    const int features = r.u16(featureList);
    for (int i = 0; i < features && r.ok(); ++i) {
        const qint64 rec = featureList + 2 + 6 * i;
        if (r.bytes(rec, 4) != "tnum") continue;
        const qint64 feature = featureList + r.u16(rec + 4);
        const int n = r.u16(feature + 2);
        for (int k = 0; k < n; ++k) lookups.insert(r.u16(feature + 4 + 2 * k));
    }
    const int lookupCount = r.u16(lookupList);
    for (quint16 index : lookups) {
        if (index >= lookupCount) continue;
        const qint64 lookup = lookupList + r.u16(lookupList + 2 + 2 * index);
        const int type = r.u16(lookup);
        const int subtables = r.u16(lookup + 4);
        for (int s = 0; s < subtables && r.ok(); ++s) {
            qint64 sub = lookup + r.u16(lookup + 6 + 2 * s);
            int subType = type;
            if (type == 7) {  // extension: the real subtable sits further on
                // The extension carries the real lookup type and a 32-bit offset counted from its
                // own start, so the type must be read before sub moves.
                subType = r.u16(sub + 2);
                sub += r.u32(sub + 4);
            }
            // Only single substitutions, one glyph for one glyph, can be expressed in a character
            // map.
            if (subType != 1) continue;
            const int format = r.u16(sub);
            const qint64 coverage = sub + r.u16(sub + 2);
            // Coverage: the covered glyphs in coverage-index order.
            QVector<quint16> covered;
            const int covFormat = r.u16(coverage);
            if (covFormat == 1) {
                const int n = r.u16(coverage + 2);
                for (int k = 0; k < n && r.ok(); ++k) covered << r.u16(coverage + 4 + 2 * k);
            } else if (covFormat == 2) {
                const int n = r.u16(coverage + 2);
                for (int k = 0; k < n && r.ok(); ++k) {
                    const qint64 range = coverage + 4 + 6 * k;
                    const quint16 start = r.u16(range), end = r.u16(range + 2), first = r.u16(range + 4);
                    for (quint32 g = start; g <= end; ++g) {
                        // A range with start 20 and first 5 puts glyph 21 at index 6. The position
                        // matters because format 2 below pairs the k-th covered glyph with the
                        // k-th substitute.
                        const int at = first + int(g - start);
                        if (covered.size() <= at) covered.resize(at + 1);
                        covered[at] = quint16(g);
                    }
                }
            }
            for (int k = 0; k < covered.size() && r.ok(); ++k) {
                quint16 to = 0;
                if (format == 1) to = quint16(covered[k] + r.s16(sub + 4));
                else if (format == 2 && k < r.u16(sub + 4)) to = r.u16(sub + 6 + 2 * k);
                // The first substitute found for a glyph is kept, and a substitute of 0 is
                // ignored.
                if (to && !subs.contains(covered[k])) subs.insert(covered[k], to);
            }
        }
    }
    return subs;
}

QByteArray encodeFormat4(const CharMap& map)
{
    // Runs of consecutive characters with consecutive glyphs, each one
    // segment with a delta.
    struct Seg { quint16 start, end; qint16 delta; };
    std::vector<Seg> segs;
    for (const auto& [c, g] : map) {
        // The map is ordered, so all later characters are out of reach for 16 bits too; those
        // above 0xFFFF go into the format 12 subtable.
        if (c >= 0xFFFF) break;
        // Equal deltas mean the glyphs run on with the characters: 48 to 500 and 49 to 501 both
        // give 452 and share one segment.
        const qint16 delta = qint16(quint16(g - quint16(c)));
        if (!segs.empty() && segs.back().end + 1 == c && segs.back().delta == delta) segs.back().end = quint16(c);
        else segs.push_back({quint16(c), quint16(c), delta});
    }
    // The format requires a closing segment at 0xFFFF; delta 1 wraps it to glyph 0.
    segs.push_back({0xFFFF, 0xFFFF, 1});
    const int segCount = int(segs.size());
    int entrySelector = 0;
    while ((2 << entrySelector) <= segCount) ++entrySelector;
    // Search hints built on the largest power of two within the segment count: 5 segments give
    // selector 2, range 8 and a remainder of 10 - 8 = 2.
    const int searchRange = 2 * (1 << entrySelector);
    QByteArray out;
    put16(out, 4);
    // 14 header bytes, 2 of padding and four 2-byte values per segment, so 5 segments take 56
    // bytes.
    put16(out, 16 + 8 * segCount);
    put16(out, 0);  // language
    put16(out, 2 * segCount);
    put16(out, searchRange);
    put16(out, entrySelector);
    put16(out, 2 * segCount - searchRange);
    for (const Seg& s : segs) put16(out, s.end);
    put16(out, 0);
    for (const Seg& s : segs) put16(out, s.start);
    for (const Seg& s : segs) put16(out, quint16(s.delta));
    // A range offset of 0 tells readers to use the delta alone, so no glyph array follows.
    for (int i = 0; i < segCount; ++i) put16(out, 0);
    return out;
}

QByteArray encodeFormat12(const CharMap& map)
{
    struct Group { quint32 start, end, glyph; };
    std::vector<Group> groups;
    for (const auto& [c, g] : map) {
        // A group grows only while both character and glyph go up by one; a jump in either starts
        // a new group.
        if (!groups.empty() && groups.back().end + 1 == c && groups.back().glyph + (c - groups.back().start) == g)
            groups.back().end = c;
        else
            groups.push_back({quint32(c), quint32(c), g});
    }
    QByteArray out;
    put16(out, 12);
    put16(out, 0);
    put32(out, 16 + 12 * quint32(groups.size()));
    put32(out, 0);  // language
    put32(out, quint32(groups.size()));
    for (const Group& g : groups) {
        put32(out, g.start);
        put32(out, g.end);
        put32(out, g.glyph);
    }
    return out;
}

// A new character map table over the same characters.
std::optional<QByteArray> rebuildCmap(const CharMap& map)
{
    const bool astral = !map.empty() && map.rbegin()->first > 0xFFFF;
    const QByteArray f4 = encodeFormat4(map);
    // The subtable's length field has 16 bits, which 8190 segments (65536 bytes) would overflow.
    if (f4.size() > 0xFFFF) return std::nullopt;
    const QByteArray f12 = astral ? encodeFormat12(map) : QByteArray();
    struct Rec { quint16 platform, encoding; bool wide; };
    // Records have to be ordered by platform and then encoding, so the wide ones are added in
    // between and not at the end.
    QVector<Rec> recs = {{0, 3, false}};
    if (astral) recs << Rec{0, 4, true};
    recs << Rec{3, 1, false};
    if (astral) recs << Rec{3, 10, true};
    const quint32 header = 4 + 8 * quint32(recs.size());
    QByteArray out;
    put16(out, 0);
    put16(out, quint16(recs.size()));
    for (const Rec& r : recs) {
        put16(out, r.platform);
        put16(out, r.encoding);
        // Records of the same width share one subtable. With four records the header takes 36
        // bytes, so format 4 starts at 36 and format 12 right after it.
        put32(out, r.wide ? header + quint32(f4.size()) : header);
    }
    out += f4;
    out += f12;
    return out;
}

}  // namespace

QByteArray withTabularFigures(const QByteArray& font)
{
    Reader r(font);
    const quint32 version = r.u32(0);
    // Other containers, such as font collections, are handed back untouched.
    if (version != 0x00010000 && version != 0x4F54544F /* OTTO */) return font;
    const int numTables = r.u16(4);
    QVector<Table> tables;
    for (int i = 0; i < numTables && r.ok(); ++i) {
        // Each record holds tag, checksum, offset and length; the old checksum at + 4 is skipped
        // because it is computed again.
        const qint64 rec = 12 + 16 * i;
        tables.push_back({r.bytes(rec, 4), qint64(r.u32(rec + 8)), qint64(r.u32(rec + 12))});
    }
    if (!r.ok()) return font;
    // The result points into tables, so it must not be used once the tables are sorted below.
    auto find = [&](const char* tag) -> const Table* {
        for (const Table& t : tables)
            if (t.tag == tag) return &t;
        return nullptr;
    };
    const Table* cmap = find("cmap");
    const Table* gsub = find("GSUB");
    if (!cmap || !gsub) return font;

    // The character map, from its fullest Unicode subtable.
    CharMap map;
    qint64 best12 = -1, best4 = -1;
    const int subtables = r.u16(cmap->offset + 2);
    for (int i = 0; i < subtables && r.ok(); ++i) {
        const qint64 rec = cmap->offset + 4 + 8 * i;
        const quint16 platform = r.u16(rec), encoding = r.u16(rec + 2);
        const qint64 at = cmap->offset + r.u32(rec + 4);
        const bool unicode = platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10));
        if (!unicode) continue;
        const int format = r.u16(at);
        if (format == 12 && best12 < 0) best12 = at;
        if (format == 4 && best4 < 0) best4 = at;
    }
    // Format 12 comes first because it can also hold characters above 0xFFFF, which would be lost
    // from the new map otherwise.
    if (best12 >= 0) readFormat12(r, best12, map);
    else if (best4 >= 0) readFormat4(r, best4, map);
    if (!r.ok() || map.empty()) return font;

    const QMap<quint16, quint16> subs = tabularSubstitutions(r, gsub->offset);
    if (!r.ok() || subs.isEmpty()) return font;
    bool changed = false;
    for (auto& [c, g] : map) {
        const auto it = subs.constFind(g);
        if (it != subs.constEnd()) {
            g = it.value();
            changed = true;
        }
    }
    if (!changed) return font;
    const std::optional<QByteArray> newCmap = rebuildCmap(map);
    if (!newCmap) return font;

    // Write the file again with the new map: table records sorted by tag,
    // every table 4-aligned, checksums and the head adjustment recomputed.
    std::sort(tables.begin(), tables.end(), [](const Table& a, const Table& b) { return a.tag < b.tag; });
    QVector<QByteArray> data;
    // Every table but the character map is copied byte for byte, so glyph numbers stay valid.
    for (const Table& t : tables) data << (t.tag == "cmap" ? *newCmap : r.bytes(t.offset, t.length));
    if (!r.ok()) return font;
    int entrySelector = 0;
    while ((2 << entrySelector) <= numTables) ++entrySelector;
    const int searchRange = 16 * (1 << entrySelector);
    QByteArray out;
    put32(out, version);
    put16(out, numTables);
    put16(out, searchRange);
    put16(out, entrySelector);
    put16(out, numTables * 16 - searchRange);
    // Data starts after the 12 byte header and the 16 byte records: 172 for 10 tables.
    qint64 offset = 12 + 16 * numTables;
    qint64 headAt = -1;
    for (int i = 0; i < tables.size(); ++i) {
        QByteArray& bytes = data[i];
        if (tables[i].tag == "head" && bytes.size() >= 12) {
            // The field has to be 0 while both the table's and the whole file's checksums are
            // taken.
            set32(bytes, 8, 0);  // checkSumAdjustment is computed last
            headAt = offset;
        }
        out += tables[i].tag;
        put32(out, checksum(bytes));
        put32(out, quint32(offset));
        put32(out, quint32(bytes.size()));
        // Rounds up to a multiple of 4, 13 to 16, and must agree with the padding written below.
        // The record itself keeps the unpadded length.
        offset += (bytes.size() + 3) & ~qint64(3);
    }
    for (const QByteArray& bytes : data) {
        out += bytes;
        while (out.size() % 4) out.append('\0');
    }
    // Brings the sum over the whole file to the constant the format prescribes; the subtraction
    // wraps at 32 bits.
    if (headAt >= 0) set32(out, headAt + 8, 0xB1B0AFBAu - checksum(out));
    return out;
}

}  // namespace kit
