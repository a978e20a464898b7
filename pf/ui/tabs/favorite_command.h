// Favourites: named sets of settings kept per user and printer.
//
// The store lives below HKEY_CURRENT_USER at the printer's favourites key
// (the per-printer user key + "\Favorite"), which carries "DriverVersion".
// Each favourite is one sub-key named by its name written as four lower-case
// hexadecimal digits per UTF-16 unit, holding "Order" (its list position, from
// 0), "Comment" (user favourites only) and one REG_SZ value per stored
// feature, named by the feature keyword.  A value equal to the feature's
// default is not kept.  Built-in favourites are the options of
// "FavoriteDefaultList": their sub-keys hold only "Order" and their values are
// option attributes ("*" + feature + ":"), except "Previous", whose values are
// stored like a user favourite's.
//
// `CUICmd_Favorite` is the one access object of that store.  Every operation
// answers false, writing nothing, for a name that is not stored; names compare
// exactly.  Everything read back from the registry is outside input: names
// that do not decode, and orders that do not fit the list, are dealt with
// before use.
#pragma once

#include <string>
#include <vector>

#include "framework/persistence/printer_user_registry.h"
#include "platform/types.h"
#include "ui/tabs/ui_command_default.h"

namespace Zqpf {

class CFinalSolutionsInfo;

// The value reader of one favourite (or of an imported file), as the
// constraint messages and the header/footer reconciliation see it.
class IFavoriteInterfaceForCstMsg {
  public:
    virtual ~IFavoriteInterfaceForCstMsg() = default;
    // The favourite's value of the feature; false (and empty text) when it
    // holds none.
    virtual bool ReadValue(const std::string& feature, std::u16string& value) = 0;
    virtual bool DeleteValue(const std::string& feature) = 0;
};

// The version the store is kept at; any other (or none) is upgraded.
inline constexpr char16_t kFavoriteStoreVersion[] = u"6.6.7.1";

// Features a favourite never stores: they open dialogs, show pictures or
// follow from other settings.
bool IsSavableFavoriteFeature(const std::string& feature);

class CUICmd_Favorite : public CUICmd_DefaultBase {
  public:
    // Builds the favourites key path of the data manager's printer, creates
    // the store on first use or upgrades an old one, and fills the shared
    // savable-feature list when it is still empty.
    explicit CUICmd_Favorite(IDataMgr* data);
    ~CUICmd_Favorite() override;
    CUICmd_Favorite(const CUICmd_Favorite&) = delete;
    CUICmd_Favorite& operator=(const CUICmd_Favorite&) = delete;

    // Never run as a command.
    LONG Execute() override { return 0; }
    // "Booklet" is kept although the description marks it temporary.
    bool IsPersistentFeature(const std::string& feature) override;

    // ---- Names and order ----
    virtual bool FavoriteExists(const std::u16string& name);
    // The stored names in "Order"; an order that does not fit rebuilds the
    // store with the built-in favourites only.
    virtual void GetFavoriteNames(std::vector<std::u16string>& names);
    virtual DWORD GetFavoriteCount();
    virtual bool IsDefaultFavorite(const std::u16string& name);
    virtual void GetDefaultFavoriteNames(std::vector<std::u16string>& names);
    virtual std::u16string GetPreviousName();
    virtual bool HasComment(const std::u16string& name);
    // The user favourites: stored names that carry a comment.
    virtual void GetValidFavoriteNames(std::vector<std::u16string>& names);
    virtual bool ReorderFavorites(const std::vector<std::u16string>& names);
    // Creates the favourite at the end of the list; false when it exists.
    virtual bool SetOrder(const std::u16string& name);
    virtual bool DeleteFavorite(const std::u16string& name);
    virtual bool RenameFavorite(const std::u16string& oldName, const std::u16string& newName);

    // ---- Values ----
    virtual bool DeleteFavoriteValues(const std::u16string& name);
    virtual bool WritePaperSizeValue(const std::u16string& name, const std::string& feature,
                                     const std::u16string& value);
    virtual bool WriteFavoriteValue(const std::u16string& name, const std::string& feature,
                                    const std::u16string& value);
    // True with the favourite's value.  A favourite without a value for the
    // feature answers false with the default and `usedDefault` set; a name
    // that is not stored answers false and leaves both untouched.
    virtual bool LoadFavorite(const std::u16string& name, const std::string& feature,
                              std::u16string& value, bool& usedDefault);
    virtual bool SetComment(const std::u16string& name, const std::u16string& comment);
    virtual bool GetComment(const std::u16string& name, std::u16string& comment);
    virtual bool GetDefaultFavoriteOption(const std::u16string& name, std::string& option);
    virtual const std::vector<std::string>& GetSavableFeatures();
    virtual bool GetFavoriteFeatures(const std::u16string& name,
                                     std::vector<std::string>& features);
    virtual bool IsDefaultValue(const std::string& feature, const std::u16string& value);
    virtual std::u16string GetDefaultValue(const std::string& feature);
    // The wide "DefaultOption" of the feature (GetDefaultValue).
    std::u16string GetDefaultOptionW(const std::string& feature) {
        return GetDefaultValue(feature);
    }

    // ---- Header and footer ----
    virtual bool ExcludeHeaderFooterFeatures(std::vector<std::string>& features);
    // When a favourite is applied without its header and footer features,
    // keeps the current header and footer where the favourite would disagree.
    virtual void MergeHeaderFooter(IFavoriteInterfaceForCstMsg& source,
                                   CFinalSolutionsInfo& solutions,
                                   std::vector<std::string>& touched, bool& changed);

    // ---- Construction steps ----
    virtual std::u16string GetFavoriteKeyPath(HANDLE printer);
    virtual bool InitializeFavoriteKey(const std::u16string& keyPath);
    virtual bool CheckFavoriteVersion(const std::u16string& keyPath);
    virtual void FilterSavableFeatures(std::vector<std::string>& features);
    // A feature marked "*Security:" "Encrypt": never kept in a favourite.
    bool IsSecretFeature(const std::string& feature) const;
    // Takes out of the stored favourites the secrets an older driver kept.
    void DropStoredSecrets();

    const std::u16string& GetKeyPath() const { return m_keyPath; }

  private:
    // Path of the favourite's sub-key; empty without a key path or name.
    std::u16string SubKeyPath(const std::u16string& name) const;
    // Stored, and either user-made or "Previous".
    bool IsWritable(const std::u16string& name);
    bool IsPrevious(const std::u16string& name);
    // Hex sub-key names of the favourites key; false when it does not open.
    bool EnumFavoriteSubKeys(std::vector<std::u16string>& subKeys);
    bool WriteOrder(const std::u16string& name, DWORD order);
    // The "Order" of a sub-key; false when it is missing or empty.
    bool ReadOrder(const std::u16string& subKey, DWORD& order);

    // Kept for the display framework's command flags (both start as 1).
    LONG m_enabled = 1;
    LONG m_commit = 1;
    std::u16string m_keyPath;
};

// Empties the shared list of savable features, so that the next command
// fills it again from its own model (a model change in the same process).
void ResetSavableFeatureList();

// The favourites entry of the printer, for the load-settings button that
// asks whether any favourite is stored: its key path and the names below it.
CFavoriteRegInfo LoadFavoriteRegInfo(HANDLE printer);

// One stored favourite as the favourites combo hands it to the constraint
// messages.
class CFavoriteFromReg : public IFavoriteInterfaceForCstMsg {
  public:
    CFavoriteFromReg(std::u16string name, IDataMgr* data) : m_name(std::move(name)), m_data(data) {}
    bool ReadValue(const std::string& feature, std::u16string& value) override;
    bool DeleteValue(const std::string& feature) override;

    const std::u16string& GetName() const { return m_name; }

  private:
    std::u16string m_name;
    IDataMgr* m_data;
};

// Builds the process's savable-feature list (empty until a command fills
// it); the module does it when it loads.
void BuildFavoriteSavableList();

}  // namespace Zqpf
