/*
 * Turns the bytes of a binary PCL XL stream into operators with their attributes and embedded
 * data. Values come first in the stream: a datum, then the attribute id that names it, then the
 * operator that collects the attributes before it, then perhaps its data. DecodeAt runs this as a
 * loop over tag bytes with a Cursor, reads each datum through ReadValue, and holds an operator
 * back until the next tag shows that its data is complete, so that it can be checked whole. Decode
 * is the short form for a stream that starts at the first byte.
 */
#include "pclxl/pclxl_reader.h"

#include "pclxl/pclxl_rules.h"

#include <cstring>
#include <map>
#include <sstream>
#include <stdexcept>

namespace kelpxl {

namespace {

// Built on first use. A code absent here makes OperatorName give "?", which DecodeAt takes as an
// unknown operator and refuses, so an entry added here also widens what is accepted.
const std::map<std::uint8_t, const char*>& Operators() {
    static const std::map<std::uint8_t, const char*> names = {
        {0x41, "BeginSession"},
        {0x42, "EndSession"},
        {0x43, "BeginPage"},
        {0x44, "EndPage"},
        {0x46, "VendorUnique"},
        {0x47, "Comment"},
        {0x48, "OpenDataSource"},
        {0x49, "CloseDataSource"},
        {0x4F, "BeginFontHeader"},
        {0x50, "ReadFontHeader"},
        {0x51, "EndFontHeader"},
        {0x52, "BeginChar"},
        {0x53, "ReadChar"},
        {0x54, "EndChar"},
        {0x55, "RemoveFont"},
        {0x56, "SetCharAttributes"},
        {0x57, "SetDefaultGS"},
        {0x58, "SetColorTreatment"},
        {0x5B, "BeginStream"},
        {0x5C, "ReadStream"},
        {0x5D, "EndStream"},
        {0x5E, "ExecStream"},
        {0x5F, "RemoveStream"},
        {0x60, "PopGS"},
        {0x61, "PushGS"},
        {0x62, "SetClipReplace"},
        {0x63, "SetBrushSource"},
        {0x64, "SetCharAngle"},
        {0x65, "SetCharScale"},
        {0x66, "SetCharShear"},
        {0x67, "SetClipIntersect"},
        {0x68, "SetClipRectangle"},
        {0x69, "SetClipToPage"},
        {0x6A, "SetColorSpace"},
        {0x6B, "SetCursor"},
        {0x6C, "SetCursorRel"},
        {0x6D, "SetHalftoneMethod"},
        {0x6E, "SetFillMode"},
        {0x6F, "SetFont"},
        {0x70, "SetLineDash"},
        {0x71, "SetLineCap"},
        {0x72, "SetLineJoin"},
        {0x73, "SetMiterLimit"},
        {0x74, "SetPageDefaultCTM"},
        {0x75, "SetPageOrigin"},
        {0x76, "SetPageRotation"},
        {0x77, "SetPageScale"},
        {0x78, "SetPaintTxMode"},
        {0x79, "SetPenSource"},
        {0x7A, "SetPenWidth"},
        {0x7B, "SetROP"},
        {0x7C, "SetSourceTxMode"},
        {0x7D, "SetCharBoldValue"},
        {0x7E, "SetNeutralAxis"},
        {0x7F, "SetClipMode"},
        {0x80, "SetPathToClip"},
        {0x81, "SetCharSubMode"},
        {0x84, "CloseSubPath"},
        {0x85, "NewPath"},
        {0x86, "PaintPath"},
        {0x91, "ArcPath"},
        {0x92, "SetColorTrapping"},
        {0x93, "BezierPath"},
        {0x94, "SetAdaptiveHalftoning"},
        {0x95, "BezierRelPath"},
        {0x96, "Chord"},
        {0x97, "ChordPath"},
        {0x98, "Ellipse"},
        {0x99, "EllipsePath"},
        {0x9B, "LinePath"},
        {0x9D, "LineRelPath"},
        {0x9E, "Pie"},
        {0x9F, "PiePath"},
        {0xA0, "Rectangle"},
        {0xA1, "RectanglePath"},
        {0xA2, "RoundRectangle"},
        {0xA3, "RoundRectanglePath"},
        {0xA8, "Text"},
        {0xA9, "TextPath"},
        {0xB0, "BeginImage"},
        {0xB1, "ReadImage"},
        {0xB2, "EndImage"},
        {0xB3, "BeginRastPattern"},
        {0xB4, "ReadRastPattern"},
        {0xB5, "EndRastPattern"},
        {0xB6, "BeginScan"},
        {0xB8, "EndScan"},
        {0xB9, "ScanLineRel"},
        {0xBF, "PassThrough"},
    };
    return names;
}

// Ids absent here are refused by DecodeAt when strict or knownAttributesOnly is set, and otherwise
// pass with the name "?".
const std::map<unsigned, const char*>& Attributes() {
    static const std::map<unsigned, const char*> names = {
        {0x02, "PaletteDepth"},
        {0x03, "ColorSpace"},
        {0x04, "NullBrush"},
        {0x05, "NullPen"},
        {0x06, "PaletteData"},
        {0x08, "PatternSelectID"},
        {0x09, "GrayLevel"},
        {0x0B, "RGBColor"},
        {0x0C, "PatternOrigin"},
        {0x0D, "NewDestinationSize"},
        {0x21, "DeviceMatrix"},
        {0x22, "DitherMatrixDataType"},
        {0x23, "DitherOrigin"},
        {0x24, "MediaDestination"},
        {0x25, "MediaSize"},
        {0x26, "MediaSource"},
        {0x27, "MediaType"},
        {0x28, "Orientation"},
        {0x29, "PageAngle"},
        {0x2A, "PageOrigin"},
        {0x2B, "PageScale"},
        {0x2C, "ROP3"},
        {0x2D, "TxMode"},
        {0x2F, "CustomMediaSize"},
        {0x30, "CustomMediaSizeUnits"},
        {0x31, "PageCopies"},
        {0x32, "DitherMatrixSize"},
        {0x33, "DitherMatrixDepth"},
        {0x34, "SimplexPageMode"},
        {0x35, "DuplexPageMode"},
        {0x36, "DuplexPageSide"},
        {0x41, "ArcDirection"},
        {0x42, "BoundingBox"},
        {0x43, "DashOffset"},
        {0x44, "EllipseDimension"},
        {0x45, "EndPoint"},
        {0x46, "FillMode"},
        {0x47, "LineCapStyle"},
        {0x48, "LineJoinStyle"},
        {0x49, "MiterLength"},
        {0x4A, "LineDashStyle"},
        {0x4B, "PenWidth"},
        {0x4C, "Point"},
        {0x4D, "NumberOfPoints"},
        {0x4E, "SolidLine"},
        {0x4F, "StartPoint"},
        {0x50, "PointType"},
        {0x51, "ControlPoint1"},
        {0x52, "ControlPoint2"},
        {0x53, "ClipRegion"},
        {0x54, "ClipMode"},
        {0x62, "ColorDepth"},
        {0x63, "BlockHeight"},
        {0x64, "ColorMapping"},
        {0x65, "CompressMode"},
        {0x66, "DestinationBox"},
        {0x67, "DestinationSize"},
        {0x68, "PatternPersistence"},
        {0x69, "PatternDefineID"},
        {0x6B, "SourceHeight"},
        {0x6C, "SourceWidth"},
        {0x6D, "StartLine"},
        {0x6E, "PadBytesMultiple"},
        {0x6F, "BlockByteLength"},
        {0x73, "NumberOfScanLines"},
        {0x81, "CommentData"},
        {0x82, "DataOrg"},
        {0x86, "Measure"},
        {0x88, "SourceType"},
        {0x89, "UnitsPerMeasure"},
        {0x8B, "StreamName"},
        {0x8C, "StreamDataLength"},
        {0x8F, "ErrorReport"},
        {0xA1, "CharAngle"},
        {0xA2, "CharCode"},
        {0xA3, "CharDataSize"},
        {0xA4, "CharScale"},
        {0xA5, "CharShear"},
        {0xA6, "CharSize"},
        {0xA7, "FontHeaderLength"},
        {0xA8, "FontName"},
        {0xA9, "FontFormat"},
        {0xAA, "SymbolSet"},
        {0xAB, "TextData"},
        {0xAC, "CharSubModeArray"},
        {0xAD, "WritingMode"},
        {0xAF, "XSpacingData"},
        {0xB0, "YSpacingData"},
        {0xB1, "CharBoldValue"},
    };
    return names;
}

// Size of one element of a scalar, array, xy or box tag; 0 for unknown.
int ElementSize(std::uint8_t base) {
    switch (base) {
        case 0:
            return 1;  // ubyte
        case 1:
            return 2;  // uint16
        case 2:
            return 4;  // uint32
        case 3:
            return 2;  // sint16
        case 4:
            return 4;  // sint32
        case 5:
            return 4;  // real32
        default:
            return 0;
    }
}

// Walks the bytes by reference, so they must outlive it. pos_ must stay within the size, as Has
// and Left subtract it. Peek, Unsigned, Take and Skip check nothing: the caller asks Has or AtEnd
// first.
class Cursor {
  public:
    explicit Cursor(const std::string& bytes) : bytes_(bytes) {}
    std::size_t pos() const { return pos_; }
    bool AtEnd() const { return pos_ >= bytes_.size(); }
    std::size_t Left() const { return bytes_.size() - pos_; }
    // Compares with what is left instead of adding to pos_, which a large declared length could
    // make wrap.
    bool Has(std::size_t n) const { return n <= bytes_.size() - pos_; }
    std::uint8_t Peek() const { return static_cast<std::uint8_t>(bytes_[pos_]); }
    // Low byte first: 0x34 0x12 gives 0x1234. The size may be at most 8, the width of the result.
    std::uint64_t Unsigned(int size) {
        std::uint64_t v = 0;
        for (int i = 0; i < size; ++i)
            v |= static_cast<std::uint64_t>(static_cast<std::uint8_t>(bytes_[pos_ + i])) << (8 * i);
        pos_ += static_cast<std::size_t>(size);
        return v;
    }
    std::string Take(std::size_t n) {
        std::string s = bytes_.substr(pos_, n);
        pos_ += n;
        return s;
    }
    void Skip(std::size_t n) { pos_ += n; }

  private:
    const std::string& bytes_;
    std::size_t pos_ = 0;
};

// Returns each element type as a double, which holds 32-bit integers and real32 values exactly.
double Element(Cursor& in, std::uint8_t base) {
    const int size = ElementSize(base);
    const std::uint64_t raw = in.Unsigned(size);
    switch (base) {
        case 3:
            // The narrowing cast brings back the sign: raw 0xFFFE becomes -2.
            return static_cast<std::int16_t>(raw);
        case 4:
            return static_cast<std::int32_t>(raw);
        case 5: {
            const auto bits = static_cast<std::uint32_t>(raw);
            float f = 0;
            // Copies the bit pattern; a cast would convert the integer's value instead.
            std::memcpy(&f, &bits, sizeof f);
            return f;
        }
        default:
            return static_cast<double>(raw);
    }
}

std::string At(std::size_t offset, const std::string& what) {
    std::ostringstream s;
    s << "offset " << offset << ": " << what;
    return s.str();
}

// Reads one datum whose tag is at the cursor.
bool ReadValue(Cursor& in, Value* value, std::string* error) {
    const std::size_t start = in.pos();
    const std::uint8_t tag = in.Peek();
    in.Skip(1);
    value->tag = tag;
    value->numbers.clear();
    // The low three bits give the element type and the rest the shape: 0xD1 is a pair of uint16,
    // so 2 elements of 2 bytes follow.
    const std::uint8_t base = tag & 0x07;
    int elements = 0;
    if (tag >= 0xC0 && tag <= 0xC5) {
        elements = 1;
    } else if (tag >= 0xD0 && tag <= 0xD5) {
        elements = 2;
    } else if (tag >= 0xE0 && tag <= 0xE5) {
        elements = 4;
    } else if (tag >= 0xC8 && tag <= 0xCD) {
        // An array carries its count as a datum of its own: C8 C0 03 41 42 43 is a ubyte array of
        // 3 elements.
        if (!in.Has(1)) return *error = At(start, "array without its count"), false;
        const std::uint8_t countTag = in.Peek();
        in.Skip(1);
        int countSize = 0;
        if (countTag == 0xC0)
            countSize = 1;
        else if (countTag == 0xC1)
            countSize = 2;
        else
            return *error = At(start + 1, "array count is not a ubyte or uint16 datum"), false;
        if (!in.Has(static_cast<std::size_t>(countSize)))
            return *error = At(start, "array count cut short"), false;
        const auto count = static_cast<std::size_t>(in.Unsigned(countSize));
        // The count is at most 65535 and an element at most 4 bytes, so size cannot overflow.
        // Checking it before the loop means nothing is stored for an array that is cut short.
        const std::size_t size = count * static_cast<std::size_t>(ElementSize(base));
        if (!in.Has(size)) return *error = At(start, "array elements cut short"), false;
        for (std::size_t i = 0; i < count; ++i) value->numbers.push_back(Element(in, base));
        return true;
    } else {
        // Tags in the gaps, such as 0xC6, end here, since the caller lets through the whole range
        // 0xC0 to 0xEF.
        return *error = At(start, "unknown data type"), false;
    }
    if (!in.Has(static_cast<std::size_t>(elements * ElementSize(base))))
        return *error = At(start, "datum cut short"), false;
    for (int i = 0; i < elements; ++i) value->numbers.push_back(Element(in, base));
    return true;
}

}  // namespace

std::string Value::Text() const {
    std::string s;
    for (double n : numbers) s += static_cast<char>(static_cast<unsigned char>(n));
    return s;
}

// The first match wins when an id is repeated. The pointer goes into attributes, so it lasts only
// until that vector changes or goes.
const Attribute* Operator::Find(unsigned id) const {
    for (const Attribute& a : attributes)
        if (a.id == id) return &a;
    return nullptr;
}

// For callers that need the attribute: a missing one throws std::out_of_range, where Find returns
// null.
const Attribute& Operator::At(unsigned id) const {
    if (const Attribute* a = Find(id)) return *a;
    std::ostringstream what;
    what << Name() << " at offset " << offset << " has no attribute " << AttributeName(id)
         << " (0x" << std::hex << id << ")";
    throw std::out_of_range(what.str());
}

std::string Operator::Name() const { return OperatorName(code); }

std::vector<std::string> Stream::Names() const {
    std::vector<std::string> names;
    for (const Operator& op : operators) names.push_back(op.Name());
    return names;
}

std::string OperatorName(std::uint8_t code) {
    const auto it = Operators().find(code);
    return it == Operators().end() ? "?" : it->second;
}

std::string AttributeName(unsigned id) {
    const auto it = Attributes().find(id);
    return it == Attributes().end() ? "?" : it->second;
}

bool Decode(const std::string& bytes, Stream* out, std::string* error, bool withHeader) {
    DecodeOptions options;
    options.withHeader = withHeader;
    std::size_t stopped = 0;
    return DecodeAt(bytes, 0, options, out, &stopped, error);
}

// Resets *out first, so out must not be null, while error and stoppedAt may be. On failure out
// keeps the operators accepted before the damage, and *stoppedAt stays at start.
bool DecodeAt(const std::string& bytes, std::size_t start, const DecodeOptions& options,
              Stream* out, std::size_t* stoppedAt, std::string* error) {
    std::string ignored;
    if (error == nullptr) error = &ignored;
    std::size_t stoppedIgnored = 0;
    if (stoppedAt == nullptr) stoppedAt = &stoppedIgnored;
    *out = Stream{};
    *stoppedAt = start;
    if (start > bytes.size()) return *error = At(bytes.size(), "start beyond the end"), false;
    Cursor in(bytes);
    in.Skip(start);
    if (options.withHeader) {
        if (bytes.size() - start < 2 || bytes[start] != ')' || bytes[start + 1] != ' ')
            return *error = At(start, "no low-byte-first binding header"), false;
        const std::size_t lf = bytes.find('\n', start);
        if (lf == std::string::npos)
            return *error = At(start, "header line without line feed"), false;
        out->header = bytes.substr(start, lf - start);
        // The header was kept without its line feed, and the cursor now moves past it: with start
        // 10 and lf 40 it skips 31 bytes, to 41.
        in.Skip(lf + 1 - start);
    }
    // Attributes read since the last operator; value below is a datum still waiting for its id.
    std::vector<Attribute> pending;
    std::optional<Value> value;
    std::size_t valueOffset = 0;
    // The operator read last, kept until its embedded data (if any) has
    // been read, then checked against the protocol's rules.
    std::optional<Operator> last;
    StreamChecker checker(options.wholeStream);
    // Finishes the held operator: checks it, stores it, empties last. It does nothing when none is
    // held, so it may be called at every turn.
    const auto settle = [&]() -> bool {
        if (!last) return true;
        if (options.strict && !checker.Check(*last, error)) return false;
        // The strict check has already seen the full operator, so pagesOnly saves memory without
        // loosening the rules. Codes 0x43 and 0x44 are BeginPage and EndPage.
        const bool keep = !options.pagesOnly || last->code == 0x43 || last->code == 0x44;
        if (keep) {
            if (options.pagesOnly) {
                last->attributes.clear();
                last->data.reset();
            }
            out->operators.push_back(std::move(*last));
        }
        last.reset();
        return true;
    };
    // Settles before it writes the message, because a failed check in settle writes to error too;
    // the result of settle is ignored and the message given here wins.
    const auto fail = [&](std::size_t at, const std::string& what) {
        // What was read before the damage stays in `out`.
        settle();
        *error = At(at, what);
        return false;
    };
    // Take C0 02 F8 31 44: the datum 2 goes into value, id 0x31 (PageCopies) moves it to pending,
    // and 0x44 makes EndPage at offset 4 with that attribute. The operator is not stored until the
    // next tag or the end settles it.
    while (!in.AtEnd()) {
        const std::size_t at = in.pos();
        const std::uint8_t b = in.Peek();
        if (b == 0xFA || b == 0xFB) {
            // Data must follow its operator at once and only once. An empty block counts too,
            // since last->data then holds an empty string and not nothing. TakesData is handed the
            // NumberOfPoints attribute, or null when there is none.
            if (!last || last->data || value || !pending.empty() ||
                (options.strict && !StreamChecker::TakesData(last->code, last->Find(0x4D))))
                return fail(at, "embedded data not after an operator that takes it");
            in.Skip(1);
            // 0xFA has a four-byte length and 0xFB a one-byte length, so FB 05 announces five
            // bytes.
            const int size = b == 0xFA ? 4 : 1;
            // The operator the data belongs to is named, as every other
            // breach names its operator.
            const std::string owner = OperatorName(last->code) + ": ";
            if (!in.Has(static_cast<std::size_t>(size)))
                return fail(at, owner + "embedded data length cut short");
            const auto length = static_cast<std::size_t>(in.Unsigned(size));
            if (!in.Has(length)) {
                return fail(at, owner + "embedded data cut short (" + std::to_string(length) +
                                    " bytes declared, " + std::to_string(in.Left()) + " left)");
            }
            last->data = in.Take(length);
            last->dataTag = b;
            continue;
        }
        // Any tag but embedded data means that the held operator is complete. It must be settled
        // before the branches below, which may return or put a new operator in last.
        if (!settle()) return false;
        // The escape byte is not consumed: stoppedAt points at it, and DecodeJobWith takes its
        // trailing text from there. Without stopAtEscape it is an unknown byte.
        if (b == 0x1B && options.stopAtEscape) {
            if (value) return fail(at, "stream ends with a datum");
            if (!pending.empty()) return fail(at, "stream ends with attributes");
            // mayStopEarly waives just this closing check; a loose datum or attribute has already
            // failed above.
            if (options.strict && !options.mayStopEarly && !checker.Finish(at, error)) return false;
            *stoppedAt = at;
            return true;
        }
        if (b >= 0xC0 && b <= 0xEF) {
            if (value) return fail(at, "datum without an attribute id");
            Value v;
            // The operator before this datum is already settled, so a plain return loses nothing.
            if (!ReadValue(in, &v, error)) return false;
            value = v;
            valueOffset = at;
        } else if (b == 0xF8 || b == 0xF9) {
            if (!value) return fail(at, "attribute id without a value");
            const int size = b == 0xF8 ? 1 : 2;
            in.Skip(1);
            if (!in.Has(static_cast<std::size_t>(size))) return fail(at, "attribute id cut short");
            const auto id = static_cast<unsigned>(in.Unsigned(size));
            if ((options.knownAttributesOnly || options.strict) && AttributeName(id) == "?") {
                std::ostringstream what;
                what << "unknown attribute 0x" << std::hex << id;
                return fail(at, what.str());
            }
            // Records where the datum began and not where the id stands. The reset after it makes
            // one datum serve one id.
            pending.push_back(Attribute{id, *value, valueOffset});
            value.reset();
        } else if (b >= 0x41 && b <= 0xBF) {
            if (value) return fail(at, "datum without an attribute id");
            // Unknown operators are refused whatever the options say, unlike unknown attributes.
            if (OperatorName(b) == "?") return fail(at, "unknown operator");
            in.Skip(1);
            Operator op;
            op.code = b;
            op.offset = at;
            op.attributes = std::move(pending);
            // A moved-from vector is valid but its content is unspecified; clear makes sure the
            // next operator starts with none.
            pending.clear();
            last = std::move(op);
        } else {
            return fail(at, "unknown byte");
        }
    }
    // The last operator has no tag after it to settle it.
    if (!settle()) return false;
    if (value) return *error = At(bytes.size(), "stream ends with a datum"), false;
    if (!pending.empty()) return *error = At(bytes.size(), "stream ends with attributes"), false;
    if (options.strict && !options.mayStopEarly && !checker.Finish(bytes.size(), error))
        return false;
    *stoppedAt = bytes.size();
    return true;
}

}  // namespace kelpxl
