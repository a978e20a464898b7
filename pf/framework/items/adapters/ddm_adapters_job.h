// Items of the job's kind and its protection: job type and form overlay,
// the accounting system, the passwords and passcodes of accounting, job
// owner, secure print and mailbox, the mailbox number, the network address
// and the delayed-print time.
//
// Passwords travel in two families over the same eight features: one
// exchanges them in the stored scrambled form only, the other takes them
// in plain text and never gives them back.  Neither logs them.
#pragma once

#include <string>
#include <vector>

#include "framework/items/adapters/ddm_adapter.h"
#include "framework/items/adapters/ddm_adapters.h"

namespace Zqpf {

// The password feature of an item of either family; empty for another item.
const char* PasswordFeatureOfItem(WORD itemId);

// Items 334 (job type) and 336 (form overlay), both kept in "JobType".
class CDdmAdpt_PrintType : public CDdmAdapter {
  public:
    explicit CDdmAdpt_PrintType(CDeviceModelMgrDdm* owner);
    HRESULT SetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG value) override;
    HRESULT GetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG* value) override;
    void GetItemIds(std::vector<WORD>& ids) override;
    bool GetValueList(WORD itemId, std::vector<LONG>& values) override;
    const char* Name() const override { return "CDdmAdpt_PrintType"; }
};

// Items 5203 (accounting on) and 5186 (through the accounting tool) over
// "AccountingSystem"; a write moves only as far as the item asks.
class CDdmAdpt_EnableJBA : public CDdmAdpt_MultiIDs {
  public:
    explicit CDdmAdpt_EnableJBA(CDeviceModelMgrDdm* owner);
    HRESULT SetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG value) override;
    const char* Name() const override { return "CDdmAdpt_EnableJBA"; }
};

// The scrambled text form of a password: what is read is the stored form,
// what is written is decoded back before it is stored.
class CDdmAdpt_Password : public CDdmAdapter {
  public:
    explicit CDdmAdpt_Password(CDeviceModelMgrDdm* owner);
    HRESULT GetTextW(DEVMODEW* dm, DWORD size, WORD itemId, std::u16string& text) override;
    HRESULT SetTextW(DEVMODEW* dm, DWORD size, WORD itemId, const WCHAR* text) override;
    void GetItemIds(std::vector<WORD>& ids) override;
    DWORD GetValueSize(WORD itemId, LONG* kind) override;
    // Room for the Base64 form of "*MaxLength:" bytes and a terminator.
    HRESULT GetItemInfo(WORD itemId, std::string& feature, LONG* dataType,
                        DWORD* byteSize) override;
    const char* Name() const override { return "CDdmAdpt_Password"; }
};

// Plain-text passwords, written only: a read always gives the empty text.
class CDdmAdpt_PasswordWithEncrypting : public CDdmAdapter {
  public:
    explicit CDdmAdpt_PasswordWithEncrypting(CDeviceModelMgrDdm* owner);
    HRESULT GetTextW(DEVMODEW* dm, DWORD size, WORD itemId, std::u16string& text) override;
    HRESULT SetTextW(DEVMODEW* dm, DWORD size, WORD itemId, const WCHAR* text) override;
    void GetItemIds(std::vector<WORD>& ids) override;
    DWORD GetValueSize(WORD itemId, LONG* kind) override;
    // Room for "*MaxLength:" characters and a terminator.
    HRESULT GetItemInfo(WORD itemId, std::string& feature, LONG* dataType,
                        DWORD* byteSize) override;
    const char* Name() const override { return "CDdmAdpt_PasswordWithEncrypting"; }
};

// Item 435: the mailbox number.
class CDdmAdpt_KnowledgeBoxNo : public CDdmAdapter {
  public:
    explicit CDdmAdpt_KnowledgeBoxNo(CDeviceModelMgrDdm* owner);
    HRESULT GetTextW(DEVMODEW* dm, DWORD size, WORD itemId, std::u16string& text) override;
    HRESULT SetTextW(DEVMODEW* dm, DWORD size, WORD itemId, const WCHAR* text) override;
    void GetItemIds(std::vector<WORD>& ids) override;
    const char* Name() const override { return "CDdmAdpt_KnowledgeBoxNo"; }
};

// Items 8209 (an IPv4 address or host name) and 8213 (an IPv6 address, told
// by its colon), both kept in "NetworkAddress".
class CDdmAdpt_NetworkAddress : public CDdmAdapter {
  public:
    explicit CDdmAdpt_NetworkAddress(CDeviceModelMgrDdm* owner);
    HRESULT GetTextW(DEVMODEW* dm, DWORD size, WORD itemId, std::u16string& text) override;
    HRESULT SetTextW(DEVMODEW* dm, DWORD size, WORD itemId, const WCHAR* text) override;
    void GetItemIds(std::vector<WORD>& ids) override;
    const char* Name() const override { return "CDdmAdpt_NetworkAddress"; }
};

// Items 451 (hour) and 452 (minute): the high and low byte of the number
// "DelayedPrintTime" holds.
class CDdmAdpt_DelayedPrintTime : public CDdmAdapter {
  public:
    explicit CDdmAdpt_DelayedPrintTime(CDeviceModelMgrDdm* owner);
    HRESULT SetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG value) override;
    HRESULT GetInt(DEVMODEW* dm, DWORD size, WORD itemId, LONG* value) override;
    void GetItemIds(std::vector<WORD>& ids) override;
    const char* Name() const override { return "CDdmAdpt_DelayedPrintTime"; }
};

}  // namespace Zqpf
