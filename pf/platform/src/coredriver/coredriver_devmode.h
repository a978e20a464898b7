// The core driver's private part of the DEVMODE (layout in printcore.h) and
// the public fields that follow the standard features.  Every access goes
// through byte offsets checked against the DEVMODE's own sizes, because a
// caller's DEVMODE may be shorter than the record type.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "coredriver_model.h"
#include "platform/devmode.h"

namespace pf_coredrv {

constexpr std::size_t kSignatureAt = 0;
constexpr std::size_t kVersionAt = 4;
constexpr std::size_t kSlotCountAt = 6;
constexpr std::size_t kUniSizeAt = 8;
constexpr std::size_t kStampAt = 12;
constexpr std::size_t kCustomTextAt = 16;
constexpr std::size_t kCustomTextBytes = 64;
constexpr std::size_t kPsSizeAt = 114;
constexpr std::size_t kSlotsAt = 128;
constexpr WORD kLayoutVersion = 1;
static_assert(kSlotsAt + 4 * static_cast<std::size_t>(kMaxSlots) <= PF_CORE_PRIVATE_SIZE);

// The paper number that marks a PostScript custom page size.
constexpr SHORT kPsCustomPaper = 32767;

inline WORD Get16(const BYTE* p) { return static_cast<WORD>(p[0] | (p[1] << 8)); }
inline DWORD Get32(const BYTE* p) {
    return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) |
           (static_cast<DWORD>(p[2]) << 16) | (static_cast<DWORD>(p[3]) << 24);
}
inline void Put16(BYTE* p, WORD v) {
    p[0] = static_cast<BYTE>(v);
    p[1] = static_cast<BYTE>(v >> 8);
}
inline void Put32(BYTE* p, DWORD v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<BYTE>(v >> (8 * i));
}

// The signature of the core part of a kind ("KUNI" or "KPSD").
DWORD CoreSignature(PfCoreDriverKind kind);

// Where the model's document features live in the private part.
struct SlotMap {
    std::vector<int> slotOf;  // per feature: its slot, or -1
    int slotCount = 0;
    DWORD stamp = 0;
};
SlotMap MakeSlotMap(const Model& model);

// The core part of `devmode` (`size` bytes available), or null when the
// DEVMODE is too small, its sizes disagree or the part is not this model's.
BYTE* FindCorePart(BYTE* devmode, DWORD size, const Model& model, const SlotMap& slots);

// Writes the private part with every default option.
void WriteDefaultCorePart(BYTE* core, const Model& model, const SlotMap& slots);

// The public DEVMODE fields that follow the option of a standard feature;
// only fields inside dmSize are written.
void SyncPublicFields(BYTE* devmode, const Model& model, int feature, int option);

// The public fields a core driver checks in a DEVMODE it takes.  A field of
// `input` whose value lies outside its range (dmCopies below 1 or above the
// model's copies, dmOrientation other than 1 or 2, dmDuplex other than 1 to
// 3, a paper number below 1, ...) is not taken: in `result` it gets the
// value and dmFields bit of `defaults`, and in `input` (the view a plug-in's
// merge is given) it gets the default's value and its dmFields bit is
// cleared.  Only fields inside each DEVMODE's dmSize are read or written.
// The number of fields refused.
int TakeValidPublicFields(BYTE* input, BYTE* result, const BYTE* defaults, const Model& model);

// A whole default DEVMODE: public part and core part.
std::vector<BYTE> MakeDefaultDevmode(const Model& model, const SlotMap& slots,
                                     const std::u16string& deviceName);

// True when `text` is a custom page size parameter text: width, height,
// width offset and height offset (non-negative numbers) and the feed
// direction (0 to 3, "LongEdge" or "ShortEdge"), at most 63 bytes.
bool IsCustomPageSizeText(const std::string& text);

}  // namespace pf_coredrv
