/*
 * Reads forms from the Windows spooler and hands them on as raw level-1 buffers, as records that
 * own their name, or as metrics in tenths of a millimetre. The index functions rest on one full
 * enumeration per call, while a lookup by name asks the spooler for that single form. Outputs
 * other than the two counters of the enumeration are written on success alone, so a caller must
 * test the code first.
 */
#include "render/frontend/paper/form_helpers.h"

#include <algorithm>
#include <new>

namespace Zqpf {

namespace {

// Adding half the divisor rounds to the nearest tenth: 215900 gives 2159, and 148050 gives 1481.
// The result has to fit a WORD.
WORD Tenths(LONG thousandths) { return static_cast<WORD>((thousandths + 50) / 100); }

// The name is copied into the record's own string because pName points into the spooler buffer,
// which the callers free on return.
void CopyRecord(const FORM_INFO_1W& form, SpoolerFormRecord* record) {
    record->flags = form.Flags;
    record->name = form.pName != nullptr ? form.pName : u"";
    record->size = form.Size;
    record->imageableArea = form.ImageableArea;
}

}  // namespace

WORD EnumFormsLevel1(HANDLE printer, std::unique_ptr<BYTE[]>& forms, DWORD* bytes, DWORD* count) {
    if (bytes == nullptr || count == nullptr) return kFormBadArgument;
    *bytes = 0;
    *count = 0;
    DWORD needed = 0;
    DWORD returned = 0;
    // The call without a buffer is expected to fail and report the size it needs. Success here
    // means there was nothing to return, which counts as refused.
    if (EnumFormsW(printer, 1, nullptr, 0, &needed, &returned) ||
        GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed == 0)
        return kFormRefused;
    std::unique_ptr<BYTE[]> buffer(new (std::nothrow) BYTE[needed]());
    if (!buffer) return kFormBadArgument;
    if (!EnumFormsW(printer, 1, buffer.get(), needed, &needed, &returned)) return kFormRefused;
    forms = std::move(buffer);
    *bytes = needed;
    *count = returned;
    return kFormDone;
}

WORD GetFormByName(HANDLE printer, const WCHAR* name, std::unique_ptr<BYTE[]>& form) {
    if (name == nullptr) return kFormBadArgument;
    DWORD needed = 0;
    // A failure of this size query is reported as no such form; a failure of the second call is
    // reported as refused.
    if (GetFormW(printer, name, 1, nullptr, 0, &needed) ||
        GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed < sizeof(FORM_INFO_1W))
        return kFormNotFound;
    std::unique_ptr<BYTE[]> buffer(new (std::nothrow) BYTE[needed]());
    if (!buffer) return kFormBadArgument;
    if (!GetFormW(printer, name, 1, buffer.get(), needed, &needed)) return kFormRefused;
    form = std::move(buffer);
    return kFormDone;
}

WORD GetFormByIndex(HANDLE printer, DWORD index, SpoolerFormRecord* record) {
    if (record == nullptr || index == 0) return kFormBadArgument;
    std::unique_ptr<BYTE[]> forms;
    DWORD bytes = 0, count = 0;
    const WORD result = EnumFormsLevel1(printer, forms, &bytes, &count);
    if (result != kFormDone) return result;
    if (count == 0) return kFormRefused;
    if (index > count) return kFormNotFound;
    // The index counts from 1, so form 3 is element 2 of the array.
    CopyRecord(reinterpret_cast<const FORM_INFO_1W*>(forms.get())[index - 1], record);
    return kFormDone;
}

WORD GetFormNameByIndex(HANDLE printer, DWORD index, std::u16string& name) {
    SpoolerFormRecord record;
    const WORD result = GetFormByIndex(printer, index, &record);
    if (result == kFormDone) name = record.name;
    return result;
}

// A failed lookup also answers 0, so 0 does not prove that the form exists.
int IsBuiltinForm(HANDLE printer, DWORD index) {
    SpoolerFormRecord record;
    return GetFormByIndex(printer, index, &record) == kFormDone &&
                   (record.flags & FORM_BUILTIN) != 0
               ? 1
               : 0;
}

// A name that is not null wins and the index is then ignored; an empty name still goes to the
// lookup by name.
WORD GetFormMetrics(HANDLE printer, const WCHAR* name, DWORD index, FormMetrics* metrics) {
    if (metrics == nullptr) return kFormBadArgument;
    SpoolerFormRecord record;
    if (name != nullptr) {
        std::unique_ptr<BYTE[]> form;
        const WORD result = GetFormByName(printer, name, form);
        if (result != kFormDone) return result;
        CopyRecord(*reinterpret_cast<const FORM_INFO_1W*>(form.get()), &record);
    } else {
        if (index == 0) return kFormBadArgument;
        const WORD result = GetFormByIndex(printer, index, &record);
        if (result != kFormDone) return result;
    }
    *metrics = FormMetrics{};
    metrics->width = Tenths(record.size.cx);
    metrics->height = Tenths(record.size.cy);
    metrics->left = Tenths(record.imageableArea.left);
    metrics->top = Tenths(record.imageableArea.top);
    metrics->right = Tenths(record.imageableArea.right);
    metrics->bottom = Tenths(record.imageableArea.bottom);
    // The metrics were zeroed above, so stopping at 31 characters leaves the 32nd as the
    // terminator.
    const size_t count = std::min<size_t>(record.name.size(), 31);
    std::copy(record.name.begin(), record.name.begin() + static_cast<std::ptrdiff_t>(count),
              metrics->name);
    return kFormDone;
}

}  // namespace Zqpf
