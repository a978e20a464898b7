// Fuzz target of the records that reach the plug-ins from outside: the
// settings-exchange escape record an application hands through a printer
// escape, the job-information bytes one plug-in hands the other, and a form
// file the user picks.  A refused record is a fine answer; a crash, a
// sanitizer report or a broken promise of the parser (checked below) is a
// failure.
//
// Input layout: byte 0 picks the parser (its value modulo 3), the rest goes
// to it.
//   0  escape records: byte 1 flags (bit 0 PostScript, bit 1 the defaults
//      mode for a session not made by the first record, bit 2 open the
//      session before the first record, bit 3 the printer's DEVMODE with a
//      larger driver part), then records, each a 2-byte buffer size and that
//      many bytes (the last one takes whatever is left).  Every record gets a
//      buffer of exactly its size; the first one is also offered to Create.
//   1  job-information bytes, loaded into a fresh block.
//   2  form-file bytes, written to a file in a machine root of the process
//      and scanned.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/items/ddm_escape_session.h"
#include "framework/items/device_model_mgr_ddm.h"
#include "framework/jobcontrol/form_registration.h"
#include "framework/jobcontrol/job_info_block.h"
#include "platform/machine.h"

namespace {

using namespace Zqpf;

volatile BYTE g_touched;

// Reads every byte of a range, so that a range larger than its buffer is
// reported by AddressSanitizer where it is handed over.
void Touch(const void* bytes, size_t size) {
    const BYTE* p = static_cast<const BYTE*>(bytes);
    BYTE sum = 0;
    for (size_t i = 0; i < size; ++i) sum = static_cast<BYTE>(sum + p[i]);
    g_touched = sum;
}

void Fail(const char* what) {
    std::fprintf(stderr, "fuzz_records: %s\n", what);
    std::abort();
}

// ---- the escape session ----

// A manager over plain maps, as strict about its buffers as the real one:
// it touches every byte the session vouches for.
class RecordsManager : public CDeviceModelMgrDdm {
  public:
    RecordsManager() {
        // Integer items with the codes the session treats apart, a text, an
        // empty text and a font.
        for (WORD code : {8, 270, 803, 1428, 9490}) AddItem(code, 0, 4);
        AddItem(257, 1, 16);
        AddItem(258, 1, 0);
        AddItem(259, 2, sizeof(LOGFONTA));
        options = {{"Orientation", "Portrait"}, {"DocPropFileName", ""},
                   {"M1_PaperSize", "A4"},      {"M2_PaperSize", "NotDefined"},
                   {"M3_PaperSize", "Letter"},  {"PaperSize", "A4"}};
        numbers = {{"M1_Left", 10},      {"M1_Top", 20},       {"M1_Right", 30},
                   {"M1_Bottom", 40},    {"Margins_Left", 1},  {"Margins_Top", 2},
                   {"Margins_Right", 3}, {"Margins_Bottom", 4}};
    }

    HRESULT Initialize(BYTE) override { return S_OK; }
    HRESULT LoadSettings(HANDLE, LONG, bool, bool) override { return S_OK; }
    HRESULT SaveSettings(HANDLE, LONG) override { return S_OK; }
    void SetDevmode(BYTE* block) override {
        this->block = block;
        CDeviceModelMgrDdm::SetDevmode(block);
    }
    void GetItemIds(std::vector<WORD>& ids) override {
        ids.insert(ids.end(), order.begin(), order.end());
    }
    DWORD GetItemValueSize(WORD id, LONG* kind) override {
        const auto it = kinds.find(id);
        if (it == kinds.end()) return 0;
        if (kind != nullptr) *kind = it->second.first;
        return it->second.second;
    }
    HRESULT GetItemInt(DEVMODEW* dm, DWORD size, WORD id, LONG* value) override {
        Touch(dm, size);
        const auto it = ints.find(id);
        if (it == ints.end()) return E_FAIL;
        *value = it->second;
        return S_OK;
    }
    HRESULT SetItemInt(DEVMODEW* dm, DWORD size, WORD id, LONG value) override {
        Touch(dm, size);
        ints[id] = value;
        return S_OK;
    }
    HRESULT GetItemTextA(DEVMODEW* dm, DWORD size, WORD id, char* buffer, DWORD* length) override {
        Touch(dm, size);
        const auto kind = kinds.find(id);
        if (kind == kinds.end() || kind->second.first != 1 || length == nullptr) return E_FAIL;
        if (*length < kind->second.second) {
            *length = kind->second.second;
            return E_FAIL;
        }
        std::memset(buffer, 0, *length);
        const std::string& text = texts[id];
        if (text.size() + 1 > *length) return E_FAIL;
        std::memcpy(buffer, text.c_str(), text.size() + 1);
        return S_OK;
    }
    HRESULT SetItemTextA(DEVMODEW* dm, DWORD size, WORD id, const char* text,
                         DWORD length) override {
        Touch(dm, size);
        const auto kind = kinds.find(id);
        if (kind == kinds.end() || kind->second.first != 1 || text == nullptr) return E_FAIL;
        Touch(text, length);
        if (length > kind->second.second) return E_FAIL;
        // What fits the capacity with its terminator is kept.
        std::string value(text, strnlen(text, length));
        if (value.size() >= kind->second.second) return E_FAIL;
        texts[id] = std::move(value);
        return S_OK;
    }
    HRESULT GetItemFontA(WORD, LOGFONTA* font) override {
        *font = this->font;
        return S_OK;
    }
    HRESULT SetItemFontA(WORD, LOGFONTA font) override {
        this->font = font;
        return S_OK;
    }
    HRESULT GetOptionFromDevmode(DEVMODEW* dm, DWORD size, const char* feature,
                                 const char** option) override {
        Touch(dm, size);
        const auto it = options.find(feature);
        if (it == options.end()) return E_FAIL;
        *option = it->second.c_str();
        return S_OK;
    }
    HRESULT SetOptionInDevmode(DEVMODEW* dm, DWORD size, const char* feature,
                               const char* option) override {
        Touch(dm, size);
        options[feature] = option;
        return S_OK;
    }
    HRESULT GetOptionString(const std::string& feature, std::string& option) override {
        const auto it = options.find(feature);
        if (it == options.end()) return E_FAIL;
        option = it->second;
        return S_OK;
    }
    HRESULT SetOptionString(const std::string& feature, const std::string& option) override {
        options[feature] = option;
        return S_OK;
    }
    HRESULT GetOptionInt(const std::string& feature, LONG* value) override {
        const auto it = numbers.find(feature);
        if (it == numbers.end()) return E_FAIL;
        *value = it->second;
        return S_OK;
    }
    HRESULT SetOptionInt(const std::string& feature, LONG value) override {
        numbers[feature] = value;
        return S_OK;
    }
    HRESULT GetOptionNameList(const std::string& feature, std::vector<std::string>& names,
                              DWORD selector) override {
        if (feature == "PaperSize") {
            // Own sizes, then one common and one local form.
            if (selector == 1) names = {"A4", "Letter"};
            if (selector & 0x14) names = {"Folio"};
            if (selector == 8) names = {"Ticket"};
            return S_OK;
        }
        if (feature != "MarginsEntryList") return E_FAIL;
        names = {"MarginsEntry_OtherSize", "M1_PaperSize", "M2_PaperSize", "M3_PaperSize"};
        return S_OK;
    }
    HRESULT GetOptionDDAttribute(const std::string&, const std::string& option,
                                 const std::string& name,
                                 std::vector<std::string>& values) override {
        if (name != "*DdmMap:") return E_FAIL;
        if (option == "A4")
            values.push_back("9");
        else if (option == "Letter")
            values.push_back("1");
        else
            return E_FAIL;
        return S_OK;
    }

    BYTE* block = nullptr;

  private:
    void AddItem(WORD code, LONG kind, DWORD size) {
        const WORD id = ToItemId(code);
        order.push_back(id);
        kinds[id] = {kind, size};
        if (kind == 0) ints[id] = code;
    }

    std::vector<WORD> order;
    std::map<WORD, std::pair<LONG, DWORD>> kinds;  // kind, value size
    std::map<WORD, LONG> ints;
    std::map<WORD, std::string> texts;
    LOGFONTA font{};
    std::map<std::string, std::string> options;
    std::map<std::string, LONG> numbers;
};

// A session whose printer is a stored DEVMODE and whose stores are maps.
class RecordsSession : public CDdmEscapeSession {
  public:
    RecordsSession(int32_t mode, bool largeDriverPart)
        : CDdmEscapeSession(nullptr, nullptr, mode), m_large(largeDriverPart) {}
    RecordsManager* fake = nullptr;

  protected:
    std::unique_ptr<CDeviceModelMgrDdm> CreateManager() override {
        auto manager = std::make_unique<RecordsManager>();
        fake = manager.get();
        return manager;
    }
    bool LoadPrinterDevmode(DWORD, std::vector<BYTE>& devmode) override {
        // The larger driver part says where its private block starts, at both
        // places either core-driver kind keeps that word.
        const WORD extra = m_large ? 160 : 16;
        devmode.assign(sizeof(DEVMODEW) + extra, 0);
        DEVMODEW dm{};
        dm.dmSize = sizeof(DEVMODEW);
        dm.dmDriverExtra = extra;
        std::memcpy(devmode.data(), &dm, sizeof dm);
        if (m_large) {
            devmode[sizeof(DEVMODEW) + 8] = 128;
            devmode[sizeof(DEVMODEW) + 114] = 128;
        }
        return true;
    }
    CDeviceDescription_PlugIn* GetDescription() override { return nullptr; }
    void ApplyInitialSettings(BYTE*) override {}
    bool SaveDevmodeToPrinter(HANDLE, DWORD) override { return true; }
    bool ReadPrinterName(std::u16string& name) override {
        name = u"Fuzz Printer";
        return true;
    }
    HANDLE OpenPrinterForWriting(const std::u16string&) override {
        return reinterpret_cast<HANDLE>(&m_large);
    }
    void ClosePrinterHandle(HANDLE) override {}
    void LoadWatermarks() override {
        WatermarkRecord draft{}, mine{};
        draft.type = 1;
        mine.type = 2;
        m_predefinedWm = {{"Draft", draft}, {"Confidential", draft}};
        m_userWm = {{"Mine", mine}};
    }
    bool ReadCurrentWatermark(WatermarkRecord& record) override {
        record = m_current;
        return true;
    }
    bool WriteCurrentWatermark(const WatermarkRecord& record) override {
        m_current = record;
        return true;
    }
    void LoadMarkingData() override {}
    void SaveMarkingData() override {}
    std::string GetTempSettingsFileName() override { return "C:\\Windows\\Temp\\ddm1.tmp"; }

  private:
    bool m_large;
    WatermarkRecord m_current{};
};

// What every answer must leave: the manager's block inside the copy.
void CheckSession(RecordsSession& session) {
    if (session.fake == nullptr || session.fake->block == nullptr) return;
    const BYTE* copy = reinterpret_cast<const BYTE*>(session.Copy());
    if (session.fake->block < copy || session.fake->block > copy + session.CopySize())
        Fail("the private block lies outside the session's copy");
}

void FuzzEscape(const uint8_t* data, size_t size) {
    if (size < 1) return;
    const uint8_t flags = data[0];
    ++data;
    --size;
    const bool postScript = (flags & 1) != 0;

    std::unique_ptr<CDdmEscapeSession> created;
    std::unique_ptr<RecordsSession> session;
    bool first = true;
    for (int records = 0; size > 0 && records < 32; ++records) {
        size_t length = size;
        if (size >= 2) {
            length = std::min<size_t>(size - 2, data[0] | (data[1] << 8));
            data += 2;
            size -= 2;
        } else {
            length = size;
        }
        // Exactly the record's bytes, so that a read past them is seen.
        auto record = std::make_unique<BYTE[]>(std::max<size_t>(length, 1));
        if (length) std::memcpy(record.get(), data, length);
        data += length;
        size -= length;
        const DWORD recordSize = static_cast<DWORD>(length);

        if (first) {
            first = false;
            created = CDdmEscapeSession::Create(nullptr, nullptr, kSettingsExchangeEscape,
                                                record.get(), recordSize);
            if (created) {
                SettingsExchangeRecord header;
                std::memcpy(&header, record.get(), sizeof header);
                if (header.result != kExchangeDone) Fail("a made session did not say so");
            }
            // The fake's session takes the mode the record asked for.
            const int32_t mode = created ? created->Mode() : ((flags & 2) ? 1 : 0);
            session = std::make_unique<RecordsSession>(mode, (flags & 8) != 0);
            if (flags & 4) {
                BYTE open[16] = {};
                const int16_t command = 1001;
                std::memcpy(open + 6, &command, 2);
                session->HandleEscape(nullptr, kSettingsExchangeEscape, open, sizeof open,
                                      postScript);
                CheckSession(*session);
            }
            if (created) continue;
        }
        session->HandleEscape(nullptr, kSettingsExchangeEscape, record.get(), recordSize,
                              postScript);
        CheckSession(*session);
    }
}

// ---- the job-information block ----

std::vector<BYTE> Serialized(const CJobInfoBlock& block) {
    std::vector<BYTE> bytes(block.SerializedSize());
    if (block.Serialize(bytes.data(), static_cast<DWORD>(bytes.size())) != bytes.size())
        Fail("a block does not serialise into the size it asks for");
    return bytes;
}

void FuzzJobInfo(const uint8_t* data, size_t size) {
    // Exactly the bytes handed over.
    auto bytes = std::make_unique<BYTE[]>(std::max<size_t>(size, 1));
    if (size) std::memcpy(bytes.get(), data, size);

    CJobInfoBlock block;
    if (!block.IsValid()) return;
    const std::vector<BYTE> before = Serialized(block);
    if (!block.Load(bytes.get(), static_cast<DWORD>(size))) {
        if (Serialized(block) != before) Fail("a refused block changed the items");
        return;
    }

    // Every reader over what was loaded.
    for (LONG item = 1; item < kJobInfoSlotCount; ++item) {
        const std::string text = block.GetString(item);
        Touch(text.data(), text.size());
        const DWORD length = block.GetItemLength(item);
        if (block.IsItemSet(item) &&
            length > static_cast<DWORD>(CJobInfoBlock::TableRow(item)->capacity))
            Fail("an item is longer than its capacity");
        std::vector<WCHAR> wide(length + 1);
        block.GetStringW(item, wide.data(), static_cast<DWORD>(wide.size() * sizeof(WCHAR)));
        block.GetOwnerInfoTextW(item, wide.data(), static_cast<DWORD>(wide.size() * sizeof(WCHAR)));
        block.GetInt(item);
    }
    AccountRecord account{};
    block.GetAccountRecord(account);
    Touch(&account, sizeof account);

    // What was loaded goes on as it came: serialised again and loaded into
    // another block, it gives the same bytes.
    const std::vector<BYTE> once = Serialized(block);
    CJobInfoBlock again;
    if (!again.IsValid()) return;
    if (!again.Load(once.data(), static_cast<DWORD>(once.size())))
        Fail("a serialised block does not load");
    if (Serialized(again) != once) Fail("a loaded block does not serialise as it was");
}

// ---- the form file ----

struct FormRoot {
    FormRoot() {
        char pattern[] = "/tmp/kel-fuzz-records-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) std::abort();
        root = pattern;
        PfSetMachineRoot(root);
        std::filesystem::create_directories(root + "/c/Windows/Temp");
        hostPath = root + "/c/Windows/Temp/Overlay 1.xyz";
    }
    ~FormRoot() {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    std::string root;
    std::string hostPath;
};

FormRoot& TheRoot() {
    static FormRoot root;
    return root;
}

void FuzzForm(const uint8_t* data, size_t size) {
    FormRoot& root = TheRoot();
    {
        std::ofstream out(root.hostPath, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!out) Fail("cannot write the form file");
    }
    CZqFormFile file;
    if (!file.Open(u"C:\\Windows\\Temp\\Overlay 1.xyz", CZqFile::kRead, u".xyz"))
        Fail("cannot open the form file");
    if (file.GetFormName() != u"Overlay 1") Fail("the form name is not the file's");
    if (!file.Scan()) return;

    // The body lies inside the file, after the head and before the final
    // universal exit.
    const DWORD start = file.GetBodyStart(), end = file.GetBodyEnd();
    if (file.GetFileSize() != size || start > end || end >= size)
        Fail("the body does not lie inside the file");
    if (data[end] != 0x1B) Fail("the body does not end at a universal exit");
    if (start == 0 || data[start - 1] != '\n') Fail("the head does not end with a line");
    const LONG kind = file.GetKind();
    if (kind != kFormFilePl && kind != kFormFileLanguage && kind != kFormFileWithTail)
        Fail("a scanned file has no kind");

    // The body is read back as it is sent.
    if (!file.SeekTo(start)) Fail("the body's start cannot be reached");
    const DWORD last = kind == kFormFileWithTail ? file.GetFileSize() : end;
    std::vector<BYTE> body(last - start);
    for (DWORD got = 0; got < body.size();) {
        const DWORD read = file.Read(body.data() + got, static_cast<DWORD>(body.size() - got));
        if (read == 0) Fail("the body cannot be read");
        got += read;
    }
    if (!body.empty() && std::memcmp(body.data(), data + start, body.size()) != 0)
        Fail("the body read differs from the file");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // The machine root first: the block's defaults and the file both use it.
    TheRoot();
    switch (data[0] % 3) {
        case 0:
            FuzzEscape(data + 1, size - 1);
            break;
        case 1:
            FuzzJobInfo(data + 1, size - 1);
            break;
        default:
            FuzzForm(data + 1, size - 1);
            break;
    }
    return 0;
}
