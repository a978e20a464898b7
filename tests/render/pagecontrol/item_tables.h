// Device items that a page-control test answers from tables of its own.
#pragma once

#include <cstring>
#include <map>
#include <string>

#include "render/frontend/devicedata/device_item_catalogue.h"
#include "render/frontend/devicedata/device_item_seam.h"

namespace itemtest {

// A text item hands out a pointer to its text (kept by `texts`), a number
// item its 32 bits; an item in neither table is not available.
inline DWORD AnswerItem(const std::map<WORD, LONG>& numbers,
                        const std::map<WORD, std::u16string>* texts, WORD id, WORD* type,
                        DWORD* length, void* slot) {
    if (texts != nullptr) {
        const auto text = texts->find(id);
        if (text != texts->end()) {
            const char16_t* pointer = text->second.c_str();
            std::memcpy(slot, &pointer, sizeof pointer);
            *type = Zqpf::kItemTypeText;
            *length = 0;
            return Zqpf::kDeviceItemOk;
        }
    }
    const auto it = numbers.find(id);
    if (it == numbers.end()) return Zqpf::kDeviceItemNotAvailable;
    const DWORD value = static_cast<DWORD>(it->second);
    std::memcpy(slot, &value, 4);
    if (*length == 0) *length = 4;
    return Zqpf::kDeviceItemOk;
}

}  // namespace itemtest
