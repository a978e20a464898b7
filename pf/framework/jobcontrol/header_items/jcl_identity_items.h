// The items that put the job's identity into the header: the print date and
// time and the document name as comments (PCL XL only), the host address's
// ready-made attribute text, the computer name, the login user name, the
// job owner, the billing account with its password and the notification
// address.  Also the encoder for passwords that go to the accounting tool.
//
// Passwords are only ever written in the encoded form the account record
// keeps them in.
#pragma once

#include <ctime>
#include <string>

#include "framework/jobcontrol/header_items/jcl_item.h"
#include "platform/types.h"

namespace Zqpf {

class IDeviceModelMgr;
class CJobInfoBlock;

// ---- Reads the identity and document items share ---------------------------------

// The decimal number at the start of the first value of a "*MaxLength:"
// attribute, kept to 16 bits; false when the attribute cannot be read.
bool ReadOptionMaxLength(IDeviceModelMgr* manager, const std::string& feature,
                         const std::string& option, WORD& limit);
bool ReadFeatureMaxLength(IDeviceModelMgr* manager, const std::string& feature, WORD& limit);

// A job-owner information text (items 27 to 33) that the job-owner-name
// helper supplied: false when the item is longer than `bufferBytes` or the
// flag-checked read refuses it.
bool ReadOwnerInfoText(const CJobInfoBlock* block, LONG item, DWORD bufferBytes,
                       std::u16string& text);

// ---- Items ---------------------------------------------------------------------

// "@PJL COMMENT DATE=mm/dd/yyyy" and "@PJL COMMENT TIME=hh:mm:ss" from one
// reading of the local clock; PCL XL only.
class CJclItem_DATETIME : public CJclItem {
  public:
    using CJclItem::CJclItem;
    bool Write(std::string& output) override;

  protected:
    // The local date and time; false when the clock cannot be read.
    virtual bool ReadClock(std::tm& now);
};

// "@PJL COMMENT DNAME=" with the document name of item 2; PCL XL only.  A
// cut the text rule makes is kept in the block, so every later item sees
// the same name.
class CJclItem_DNAME : public CJclItem {
  public:
    using CJclItem::CJclItem;
    bool Write(std::string& output) override;
};

// The host address's job-control text (item 15) as it stands.
class CJclItem_JOBATTRTEXT : public CJclItem {
  public:
    using CJclItem::CJclItem;
    bool Write(std::string& output) override;
};

// "CNAM": the computer name, "UnknownHost" when it fails its rules.
class CJclItem_CNAM : public CJclItem {
  public:
    using CJclItem::CJclItem;
    bool Write(std::string& output) override;
};

// "LUNA": the login user name, or the helper's text for it.
class CJclItem_LUNA : public CJclItem {
  public:
    using CJclItem::CJclItem;
    bool Write(std::string& output) override;
};

// "JOAU": the job owner, when accounting is on.
class CJclItem_JOAU : public CJclItem {
  public:
    using CJclItem::CJclItem;
    bool Write(std::string& output) override;
    // The owner name from the account record, or the login user name;
    // `fromLogin` says which.
    void SelectOwnerText(std::u16string& text, bool& fromLogin);
    void WriteOwner(std::string& output, std::u16string text, bool fromLogin);
};

// "ACID" and "ACEP": the billing ID and its password (in its stored,
// encoded form).
class CJclItem_ACID : public CJclItem {
  public:
    using CJclItem::CJclItem;
    bool Write(std::string& output) override;
};

// "JCRQ": the notification mail address (item 21).
class CJclItem_JCRQ : public CJclItem {
  public:
    using CJclItem::CJclItem;
    bool Write(std::string& output) override;
};

// ---- Password encoding for the accounting tool --------------------------------------

constexpr size_t kSecretTextBufferBytes = 128;
constexpr size_t kSecretTextMaxBytes = 64;

// Scrambles the text's bytes with the program's keyed scrambler and writes
// them Base64-encoded and terminated into `output` (kSecretTextBufferBytes
// bytes).  1 on success; 0, with the output untouched, for no text, an
// empty one or one longer than kSecretTextMaxBytes.
int ScrambleSecretText(const char* text, char* output);

}  // namespace Zqpf
