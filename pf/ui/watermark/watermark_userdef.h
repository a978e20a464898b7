// The user's own watermarks, kept in the per-user registry: one sub key per
// watermark below "Software\<description's sub key>\WaterMark", named by the
// watermark's name as hexadecimal text (four digits per UTF-16 unit), holding
// its place in the user's list ("Order") and the fourteen "wm" settings.
// Every printer whose description names the same sub key shares them.
//
// The catalogue caches nothing: every operation reads the registry anew, so
// another process's changes show at the next call, and writers in different
// processes are not coordinated (the last writer of a value wins).  Names
// and values read back are outside input: a sub key whose name does not
// decode, or a value of the wrong type or size, is skipped or counts as
// missing; nothing is read past its buffer.
//
// One catalogue per store key (per description's sub key), built on the
// first request for it; see GetInstance.
#pragma once

#include <string>
#include <vector>

#include "framework/devicemodel/manager/data_mgr.h"
#include "framework/persistence/current_user_reg_access.h"

namespace Zqpf {

// The longest name a user watermark can have: its sub key name holds 255
// characters, four per unit.
constexpr size_t kMaxUserWatermarkName = 63;

class CWaterMarkUserDef {
  public:
    // The store key follows the description of the data manager's printer.
    explicit CWaterMarkUserDef(IDataMgr* dataMgr);
    // A store at the given key path (below HKEY_CURRENT_USER).
    CWaterMarkUserDef(IDataMgr* dataMgr, std::u16string keyPath);
    virtual ~CWaterMarkUserDef() = default;
    CWaterMarkUserDef(const CWaterMarkUserDef&) = delete;
    CWaterMarkUserDef& operator=(const CWaterMarkUserDef&) = delete;

    // The catalogue of the store key that the data manager's description
    // names: the first call for a key builds it, later calls for the same key
    // return it; a printer of a model with another key gets its own.
    // Without a data manager, the catalogue asked for last (null while none
    // is built).  Catalogues live until the process ends.
    static CWaterMarkUserDef* GetInstance(IDataMgr* dataMgr);
    // The store key of the data manager's model, below HKEY_CURRENT_USER.
    static std::u16string StoreKeyOf(IDataMgr* dataMgr);
    // Tests only: destroys every catalogue so that the next GetInstance
    // builds a new one.  Nothing may hold the old ones.
    static void DestroyInstanceForTests();

    // One of the listed names equals it exactly; never the empty name.
    virtual bool Contains(const std::u16string& name);
    // The current settings differ from the stored watermark that "wmName"
    // names.  A stored value that is missing or unreadable counts as a
    // difference (saving puts it right).
    virtual bool IsModified(IDataMgr* dataMgr);
    // For the name in "wmName": Apply when `reload`, else Save.
    virtual HRESULT Sync(IDataMgr* dataMgr, bool reload);
    virtual HRESULT DeleteAll();
    // Deletes the watermark and closes the gap in the places behind it.
    virtual HRESULT Delete(const std::u16string& name);
    // Stores the current settings under the name; a new name goes to the end
    // of the list, and only while the list is below its limit.
    virtual HRESULT Save(IDataMgr* dataMgr, const std::u16string& name);
    // Copies the stored values into the settings; a missing or unreadable
    // value leaves its setting as it is.
    virtual HRESULT Apply(IDataMgr* dataMgr, const std::u16string& name);
    // Sub keys of the store; 0 when it cannot be opened.
    virtual DWORD GetCount();
    // The options of "Watermark" minus one, unsigned: without options no
    // limit.
    virtual DWORD GetMaxCount(IDataMgr* dataMgr);
    // The names ordered by their "Order".  A name whose "Order" has no place
    // in the list goes to its end; a place no name takes stays empty.
    virtual HRESULT EnumNames(std::vector<std::u16string>& names);
    virtual HRESULT DeleteKey(const std::u16string& name);

    const std::u16string& GetKeyPath() const { return m_keyPath; }

  private:
    CCurrentUserRegAccess Access(const std::u16string& name) const;

    IDataMgr* m_dataMgr;
    std::u16string m_keyPath;
};

}  // namespace Zqpf
