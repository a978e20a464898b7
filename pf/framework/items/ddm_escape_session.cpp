/*
 * Serves a printer escape through which an application reads and changes a printer's settings in
 * one session. Create checks the opening record and makes the session. HandleEscape then takes
 * each later record, sorts it by category and command, and writes the result code back into the
 * record's header. Open loads the printer's DEVMODE into m_copy and binds a device model manager
 * to it. The item, DEVMODE, font, watermark and margin commands work on that copy, on the manager
 * and on the session's own lists. Close writes the settings to the printer, so changes made before
 * it stay in the session, apart from settings files saved by ReadDevmode.
 */
#include "framework/items/ddm_escape_session.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "framework/base/byte_order.h"
#include "framework/base/description/dxd_singleton.h"
#include "framework/base/system/driver_info.h"
#include "framework/base/text_helpers.h"
#include "framework/devicemodel/finishing_helpers.h"
#include "framework/devicemodel/qsb_info.h"
#include "framework/persistence/devmode_handler.h"
#include "framework/persistence/private_devmode.h"
#include "platform/files.h"
#include "platform/spooler.h"

namespace Zqpf {

namespace {

// A record shorter than this is refused before its header is read, which also keeps recordSize -
// kHeader from wrapping below zero.
constexpr size_t kHeader = sizeof(SettingsExchangeRecord);
// The all-items block starts with the item count as a word at 0 and the total of the value bytes
// as a dword at 4.
constexpr size_t kBlockHeader = 8;
// One table entry: public code (word at 0), type (word at 2), value size (dword at 4) and value
// offset (dword at 8), the offset counted from the start of the value area.
constexpr size_t kEntrySize = 12;
constexpr size_t kFontSize = sizeof(LOGFONTA);

// Adds the text with its terminating zero. Lists built from such texts are closed by one more
// zero, which a reader sees as an empty text.
void AppendText(std::vector<BYTE>& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}

bool Contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

// The level-8 printer information holds the printer's default DEVMODE only.
struct GlobalDevmodeInfo {
    DEVMODEW* pDevMode;
};

}  // namespace

// One escape call: the record's header and the data area, whose size was
// checked against the buffer (for reads and writes) before any use.
struct CDdmEscapeSession::Call {
    // Points at HandleEscape's aligned local header, not into the caller's buffer, so changes
    // reach the caller when HandleEscape copies the header back.
    SettingsExchangeRecord* header;
    // Points straight into the caller's buffer, just after the header, with no alignment
    // guarantee; numbers here go through the ReadLe and WriteLe helpers or memcpy.
    BYTE* data;
    DWORD size;  // bytes at data, never more than the buffer holds
};

// Passes an empty Maker, which selects the plain CDdmEscapeSession in the other overload.
std::unique_ptr<CDdmEscapeSession> CDdmEscapeSession::Create(HANDLE printer, IPrintCoreHelper* core,
                                                             DWORD escape, BYTE* record,
                                                             DWORD recordSize) {
    return Create(printer, core, escape, record, recordSize, {});
}

// Accepts just the opening record, category 0 with command 1000, and returns null without touching
// the record in the other cases. The caller owns the session. No printer data is loaded yet; that
// happens with command 1001.
std::unique_ptr<CDdmEscapeSession> CDdmEscapeSession::Create(HANDLE printer, IPrintCoreHelper* core,
                                                             DWORD escape, BYTE* record,
                                                             DWORD recordSize, const Maker& make) {
    if (escape != kSettingsExchangeEscape || record == nullptr || recordSize < kHeader) {
        return nullptr;
    }
    SettingsExchangeRecord header;
    std::memcpy(&header, record, kHeader);
    if (header.category != 0 || header.command != 1000) return nullptr;
    // Bit 0 of the flags fixes the mode for the session's whole life. Mode 1 works on the
    // printer's global defaults (level 8); mode 0 loads level 2 and saves the user's defaults
    // (level 9).
    const int32_t mode = (header.flags & 1) ? 1 : 0;
    std::unique_ptr<CDdmEscapeSession> session =
        make ? make(printer, core, mode) : std::make_unique<CDdmEscapeSession>(printer, core, mode);
    if (!session) return nullptr;
    // The success code is written only once a session exists, so a refused record keeps the result
    // field it came with.
    header.result = kExchangeDone;
    std::memcpy(record, &header, kHeader);
    return session;
}

CDdmEscapeSession::CDdmEscapeSession(HANDLE printer, IPrintCoreHelper* core, int32_t mode)
    : m_printer(printer), m_core(core), m_mode(mode) {}

CDdmEscapeSession::~CDdmEscapeSession() {
    // The temporary settings file lives as long as the session, so a caller that got its name
    // through ReadDevmode must use it before the session is destroyed.
    if (!m_tempFile.empty()) DeleteFileW(m_tempFile.c_str());
}

// Finds where the private block starts, as an offset from the start of the copy. The driver part
// follows the public part and holds a word that gives the block's distance from the driver part's
// start. With dmSize 220, dmDriverExtra 1000 and no PostScript, the word is read at 228; a value
// of 100 puts the block at 320. A null copy or one shorter than a DEVMODEW gives 0.
size_t CDdmEscapeSession::PrivateBlockOffset(const BYTE* copy, size_t copySize, bool postScript) {
    if (copy == nullptr || copySize < sizeof(DEVMODEW)) return 0;
    const auto* dm = reinterpret_cast<const DEVMODEW*>(copy);
    const size_t publicSize = dm->dmSize;
    const size_t extra = dm->dmDriverExtra;
    // The sizes must describe the copy itself; otherwise the block cannot be
    // placed and starts where the copy ends (the manager then reads nothing).
    if (publicSize + extra > copySize) return publicSize < copySize ? publicSize : copySize;
    const size_t wordAt = postScript ? 114 : 8;
    const size_t minimum = postScript ? 117 : 11;
    size_t offset = 0;
    // A driver part too short to hold the word leaves offset at 0, so the block is taken to start
    // right after the public part.
    if (extra >= minimum && publicSize + wordAt + 2 <= copySize) {
        offset = ReadLe16(copy + publicSize + wordAt);
    }
    // The offset word comes from a DEVMODE an application may have written;
    // one that points past the driver part would put the block outside the
    // copy.
    if (offset >= extra) offset = 0;
    return publicSize + offset;
}

// Returns false for a record that is not served and leaves that record unchanged. True means the
// command was recognised, not that it succeeded: success or failure is in header.result. The
// postScript flag must match the real type of core, because the casts below are unchecked.
bool CDdmEscapeSession::HandleEscape(IPrintCoreHelper* core, DWORD escape, BYTE* record,
                                     DWORD recordSize, bool postScript) {
    if (escape != kSettingsExchangeEscape || record == nullptr || recordSize < kHeader) {
        return false;
    }
    // Set before any command runs, since Open, BlockInCopy and WriteAllItems branch on it.
    m_postScript = postScript;
    // The caller may bring a different core helper with each call. An existing manager gets the
    // new one and is initialised again before the command uses it; without a manager, Open hands
    // over m_core later.
    if (core != m_core) {
        m_core = core;
        if (m_manager) {
            if (postScript) {
                m_manager->SetCoreHelperPS(static_cast<IPrintCoreHelperPS*>(core));
            } else {
                m_manager->SetCoreHelperUni(static_cast<IPrintCoreHelperUni*>(core));
            }
            m_manager->Initialize(0);
        }
    }
    // The header is read and written in place through an aligned copy: the
    // application's buffer carries no alignment promise.
    SettingsExchangeRecord header;
    std::memcpy(&header, record, kHeader);
    Call call{&header, record + kHeader, 0};
    const BYTE flags = static_cast<BYTE>(header.flags & 0xFF);
    const int cat = header.category;
    const int cmd = header.command;

    bool handled = true;
    int32_t result = kExchangeFailed;
    // Category 1 answers a size through the header alone and copies no data. The caller uses it to
    // allocate the buffer for the matching category 2 read.
    auto sizeAnswer = [&](size_t size) {
        header.size = static_cast<uint32_t>(size);
        result = kExchangeDone;
    };
    // Reads and writes: the data must lie inside the buffer.
    const bool dataFits = header.size <= recordSize - kHeader;
    // For other categories, and for data that would not fit, call.size stays 0. The application's
    // size field reaches a handler only after this check.
    if ((cat == 2 || cat == 3) && dataFits) call.size = header.size;

    // Copies a complete list or nothing. A buffer larger than the list is accepted, and the bytes
    // after the list stay as they were.
    auto readList = [&](const std::vector<BYTE>& list) {
        if (call.size < list.size()) return kExchangeTooSmall;
        std::memcpy(call.data, list.data(), list.size());
        return kExchangeDone;
    };

    if (cat == 0 && cmd == 1001) {
        result = Open();
    } else if (cat == 0 && cmd == 1002) {
        result = Close(flags);
    } else if (cat == 1) {
        std::vector<WORD> ids;
        DWORD valueBytes = 0;
        switch (cmd) {
            case 1:
                // The ids and value total gathered here are dropped; ReadAllItems gathers them
                // again and demands that the size still matches.
                sizeAnswer(AllItemsSize(ids, valueBytes));
                break;
            case 2:
                sizeAnswer(m_copy.size());
                break;
            case 3:
                sizeAnswer(FontList().size());
                break;
            case 4:
                sizeAnswer(m_marking.size());
                break;
            case 5:
                sizeAnswer(WatermarkNameList().size());
                break;
            case 9:
                sizeAnswer(MarginsNumberList().size());
                break;
            default:
                handled = false;
        }
    } else if (cat == 2 || cat == 3) {
        // Unknown commands are sorted out before the size check, so they return false, while a
        // known command with an oversized data field is handled and answers kExchangeFailed.
        const bool known = cat == 2 ? (cmd >= 1 && cmd <= 5) || cmd == 9 || cmd == 11
                                    : (cmd >= 1 && cmd <= 4) || cmd == 6 || cmd == 10 || cmd == 11;
        if (!known) {
            handled = false;
        } else if (!dataFits) {
            result = kExchangeFailed;
        } else if (cat == 2) {
            switch (cmd) {
                case 1:
                    result = ReadAllItems(call);
                    break;
                case 2:
                    result = ReadDevmode(call, flags);
                    break;
                case 3:
                    result = readList(FontList());
                    break;
                case 4:
                    // With no marking data there is nothing to copy, so the read succeeds and
                    // leaves the caller's buffer alone.
                    result = m_marking.empty() ? kExchangeDone : readList(m_marking);
                    break;
                case 5:
                    result = readList(WatermarkNameList());
                    break;
                case 9:
                    result = readList(MarginsNumberList());
                    break;
                case 11:
                    if (call.size < 8) {
                        result = kExchangeTooSmall;
                    } else {
                        // The four margins travel as little-endian words in the order left, top,
                        // right, bottom, 8 bytes in all.
                        for (int i = 0; i < 4; ++i) WriteLe16(call.data + 2 * i, m_margins[i]);
                        result = kExchangeDone;
                    }
                    break;
            }
        } else {
            switch (cmd) {
                case 1:
                    result = WriteAllItems(call);
                    break;
                case 2:
                    result = WriteDevmode(call, flags);
                    break;
                case 3:
                    result = WriteFontList(call);
                    break;
                case 4:
                    if (call.size == 0) {
                        result = kExchangeFailed;
                    } else {
                        // Replaces the marking data as a whole. It is kept in memory here and
                        // stored by SaveMarkingData during Close.
                        m_marking.assign(call.data, call.data + call.size);
                        result = kExchangeDone;
                    }
                    break;
                case 6:
                    result = Watermark(call, flags);
                    break;
                case 10:
                    result = MarginsEntry(call, flags);
                    break;
                case 11:
                    if (call.size < 8) {
                        result = kExchangeTooSmall;
                    } else {
                        // Changes the session's current margins only. Storing them for a paper
                        // size takes a MarginsEntry command with flag 2.
                        for (int i = 0; i < 4; ++i) m_margins[i] = ReadLe16(call.data + 2 * i);
                        result = kExchangeDone;
                    }
                    break;
            }
        }
    } else {
        handled = false;
    }
    if (!handled) return false;
    header.result = result;
    // The single place where a handled command's result and size answer are copied back to the
    // application's record.
    std::memcpy(record, &header, kHeader);
    return true;
}

// ---- open and close ----

int32_t CDdmEscapeSession::Open() {
    // A session is opened at most once: a filled m_copy means the DEVMODE is already loaded, and
    // loading another would replace the storage that was handed to the manager.
    if (!m_copy.empty() || (m_mode != 0 && m_mode != 1)) return kExchangeFailed;
    std::vector<BYTE> devmode;
    if (!LoadPrinterDevmode(m_mode == 1 ? 8 : 2, devmode) || devmode.empty()) {
        return kExchangeFailed;
    }
    // From here on m_copy keeps its length; WriteDevmode overwrites it in place. Resizing it would
    // leave block and the other addresses taken from it dangling.
    m_copy = std::move(devmode);
    CDeviceDescription_PlugIn* description = GetDescription();
    BYTE* block = BlockInCopy();
    // Runs before the manager gets the block, so that the manager's Initialize works on a DEVMODE
    // that already has the initial settings.
    ApplyInitialSettings(block);

    m_manager = CreateManager();
    if (!m_manager) return kExchangeFailed;
    // Description, core helper, DEVMODE and printer handle are all set before Initialize, and the
    // stored settings are loaded only after it succeeds.
    m_manager->SetDescription(description);
    if (m_postScript) {
        m_manager->SetCoreHelperPS(static_cast<IPrintCoreHelperPS*>(m_core));
    } else {
        m_manager->SetCoreHelperUni(static_cast<IPrintCoreHelperUni*>(m_core));
    }
    m_manager->SetPublicModelSource(Copy());
    m_manager->SetDevmode(block);
    m_manager->SetPrinterHandle(m_printer);
    int32_t result = kExchangeFailed;
    if (m_manager->Initialize(0) == S_OK) {
        // The scope is 1 for the global defaults and 2 otherwise. Close saves with the same
        // choice, so both sides address the same settings.
        m_manager->LoadSettings(m_printer, m_mode == 1 ? 1 : 2, false, false);
        result = kExchangeDone;
    }
    LoadFontSubstitutions();
    LoadWatermarks();
    m_marginsEntries.clear();
    // Names the option entries that hold margins per paper size. The margin commands walk this
    // list in its order, and the first match wins.
    m_manager->GetOptionNameList("MarginsEntryList", m_marginsEntries, 0);
    LoadMarkingData();
    return result;
}

// Writes the session's state to the printer. Flag 1 asks for a second handle with full access,
// opened by printer name. Without it the session's own handle is used, which is refused in mode 1,
// where the global defaults would be changed.
int32_t CDdmEscapeSession::Close(BYTE flags) {
    HANDLE target = m_printer;
    if (flags & 1) {
        std::u16string name;
        // If the name cannot be read, target stays the session's own handle and the save is tried
        // with that.
        if (ReadPrinterName(name)) {
            target = OpenPrinterForWriting(name);
            if (target == nullptr) return kExchangeFailed;
        }
    } else if (m_mode == 1) {
        return kExchangeFailed;
    }
    // Closes just the handle opened above; the session's own handle is left open. Each exit below
    // this point has to call it.
    const auto release = [&] {
        if (target != m_printer) ClosePrinterHandle(target);
    };
    if (m_copy.empty() || !m_manager) {
        release();
        return kExchangeFailed;
    }
    DWORD level = 8;
    if (m_mode == 0) {
        // Mode 0 marks the copy before it is written and saves it at level 9, the per-user
        // default. Mode 1 writes the unmarked copy at level 8, the default for all users.
        m_manager->SetOptionInDevmode(Copy(), CopySize(), "PrinterPreference", "True");
        level = 9;
    }
    // The DEVMODE goes first: if the spooler refuses it, none of the settings below are saved.
    if (!SaveDevmodeToPrinter(target, level)) {
        release();
        return kExchangeFailed;
    }
    m_manager->SaveSettings(target, 0);
    m_manager->SaveSettings(target, 4);
    m_manager->SaveSettings(target, m_mode == 1 ? 1 : 2);
    SaveFontSubstitutions(target);
    SaveUserWatermarks();
    SaveMarkingData();
    RefreshDeviceCaps(target, (flags & 1) ? 1 : 2);
    release();
    return kExchangeDone;
}

// ---- all items ----

DWORD CDdmEscapeSession::AllItemsSize(std::vector<WORD>& ids, DWORD& valueBytes) {
    ids.clear();
    valueBytes = 0;
    if (m_manager) m_manager->GetItemIds(ids);
    // Without a manager ids is empty, so the loop does not touch the null pointer and the answer
    // is the bare 8-byte header.
    for (const WORD id : ids) valueBytes += m_manager->GetItemValueSize(id, nullptr);
    return static_cast<DWORD>(kBlockHeader + kEntrySize * ids.size() + valueBytes);
}

// Writes header, entry table and value area in one pass. The size must equal the one given by
// category 1 command 1; if a value has changed its length since then, the caller has to ask for
// the size again.
int32_t CDdmEscapeSession::ReadAllItems(Call& call) {
    std::vector<WORD> ids;
    DWORD valueBytes = 0;
    const DWORD total = AllItemsSize(ids, valueBytes);
    if (!m_manager || m_copy.empty() || call.size != total || ids.size() > 0xFFFF) {
        return kExchangeFailed;
    }
    WriteLe16(call.data, static_cast<WORD>(ids.size()));
    WriteLe32(call.data + 4, valueBytes);
    BYTE* area = call.data + kBlockHeader + kEntrySize * ids.size();
    DWORD offset = 0;
    for (size_t i = 0; i < ids.size(); ++i) {
        const WORD id = ids[i];
        LONG kind = -1;
        const DWORD size = m_manager->GetItemValueSize(id, &kind);
        BYTE* entry = call.data + kBlockHeader + kEntrySize * i;
        // Entries carry the public code, not the internal item ID; WriteAllItems translates back
        // with ToItemId.
        WriteLe16(entry, CDeviceModelMgrDdm::ToPublicCode(id));
        WriteLe32(entry + 4, size);
        WriteLe32(entry + 8, offset);
        std::vector<BYTE> value;
        // The manager's kinds 0, 1 and 2 become entry types 1 (integer), 2 (text) and 3 (font).
        if (kind == 0) {
            WriteLe16(entry + 2, 1);
            LONG v = 0;
            m_manager->GetItemInt(Copy(), CopySize(), id, &v);
            value.resize(4);
            WriteLe32(value.data(), static_cast<uint32_t>(v));
        } else if (kind == 1) {
            WriteLe16(entry + 2, 2);
            value.assign(size, 0);
            // Goes in as the buffer's capacity, so the text call has the same limit that the entry
            // announces.
            DWORD length = size;
            if (size > 0) {
                m_manager->GetItemTextA(Copy(), CopySize(), id,
                                        reinterpret_cast<char*>(value.data()), &length);
            }
        } else if (kind == 2) {
            WriteLe16(entry + 2, 3);
            LOGFONTA font{};
            m_manager->GetItemFontA(id, &font);
            value.resize(kFontSize);
            std::memcpy(value.data(), &font, kFontSize);
        } else {
            return kExchangeFailed;
        }
        // offset is at most valueBytes here because of the check at the end of the loop, so the
        // subtraction cannot wrap. The value is tested against the space left before it is copied.
        if (value.size() > valueBytes - offset) return kExchangeFailed;
        // An empty text item has no value bytes (and no buffer to copy from).
        if (!value.empty()) std::memcpy(area + offset, value.data(), value.size());
        // Advances by the announced size, not by value.size(), to stay in step with the sizes and
        // offsets in the table.
        offset += size;
        if (offset > valueBytes) return kExchangeFailed;
    }
    return kExchangeDone;
}

// Applies a block in the layout that ReadAllItems produces. A block whose parts do not add up is
// refused before anything is set. After that, entries that are out of range, too short or of
// unknown type are skipped one by one, and the call still answers kExchangeDone.
int32_t CDdmEscapeSession::WriteAllItems(const Call& call) {
    if (!m_manager || m_copy.empty() || call.size < kBlockHeader) return kExchangeFailed;
    const size_t count = ReadLe16(call.data);
    const uint64_t valueBytes = ReadLe32(call.data + 4);
    const uint64_t valuesAt = kBlockHeader + kEntrySize * count;
    // The parts must fill the data exactly: 2 entries and 8 value bytes need 8 + 24 + 8 = 40. The
    // sums are made in 64 bits, so a huge valueBytes cannot wrap round to a matching size.
    if (valuesAt + valueBytes != call.size) return kExchangeFailed;
    const BYTE* area = call.data + valuesAt;

    auto readInt = [&](WORD id) {
        LONG v = 0;
        return m_manager->GetItemInt(Copy(), CopySize(), id, &v) == S_OK ? v : 0;
    };
    // The old values are read before the loop, because the comparisons below need the state from
    // before this batch. A value that cannot be read counts as 0.
    const LONG previousColor = readInt(270);
    LONG previous4355 = 0, previous8210 = 0;
    if (!m_postScript) {
        previous4355 = readInt(4355);
        previous8210 = readInt(8210);
    }
    bool colorChange = false;
    LONG requestedColor = 0;
    LONG confirmation = 0;
    bool paperSet = false;
    LONG paper = 0;
    for (size_t i = 0; i < count; ++i) {
        const BYTE* entry = call.data + kBlockHeader + kEntrySize * i;
        const WORD code = ReadLe16(entry);
        const WORD type = ReadLe16(entry + 2);
        const uint64_t size = ReadLe32(entry + 4);
        const uint64_t offset = ReadLe32(entry + 8);
        // A value outside the value area is not read at all.
        if (offset > valueBytes || size > valueBytes - offset) continue;
        const BYTE* value = area + offset;
        const WORD id = CDeviceModelMgrDdm::ToItemId(code);
        if (type == 1) {
            if (size < 4) continue;
            const LONG v = static_cast<LONG>(ReadLe32(value));
            // Outside PostScript these two codes are not written when they merely repeat the value
            // that was in force before the batch.
            if (!m_postScript &&
                ((code == 803 && v == previous4355) || (code == 1428 && v == previous8210))) {
                continue;
            }
            // A change of item 270 to a value from 4 to 9 is provisional. It is set below like
            // other integers, but stays only if the batch also carries code 9490 with value 1.
            if (code == 270 && v != previousColor && v >= 4 && v <= 9) {
                colorChange = true;
                requestedColor = v;
            }
            // The decision waits until after the loop, so the confirmation may stand before or
            // after the colour entry.
            if (code == 9490) confirmation = v;
            m_manager->SetItemInt(Copy(), CopySize(), id, v);
            if (code == 8) {
                paperSet = true;
                paper = v;
            }
        } else if (type == 2) {
            m_manager->SetItemTextA(Copy(), CopySize(), id, reinterpret_cast<const char*>(value),
                                    static_cast<DWORD>(size));
        } else if (type == 3) {
            if (size < kFontSize) continue;
            LOGFONTA font;
            std::memcpy(&font, value, kFontSize);
            m_manager->SetItemFontA(id, font);
        }
    }
    // Sets the last paper value given once more after the other entries, so that it has the final
    // word over items written later in the batch.
    if (paperSet) m_manager->SetItemInt(Copy(), CopySize(), 8, paper);
    if (!colorChange) return kExchangeDone;
    // Without confirmation the old value of 270 is put back. With it, item 29259 gets the request
    // shifted to start at 0, so a request of 6 sets it to 2.
    if (confirmation != 1) {
        m_manager->SetItemInt(Copy(), CopySize(), 270, previousColor);
    } else {
        m_manager->SetItemInt(Copy(), CopySize(), 29259, requestedColor - 4);
    }
    return kExchangeDone;
}

// ---- the DEVMODE ----

void CDdmEscapeSession::BindCopy() {
    m_manager->SetPublicModelSource(Copy());
    m_manager->SetDevmode(BlockInCopy());
}

BYTE* CDdmEscapeSession::BlockInCopy() {
    // The settings read the block's header and then as many bytes as its
    // size field gives, with no bound of their own: a block that does not
    // lie whole inside the copy is no block (the settings take their
    // defaults).
    const size_t offset = PrivateBlockOffset(m_copy.data(), m_copy.size(), m_postScript);
    // The header must fit before the size field is read. In a copy of 1220 bytes with the block at
    // 320, 900 bytes remain, so a size field of 900 passes and 901 gives null.
    if (offset > m_copy.size() || m_copy.size() - offset < sizeof(PrivateDevmodeHeader)) {
        return nullptr;
    }
    BYTE* block = m_copy.data() + offset;
    const DWORD size = ReadLe32(block);
    if (size < sizeof(PrivateDevmodeHeader) || size > m_copy.size() - offset) return nullptr;
    return block;
}

// Copies the DEVMODE out. Flag 1 first saves the settings to the file it already names, if it
// names one. Flag 2 saves them to the session's temporary file and lets the caller's DEVMODE name
// that file, while the session's copy gets its old name back.
int32_t CDdmEscapeSession::ReadDevmode(Call& call, BYTE flags) {
    if (m_copy.empty() || !m_manager) return kExchangeFailed;
    if (call.size < m_copy.size()) return kExchangeTooSmall;
    std::string previous;
    const bool withFile = (flags & 2) != 0;
    if (flags & 3) {
        const char* option = nullptr;
        if (m_manager->GetOptionFromDevmode(Copy(), CopySize(), "DocPropFileName", &option) !=
            S_OK) {
            return kExchangeFailed;
        }
        // Kept as a string of its own, since the option is about to be overwritten and the old
        // name is needed afterwards.
        previous = option != nullptr ? option : "";
        if (withFile) {
            const std::string temp = GetTempSettingsFileName();
            if (m_manager->SetOptionInDevmode(Copy(), CopySize(), "DocPropFileName",
                                              temp.c_str()) != S_OK) {
                return kExchangeFailed;
            }
            m_manager->SaveSettings(m_printer, 6);
        } else if (!previous.empty()) {
            m_manager->SaveSettings(m_printer, 6);
        }
    }
    // Must stand between setting the temporary name and restoring the old one; otherwise the
    // caller's DEVMODE would not point at the temporary file.
    std::memcpy(call.data, m_copy.data(), m_copy.size());
    if (withFile && m_manager->SetOptionInDevmode(Copy(), CopySize(), "DocPropFileName",
                                                  previous.c_str()) != S_OK) {
        return kExchangeFailed;
    }
    return kExchangeDone;
}

// Replaces the session's copy with the caller's DEVMODE of the same length, then binds and
// initialises the manager anew. With flag 1 it also loads the settings file that the new DEVMODE
// names.
int32_t CDdmEscapeSession::WriteDevmode(const Call& call, BYTE flags) {
    if (m_copy.empty() || !m_manager) return kExchangeFailed;
    if (call.size != m_copy.size()) return kExchangeSizeDiffers;
    // The caller's DEVMODE must keep the copy's own sizes: the block is
    // located through them, and a changed dmSize/dmDriverExtra would place
    // it outside the copy.
    const auto* incoming = reinterpret_cast<const DEVMODEW*>(call.data);
    DEVMODEW fields;
    // Copied into a local because the caller's data may be unaligned. The read stays in bounds:
    // the size equals m_copy's, and LoadPrinterDevmode rejects anything shorter than a DEVMODEW.
    std::memcpy(&fields, incoming, sizeof(DEVMODEW));
    if (static_cast<size_t>(fields.dmSize) + fields.dmDriverExtra != m_copy.size()) {
        return kExchangeFailed;
    }
    std::memcpy(m_copy.data(), call.data, m_copy.size());
    BindCopy();
    const int32_t result = m_manager->Initialize(0) == S_OK ? kExchangeDone : kExchangeFailed;
    if (flags & 1) {
        const char* option = nullptr;
        if (m_manager->GetOptionFromDevmode(Copy(), CopySize(), "DocPropFileName", &option) !=
            S_OK) {
            return kExchangeFailed;
        }
        // Comes after Initialize, so the values from the file are loaded on top of those in the
        // DEVMODE. The answer still reports how Initialize went.
        if (option != nullptr && *option != 0) m_manager->LoadSettings(m_printer, 6, false, false);
    }
    return result;
}

// Creates the file on first use and returns the same name from then on, so a session has at most
// one. If creation fails m_tempFile stays empty, and the next call tries again.
std::string CDdmEscapeSession::GetTempSettingsFileName() {
    if (m_tempFile.empty()) {
        char16_t folder[260] = {};
        const DWORD length = GetTempPathW(260, folder);
        // GetTempPathW returns the needed length when the buffer is too small, so a value above
        // 259 means that folder holds no usable path.
        if (length > 0 && length <= 259) {
            char16_t name[260] = {};
            // With 0 as the unique number, GetTempFileNameW picks a free name and creates the file
            // itself, which is why the destructor has a file to delete.
            if (GetTempFileNameW(folder, u"ddm", 0, name) != 0) m_tempFile = name;
        }
    }
    return WideToUtf8(m_tempFile);
}

// ---- font substitutions ----

std::vector<BYTE> CDdmEscapeSession::FontList() const {
    std::vector<BYTE> out;
    for (const auto& [name, substitute] : m_fonts) {
        AppendText(out, name);
        AppendText(out, substitute);
    }
    out.push_back(0);
    return out;
}

// Reads the format that FontList writes. Pairs are merged into m_fonts: a known name gets the new
// substitute and names not mentioned stay. Pairs stored before a malformed part are kept even
// though the call then fails.
int32_t CDdmEscapeSession::WriteFontList(const Call& call) {
    size_t at = 0;
    // A zero-terminated text that must end inside the data.
    auto take = [&](std::string& text) {
        const void* end = std::memchr(call.data + at, 0, call.size - at);
        if (end == nullptr) return false;
        const size_t length = static_cast<const BYTE*>(end) - (call.data + at);
        text.assign(reinterpret_cast<const char*>(call.data + at), length);
        at += length + 1;
        return true;
    };
    while (at < call.size) {
        // An empty name is the closing zero and the only successful end. Data that runs out
        // without it, or holds no bytes, fails.
        if (call.data[at] == 0) return kExchangeDone;
        std::string name, substitute;
        // The middle test catches a name that ends exactly at the end of the data and so has no
        // substitute.
        if (!take(name) || at >= call.size || !take(substitute)) return kExchangeFailed;
        m_fonts[name] = substitute;
    }
    return kExchangeFailed;
}

// ---- watermarks ----

std::vector<BYTE> CDdmEscapeSession::WatermarkNameList() const {
    std::vector<BYTE> out;
    for (const auto& entry : m_predefinedWm) AppendText(out, entry.first);
    for (const auto& entry : m_userWm) AppendText(out, entry.first);
    out.push_back(0);
    return out;
}

// The data is a zero-terminated name; the flags choose the action, and the lowest set bit wins: 1
// makes the named watermark current, 2 stores the current one under the name, 4 deletes it.
int32_t CDdmEscapeSession::Watermark(const Call& call, BYTE flags) {
    const void* end = std::memchr(call.data, 0, call.size);
    if (end == nullptr) return kExchangeFailed;
    const std::string name(reinterpret_cast<const char*>(call.data),
                           static_cast<const BYTE*>(end) - call.data);
    if (flags & 1) {
        auto it = m_predefinedWm.find(name);
        if (it == m_predefinedWm.end()) {
            it = m_userWm.find(name);
            if (it == m_userWm.end()) return kExchangeNoWatermark;
        }
        if (!m_manager || !WriteCurrentWatermark(it->second)) return kExchangeFailed;
        // The name arrives in the ANSI code page, and the option is set in UTF-8. The map lookups
        // above use the bytes as they came.
        if (m_manager->SetOptionString("wmName", AnsiToUtf8(name)) != S_OK) return kExchangeFailed;
        return kExchangeDone;
    }
    if (flags & 2) {
        // Predefined names are reserved: storing under one would create a user entry that flag 1
        // could not reach, since it searches the predefined map first.
        if (m_predefinedWm.count(name) != 0) return kExchangeFailed;
        WatermarkRecord record{};
        if (!m_manager || !ReadCurrentWatermark(record)) return kExchangeFailed;
        m_userWm[name] = record;
        return kExchangeDone;
    }
    if (flags & 4) {
        // Looks in the user's map alone, so a predefined watermark answers kExchangeNoWatermark
        // and stays.
        return m_userWm.erase(name) != 0 ? kExchangeDone : kExchangeNoWatermark;
    }
    return kExchangeFailed;
}

// ---- margins entries ----

std::vector<BYTE> CDdmEscapeSession::MarginsNumberList() {
    std::vector<BYTE> out;
    if (m_manager) {
        for (const std::string& entry : m_marginsEntries) {
            if (entry == "MarginsEntry_OtherSize") continue;
            std::string option;
            if (m_manager->GetOptionString(entry, option) != S_OK || option == "NotDefined") {
                continue;
            }
            AppendText(out, GetPaperSizeDdmValue(m_manager.get(), option));
        }
    }
    // "0" stands for the entry for other paper sizes, skipped in the loop and added here, so it is
    // listed even without a manager.
    AppendText(out, "0");
    out.push_back(0);
    return out;
}

// The data is a paper number as text. As with watermarks, the lowest set flag wins: 1 loads the
// entry's margins, 2 stores the current ones, 4 frees the entry.
int32_t CDdmEscapeSession::MarginsEntry(const Call& call, BYTE flags) {
    const void* end = std::memchr(call.data, 0, call.size);
    if (end == nullptr || !m_manager) return kExchangeFailed;
    const std::string number(reinterpret_cast<const char*>(call.data),
                             static_cast<const BYTE*>(end) - call.data);
    if (flags & 1) return SelectMarginsEntry(number);
    if (flags & 2) return StoreMarginsEntry(number);
    if (flags & 4) return RemoveMarginsEntry(number);
    return kExchangeFailed;
}

// Finds the entry whose paper has this number and loads its margins into m_margins. Entry names
// give the option prefix: X_PaperSize leads to X_Left, X_Top and so on, while the entry for other
// sizes answers to "0" and uses the prefix "Margins".
int32_t CDdmEscapeSession::SelectMarginsEntry(const std::string& number) {
    bool haveNumber = false;  // "none" matches nothing, not even an empty text
    std::string current, prefix;
    for (const std::string& entry : m_marginsEntries) {
        if (Contains(entry, "_OtherSize")) {
            prefix = "Margins";
            current = "0";
            haveNumber = true;
        } else if (Contains(entry, "_PaperSize")) {
            prefix = entry.substr(0, entry.find("_PaperSize"));
            std::string option;
            if (m_manager->GetOptionString(entry, option) != S_OK) return kExchangeFailed;
            if (option == "NotDefined") continue;
            current = GetPaperSizeDdmValue(m_manager.get(), option);
            haveNumber = true;
        }
        if (haveNumber && current == number) return LoadEntryMargins(prefix);
    }
    return kExchangeFailed;
}

// Works in two passes. The first looks for an entry that already belongs to the paper and
// overwrites its margins; the second claims the first entry whose paper is "NotDefined". If none
// is free, the call fails.
int32_t CDdmEscapeSession::StoreMarginsEntry(const std::string& number) {
    std::string current, prefix;
    for (const std::string& entry : m_marginsEntries) {
        if (Contains(entry, "_OtherSize")) {
            prefix = "Margins";
            current = "0";
        } else if (Contains(entry, "_PaperSize")) {
            prefix = entry.substr(0, entry.find("_PaperSize"));
            std::string option;
            if (m_manager->GetOptionString(entry, option) != S_OK) return kExchangeFailed;
            if (option == "NotDefined") continue;
            current = GetPaperSizeDdmValue(m_manager.get(), option);
        }
        if (current == number) return SaveEntryMargins(prefix);
    }
    for (const std::string& entry : m_marginsEntries) {
        if (Contains(entry, "_OtherSize") || !Contains(entry, "_PaperSize")) continue;
        std::string option;
        if (m_manager->GetOptionString(entry, option) != S_OK) return kExchangeFailed;
        if (option != "NotDefined") continue;
        // Turns the number back into a paper option before the entry is claimed, so an unknown
        // number leaves the entry free.
        const std::string paper = FindPaperSizeByDdmValue(m_manager.get(), number);
        if (paper == "NotDefined") return kExchangeNoPaper;
        if (m_manager->SetOptionString(entry, paper) != S_OK) return kExchangeFailed;
        return SaveEntryMargins(entry.substr(0, entry.find("_PaperSize")));
    }
    return kExchangeFailed;
}

int32_t CDdmEscapeSession::RemoveMarginsEntry(const std::string& number) {
    std::string current;
    for (const std::string& entry : m_marginsEntries) {
        if (Contains(entry, "_PaperSize") && !Contains(entry, "_OtherSize")) {
            std::string option;
            if (m_manager->GetOptionString(entry, option) != S_OK) return kExchangeFailed;
            if (option == "NotDefined") continue;
            current = GetPaperSizeDdmValue(m_manager.get(), option);
        }
        if (current == number) {
            // Frees the entry by clearing its paper. Its stored margins are left in place, but the
            // list and the selection skip it from now on, and StoreMarginsEntry can claim it
            // again.
            return m_manager->SetOptionString(entry, "NotDefined") == S_OK ? kExchangeDone
                                                                           : kExchangeFailed;
        }
    }
    return kExchangeFailed;
}

namespace {
// The margin feature suffixes for left, top, bottom, right, in the order
// they are read and written.
constexpr const char* kPortrait[4] = {"_Left", "_Top", "_Bottom", "_Right"};
// In landscape the sides are turned: the left margin is kept under _Bottom, top under _Left,
// bottom under _Right and right under _Top.
constexpr const char* kLandscape[4] = {"_Bottom", "_Left", "_Right", "_Top"};
// The suffix tables run left, top, bottom, right but m_margins holds left, top, right, bottom, so
// the last two change places. In landscape a _Top value of 30 has i = 3 and lands in m_margins[2],
// the right margin.
constexpr int kSide[4] = {0, 1, 3, 2};  // into left, top, right, bottom
}  // namespace

// Reads the four margins for the orientation now set in the copy. If an option cannot be read, the
// sides already loaded keep their new values.
int32_t CDdmEscapeSession::LoadEntryMargins(const std::string& prefix) {
    const char* orientation = nullptr;
    if (m_copy.empty() ||
        m_manager->GetOptionFromDevmode(Copy(), CopySize(), "Orientation", &orientation) != S_OK) {
        return kExchangeFailed;
    }
    // An orientation other than exactly "Portrait", or none at all, is treated as landscape.
    const bool portrait = orientation != nullptr && std::strcmp(orientation, "Portrait") == 0;
    for (int i = 0; i < 4; ++i) {
        LONG value = 0;
        if (m_manager->GetOptionInt(prefix + (portrait ? kPortrait : kLandscape)[i], &value) !=
            S_OK) {
            return kExchangeFailed;
        }
        m_margins[kSide[i]] = static_cast<WORD>(value & 0xFFFF);
    }
    return kExchangeDone;
}

// The mirror of LoadEntryMargins, with the same tables and orientation test, so margins stored in
// one orientation come back to the same sides when that orientation is set. A failure midway
// leaves the earlier sides written.
int32_t CDdmEscapeSession::SaveEntryMargins(const std::string& prefix) {
    const char* orientation = nullptr;
    if (m_copy.empty() ||
        m_manager->GetOptionFromDevmode(Copy(), CopySize(), "Orientation", &orientation) != S_OK) {
        return kExchangeFailed;
    }
    const bool portrait = orientation != nullptr && std::strcmp(orientation, "Portrait") == 0;
    for (int i = 0; i < 4; ++i) {
        if (m_manager->SetOptionInt(prefix + (portrait ? kPortrait : kLandscape)[i],
                                    m_margins[kSide[i]]) != S_OK) {
            return kExchangeFailed;
        }
    }
    return kExchangeDone;
}

// ---- seams ----

std::unique_ptr<CDeviceModelMgrDdm> CDdmEscapeSession::CreateManager() {
    return std::make_unique<CDeviceModelMgrDdm>();
}

bool CDdmEscapeSession::LoadPrinterDevmode(DWORD level, std::vector<BYTE>& devmode) {
    PrinterInfoBuffer info(m_printer, level);
    if (!info.Load()) return false;
    DEVMODEW* source = nullptr;
    if (level == 2) {
        const auto* p2 = info.As<PRINTER_INFO_2W>();
        source = p2 != nullptr ? p2->pDevMode : nullptr;
    } else {
        const auto* p8 = info.As<GlobalDevmodeInfo>();
        source = p8 != nullptr ? p8->pDevMode : nullptr;
    }
    if (source == nullptr) return false;
    // The length comes from the DEVMODE's own fields, so the driver's private part is taken along
    // with the public part.
    const size_t total = static_cast<size_t>(source->dmSize) + source->dmDriverExtra;
    if (total < sizeof(DEVMODEW)) return false;
    const BYTE* bytes = reinterpret_cast<const BYTE*>(source);
    // The source lies in info's buffer, which ends with this function, so the bytes have to be
    // copied out.
    devmode.assign(bytes, bytes + total);
    return true;
}

CDeviceDescription_PlugIn* CDdmEscapeSession::GetDescription() {
    return CDXDSingleton::GetInstance().GetDescription(m_printer);
}

void CDdmEscapeSession::ApplyInitialSettings(BYTE* block) {
    // The block may sit at the very end of the copy (a DEVMODE without room
    // for one); the handler is told how many bytes follow it.
    const auto begin = reinterpret_cast<uintptr_t>(m_copy.data());
    const uintptr_t end = begin + m_copy.size();
    const auto at = reinterpret_cast<uintptr_t>(block);
    // A null block, or one outside the copy, is reported with size 0. The comparison uses
    // integers, because ordering pointers that may not belong to the same array is not defined.
    const DWORD blockSize =
        block != nullptr && at >= begin && at <= end ? static_cast<DWORD>(end - at) : 0;
    CDevmodeHandler handler(m_printer);
    handler.ApplyInitialSettings(Copy(), block, blockSize, m_core);
}

bool CDdmEscapeSession::SaveDevmodeToPrinter(HANDLE printer, DWORD level) {
    if (level != 8 && level != 9) return false;
    // The spooler takes dmSize + dmDriverExtra bytes from the copy on the
    // copy's own word; escape writes may have changed those fields, so the
    // copy must still hold what they claim.
    if (m_copy.size() < offsetof(DEVMODEW, dmFields) + sizeof(DWORD)) return false;
    WORD size = 0, extra = 0;
    std::memcpy(&size, m_copy.data() + offsetof(DEVMODEW, dmSize), sizeof size);
    std::memcpy(&extra, m_copy.data() + offsetof(DEVMODEW, dmDriverExtra), sizeof extra);
    if (static_cast<size_t>(size) + extra > m_copy.size()) return false;
    // Levels 8 and 9 both hold the DEVMODE pointer alone.
    PRINTER_INFO_8W info{Copy()};
    return SetPrinterW(printer, level, reinterpret_cast<LPBYTE>(&info), 0) != FALSE;
}

bool CDdmEscapeSession::ReadPrinterName(std::u16string& name) {
    PrinterInfoBuffer info(m_printer, 4);
    if (!info.Load()) return false;
    const auto* p4 = info.As<PRINTER_INFO_4W>();
    if (p4 == nullptr || p4->pPrinterName == nullptr) return false;
    name = p4->pPrinterName;
    return true;
}

HANDLE CDdmEscapeSession::OpenPrinterForWriting(const std::u16string& name) {
    // OpenPrinterW takes a non-const string, hence the local copy.
    std::u16string writable = name;
    PRINTER_DEFAULTSW defaults{};
    // Full access is needed to change the printer's global defaults at level 8. A user without
    // that right gets null here, and Close then fails before saving anything.
    defaults.DesiredAccess = PRINTER_ALL_ACCESS;
    HANDLE printer = nullptr;
    if (!OpenPrinterW(writable.data(), &printer, &defaults)) return nullptr;
    return printer;
}

void CDdmEscapeSession::ClosePrinterHandle(HANDLE printer) {
    if (printer != nullptr) ClosePrinter(printer);
}

void CDdmEscapeSession::RefreshDeviceCaps(HANDLE, LONG) {}
void CDdmEscapeSession::LoadFontSubstitutions() {}
void CDdmEscapeSession::SaveFontSubstitutions(HANDLE) {}
void CDdmEscapeSession::LoadWatermarks() {}
void CDdmEscapeSession::SaveUserWatermarks() {}
bool CDdmEscapeSession::ReadCurrentWatermark(WatermarkRecord&) { return false; }
bool CDdmEscapeSession::WriteCurrentWatermark(const WatermarkRecord&) { return false; }

void CDdmEscapeSession::LoadMarkingData() {
    if (!m_manager) return;
    CQsbInfo info(m_manager.get());
    // Uses the same 1 or 2 scope as LoadSettings in Open. If nothing can be loaded, m_marking
    // stays as it was.
    if (info.Load(m_printer, m_mode == 1 ? 1 : 2)) m_marking = info.GetData();
}

void CDdmEscapeSession::SaveMarkingData() {
    // Empty marking data is not saved, so whatever is already stored for the printer stays
    // untouched.
    if (m_marking.empty() || !m_manager) return;
    CQsbInfo info(m_manager.get());
    info.SetData(m_marking);
    info.Save(m_printer, m_mode == 1 ? 1 : 2);
}

}  // namespace Zqpf
