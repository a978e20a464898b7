/*
 * Loads and saves one block of bytes together with its size, in the store that the caller picks.
 * Loading falls back from the document-property file to the user's registry key, and from there to
 * the printer's driver data, while saving writes to the picked store alone. Load and Save put the
 * printer handle into a member first, because the store methods take it from there. Loading does
 * not count as setting data, so a Save after a mere Load writes nothing.
 */
#include "framework/devicemodel/qsb_info.h"

#include "framework/base/system/printer_data.h"
#include "framework/base/system/zqfile.h"
#include "framework/base/text_helpers.h"
#include "framework/devicemodel/manager/device_model_mgr.h"
#include "framework/persistence/printer_user_registry.h"
#include "platform/files.h"
#include "platform/profile.h"

namespace Zqpf {

CQsbInfo::CQsbInfo(IDeviceModelMgr* manager) : m_manager(manager) {}

CQsbInfo::~CQsbInfo() = default;

// The reference is to the member itself, so a later Load or SetData changes what the caller sees
// through it.
const std::vector<BYTE>& CQsbInfo::GetData() { return m_block; }

// Takes the size from the copied block, so that the two values saved later agree. An empty block
// counts as set data too, which lets Save write a size of 0.
DWORD CQsbInfo::SetData(const std::vector<BYTE>& data) {
    m_block = data;
    m_size = static_cast<DWORD>(m_block.size());
    m_dataSet = true;
    return m_size;
}

// Reads both values even when the first one fails, and keeps whichever could be read; the result
// is true only when both were.
bool CQsbInfo::LoadFromPrinterData() {
    m_block.clear();
    DWORD size = 0;
    const bool sizeRead = GetPrinterDataDword(m_printer, m_keyName, m_sizeName, size);
    std::vector<BYTE> block;
    const bool blockRead = GetPrinterDataBinary(m_printer, m_keyName, m_blockName, block);
    if (sizeRead) m_size = size;
    if (blockRead) m_block = std::move(block);
    return sizeRead && blockRead;
}

// Reads into locals and takes them over only as a pair, so that a size without its block does not
// get mixed with what the driver data gives next.
bool CQsbInfo::LoadFromRegistry() {
    DWORD size = 0;
    std::vector<BYTE> block;
    if (ReadPrinterUserDword(m_printer, m_keyName, m_sizeName, size) &&
        ReadPrinterUserBlob(m_printer, m_keyName, m_blockName, block)) {
        m_size = size;
        m_block = std::move(block);
        return true;
    }
    return LoadFromPrinterData();
}

bool CQsbInfo::Load(HANDLE printer, int storeKind) {
    m_printer = printer;
    m_block.clear();
    switch (storeKind) {
        case kQsbPrinterData:
            return LoadFromPrinterData();
        case kQsbUserRegistry:
            return LoadFromRegistry();
        case kQsbDocPropFile:
        case kQsbDocPropFileLoadOnly:
            return LoadFromDocPropFile();
        default:
            // A kind that names no store succeeds, with the block left empty.
            return true;
    }
}

std::u16string CQsbInfo::DocPropFileName() {
    std::u16string name;
    if (m_manager == nullptr || m_manager->GetOptionW("DocPropFileName", name) != S_OK) return {};
    // The name came with the DEVMODE: only one of the driver's own temporary
    // document-property files is read or written, never another file.
    if (!IsDriverDocPropFile(name)) return {};
    return name;
}

bool CQsbInfo::LoadFromDocPropFile() {
    const std::u16string path = DocPropFileName();
    DWORD fileSize = 0;
    if (!path.empty()) {
        WIN32_FIND_DATAW found{};
        HANDLE find = FindFirstFileW(path.c_str(), &found);
        if (find != INVALID_HANDLE_VALUE) {
            fileSize = found.nFileSizeLow;
            FindClose(find);
        }
    }
    // A size of 0 covers three cases: no acceptable file name, no such file, and an empty file.
    if (fileSize == 0) return LoadFromRegistry();

    const std::u16string sizeKey = WideToHexText(m_sizeName);
    const std::u16string blockKey = WideToHexText(m_blockName);
    // The file's size in bytes is room enough for the value, which is one part of the file's text.
    std::u16string buffer(fileSize, u'\0');
    const DWORD length = GetPrivateProfileStringW(m_keyName.c_str(), sizeKey.c_str(), u"NoData",
                                                  buffer.data(), fileSize, path.c_str());
    buffer.resize(length);
    DWORD size = 0;
    // Undoes the steps of SaveToDocPropFile in reverse: hex text back to wide text, then to
    // decimal digits, then to the number.
    if (buffer == u"NoData" ||
        !ParseUnsignedDecimal(WideToUtf8(HexTextToWide(buffer)).c_str(), &size)) {
        return LoadFromRegistry();
    }
    // The block is stored as text of two digits per byte, so a size beyond
    // the file's own cannot be true; it is not allowed to make a huge buffer.
    if (size > fileSize) return LoadFromRegistry();
    std::vector<BYTE> block(size);
    // The call fails when the stored data has another length or its checksum does not match; the
    // block is then left empty. A size of 0 needs no read.
    if (size != 0 && !GetPrivateProfileStructW(m_keyName.c_str(), blockKey.c_str(), block.data(),
                                               size, path.c_str())) {
        block.clear();
    }
    m_size = size;
    m_block = std::move(block);
    return true;
}

bool CQsbInfo::Save(HANDLE printer, int storeKind) {
    if (!m_dataSet) return true;
    m_printer = printer;
    switch (storeKind) {
        case kQsbPrinterData: {
            // Both writes are tried even if the first one fails, and success needs both.
            const bool sizeWritten = SetPrinterDataDword(m_printer, m_keyName, m_sizeName, m_size);
            const bool blockWritten =
                SetPrinterDataBinaryVector(m_printer, m_keyName, m_blockName, m_block);
            return sizeWritten && blockWritten;
        }
        case kQsbUserRegistry: {
            const bool sizeWritten =
                WritePrinterUserDword(m_printer, m_keyName, m_sizeName, m_size);
            std::vector<BYTE> copy = m_block;  // the writer consumes its list
            const bool blockWritten = WritePrinterUserBlob(m_printer, m_keyName, m_blockName, copy);
            return sizeWritten && blockWritten;
        }
        case kQsbDocPropFile:
            return SaveToDocPropFile();
        default:
            // kQsbDocPropFileLoadOnly ends here: Load reads its file, but Save leaves it alone and
            // reports success.
            return true;
    }
}

bool CQsbInfo::SaveToDocPropFile() {
    const std::u16string path = DocPropFileName();
    if (path.empty()) return false;
    const std::u16string sizeKey = WideToHexText(m_sizeName);
    const std::u16string blockKey = WideToHexText(m_blockName);
    // The size is stored as the hex text of its decimal digits, and the key names are hex text as
    // well; LoadFromDocPropFile looks for exactly this form.
    const std::u16string sizeText = WideToHexText(Utf8ToWide(std::to_string(m_size)));
    if (!WritePrivateProfileStringW(m_keyName.c_str(), sizeKey.c_str(), sizeText.c_str(),
                                    path.c_str())) {
        return false;
    }
    return WritePrivateProfileStructW(m_keyName.c_str(), blockKey.c_str(), m_block.data(),
                                      static_cast<UINT>(m_block.size()), path.c_str()) != FALSE;
}

}  // namespace Zqpf
