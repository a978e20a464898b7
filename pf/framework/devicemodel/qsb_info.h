// The security-marking settings: one opaque block of bytes, kept for one
// printer in its driver data, the user's per-printer registry key or the
// document-property file that the current settings name.  The block is
// never looked into here.
#pragma once

#include <string>
#include <vector>

#include "platform/types.h"

namespace Zqpf {

class IDeviceModelMgr;

// Store kinds.
constexpr int kQsbPrinterData = 1;
constexpr int kQsbUserRegistry = 2;
constexpr int kQsbDocPropFile = 3;
constexpr int kQsbDocPropFileLoadOnly = 4;

class CQsbInfo {
  public:
    explicit CQsbInfo(IDeviceModelMgr* manager);
    virtual ~CQsbInfo();

    virtual bool Load(HANDLE printer, int storeKind);
    // Writes nothing (and succeeds) until SetData was called.
    virtual bool Save(HANDLE printer, int storeKind);
    virtual const std::vector<BYTE>& GetData();
    virtual DWORD SetData(const std::vector<BYTE>& data);

    bool LoadFromDocPropFile();
    bool SaveToDocPropFile();

  private:
    bool LoadFromPrinterData();
    bool LoadFromRegistry();
    // The document-property file the settings name, when it is one of the
    // driver's own temporary files; empty otherwise.
    std::u16string DocPropFileName();

    HANDLE m_printer = nullptr;
    IDeviceModelMgr* m_manager;
    std::vector<BYTE> m_block;
    DWORD m_size = 0;
    bool m_dataSet = false;
    std::u16string m_keyName = u"QSBInfo";
    std::u16string m_blockName = u"QSBInfo";
    std::u16string m_sizeName = u"QSBInfoSize";
};

}  // namespace Zqpf
