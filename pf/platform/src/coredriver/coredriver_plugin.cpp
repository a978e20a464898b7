// The core driver's side of a plug-in's DevMode entry.  Every buffer handed
// to the plug-in is a vector of exactly the size the call promises, so that a
// plug-in reading or writing past it is caught rather than served slack.
#include "coredriver_plugin.h"

#include <algorithm>
#include <cstddef>

namespace pf_coredrv {
namespace {

constexpr std::size_t kSizeAt = offsetof(DEVMODEW, dmSize);
constexpr std::size_t kExtraAt = offsetof(DEVMODEW, dmDriverExtra);
constexpr std::size_t kSpecVersionAt = offsetof(DEVMODEW, dmSpecVersion);
// The public part through dmDriverExtra: the least a DEVMODE must hold for
// its sizes to be read at all.
constexpr std::size_t kHeadEnd = kExtraAt + sizeof(WORD);
// OEM_DMEXTRAHEADER: size, signature, version.
constexpr DWORD kOemHeaderSize = 12;
constexpr std::size_t kOemSignatureAt = 4;
constexpr std::size_t kOemVersionAt = 8;

DEVMODEW* AsDevmode(std::vector<BYTE>& bytes) { return reinterpret_cast<DEVMODEW*>(bytes.data()); }

HRESULT Ask(const PlugInEntry& entry, DWORD mode, OEMDMPARAM* param) {
    // A plug-in's exception must not unwind through the core driver.
    try {
        return entry.call(mode, param);
    } catch (...) {
        return E_FAIL;
    }
}

// The plug-in's part of `dm` (dmSize + dmDriverExtra bytes): right behind a
// core part of this kind, its header and its whole size inside dmDriverExtra.
BYTE* PlugInPartOf(std::vector<BYTE>& dm, PfCoreDriverKind kind, DWORD* partSize) {
    const DWORD dmSize = Get16(dm.data() + kSizeAt), extra = Get16(dm.data() + kExtraAt);
    if (extra < PF_CORE_PRIVATE_SIZE) return nullptr;
    const BYTE* core = dm.data() + dmSize;
    const std::size_t sizeAt = kind == PfCoreDriverKind::Unidrv ? kUniSizeAt : kPsSizeAt;
    if (Get32(core + kSignatureAt) != CoreSignature(kind) ||
        Get16(core + sizeAt) != PF_CORE_PRIVATE_SIZE)
        return nullptr;
    const DWORD room = extra - PF_CORE_PRIVATE_SIZE;
    if (room < kOemHeaderSize) return nullptr;
    BYTE* part = dm.data() + dmSize + PF_CORE_PRIVATE_SIZE;
    const DWORD size = Get32(part);
    if (size < kOemHeaderSize || size > room) return nullptr;
    *partSize = size;
    return part;
}

// N-up printing is the core driver's own: a plug-in's merge that clears
// DM_NUP (as one that lays out pages itself does for its view) does not take
// it from the DEVMODE the core driver gives out.
void KeepNupField(const std::vector<BYTE>& before, std::vector<BYTE>& after) {
    constexpr std::size_t kFieldsAt = offsetof(DEVMODEW, dmFields);
    constexpr std::size_t kNupAt = offsetof(DEVMODEW, dmNup);
    const DWORD size = Get16(after.data() + kSizeAt);
    if (size < kNupAt + 4 || Get16(before.data() + kSizeAt) != size) return;
    if ((Get32(before.data() + kFieldsAt) & DM_NUP) == 0) return;
    Put32(after.data() + kFieldsAt, Get32(after.data() + kFieldsAt) | DM_NUP);
    std::copy(before.begin() + kNupAt, before.begin() + kNupAt + 4, after.begin() + kNupAt);
}

}  // namespace

std::vector<BYTE> AddPlugInDefault(const std::vector<BYTE>& base, const PlugInEntry& entry) {
    if (!entry.call) return base;
    const DWORD extra = Get16(base.data() + kExtraAt);
    std::vector<BYTE> work(base);
    OEMDMPARAM size{entry.printer, AsDevmode(work), AsDevmode(work), nullptr, nullptr, 0};
    if (FAILED(Ask(entry, OEMDM_SIZE, &size))) return base;
    const DWORD n = size.cbBufSize;
    if (n < kOemHeaderSize || n > 0xFFFFu - extra) return base;

    // The size request has no say in the public part.
    work = base;
    std::vector<BYTE> block(n, 0);
    OEMDMPARAM def{entry.printer, AsDevmode(work), AsDevmode(work), nullptr, block.data(), n};
    // A block whose size field is not the announced size would misplace
    // whatever follows it in the DEVMODE.
    if (FAILED(Ask(entry, OEMDM_DEFAULT, &def)) || Get32(block.data()) != n) return base;

    std::vector<BYTE> full(work.size() + n);
    std::copy(work.begin(), work.end(), full.begin());
    std::copy(block.begin(), block.end(), full.begin() + static_cast<std::ptrdiff_t>(work.size()));
    Put16(full.data() + kExtraAt, static_cast<WORD>(extra + n));
    return full;
}

HRESULT TakeDevmode(const Model& model, const SlotMap& slots, const std::vector<BYTE>& base,
                    const PlugInEntry& entry, const BYTE* in, DWORD inSize, TakeRoad road,
                    std::vector<BYTE>& out) {
    if (in == nullptr || inSize < kHeadEnd) return E_INVALIDARG;
    const DWORD dmSize = Get16(in + kSizeAt), extra = Get16(in + kExtraAt);
    if (dmSize < kHeadEnd || dmSize + extra > inSize) return E_INVALIDARG;
    // The input as its own sizes describe it, nothing behind.
    std::vector<BYTE> input(in, in + dmSize + extra);

    std::vector<BYTE> result = AddPlugInDefault(base, entry);
    const DWORD outSize = Get16(result.data() + kSizeAt);
    const DWORD n = Get16(result.data() + kExtraAt) - PF_CORE_PRIVATE_SIZE;

    // The core driver's own parts: the options and public fields of a
    // DEVMODE of this model; of any other, the defaults stay.  The sizes and
    // versions of the fresh default are kept.
    if (FindCorePart(input.data(), static_cast<DWORD>(input.size()), model, slots) != nullptr) {
        const std::size_t publicEnd = std::min<std::size_t>(dmSize, outSize);
        std::copy(input.begin(), input.begin() + kSpecVersionAt, result.begin());
        std::copy(input.begin() + kHeadEnd, input.begin() + static_cast<std::ptrdiff_t>(publicEnd),
                  result.begin() + kHeadEnd);
        std::copy(input.begin() + dmSize, input.begin() + dmSize + PF_CORE_PRIVATE_SIZE,
                  result.begin() + outSize);
    }

    // Fields out of their range are the default's, in the result and in the
    // input a plug-in's merge reads.
    TakeValidPublicFields(input.data(), result.data(), base.data(), model);

    DWORD inPartSize = 0;
    BYTE* inPart = n > 0 ? PlugInPartOf(input, model.kind, &inPartSize) : nullptr;
    if (inPart == nullptr) {
        out = std::move(result);
        return S_OK;
    }
    BYTE* outPart = result.data() + outSize + PF_CORE_PRIVATE_SIZE;
    const std::vector<BYTE> defaultPart(outPart, outPart + n);
    auto restore = [&](const std::vector<BYTE>& saved) {
        std::copy(saved.begin(), saved.end(), result.begin());
    };

    std::vector<BYTE>* mergeInput = &input;
    BYTE* mergePart = inPart;
    std::vector<BYTE> converted;
    const bool convert = road == TakeRoad::Convert || inPartSize != n ||
                         Get32(inPart + kOemSignatureAt) != Get32(outPart + kOemSignatureAt) ||
                         Get32(inPart + kOemVersionAt) != Get32(outPart + kOemVersionAt);
    if (convert) {
        const std::vector<BYTE> before(result);
        OEMDMPARAM p{entry.printer, AsDevmode(input), AsDevmode(result), inPart, outPart, n};
        if (FAILED(Ask(entry, OEMDM_CONVERT, &p)) || Get32(outPart) != n) {
            restore(before);
            out = std::move(result);
            return S_OK;
        }
        if (road == TakeRoad::Convert) {
            out = std::move(result);
            return S_OK;
        }
        // The converted block is what gets merged, inside a DEVMODE of its
        // own as every input block is; the output starts from the default
        // block again.
        converted = std::vector<BYTE>(dmSize + PF_CORE_PRIVATE_SIZE + n);
        std::copy(input.begin(), input.begin() + dmSize + PF_CORE_PRIVATE_SIZE, converted.begin());
        std::copy(outPart, outPart + n, converted.begin() + dmSize + PF_CORE_PRIVATE_SIZE);
        Put16(converted.data() + kExtraAt, static_cast<WORD>(PF_CORE_PRIVATE_SIZE + n));
        std::copy(defaultPart.begin(), defaultPart.end(), outPart);
        mergeInput = &converted;
        mergePart = converted.data() + dmSize + PF_CORE_PRIVATE_SIZE;
    }

    const std::vector<BYTE> before(result);
    OEMDMPARAM p{entry.printer, AsDevmode(*mergeInput), AsDevmode(result), mergePart, outPart, n};
    if (FAILED(Ask(entry, OEMDM_MERGE, &p)) || Get32(outPart) != n) {
        restore(before);
    } else {
        KeepNupField(before, result);
    }
    out = std::move(result);
    return S_OK;
}

}  // namespace pf_coredrv
