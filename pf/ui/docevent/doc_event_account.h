// The account service's web page that a document may open for its user:
// the address is the model's "SpecifyURL" with the user's name appended,
// and only a plain web address is ever handed to the shell.
#pragma once

#include <string>

#include "platform/types.h"

namespace Zqpf {

class CJobInfoBlock;
class IDeviceModelMgr;

// No address the setting can hold comes near this length.
constexpr size_t kMaxAccountWebAddressChars = 2048;

// An "http://" or "https://" address with a host, without blanks, control
// characters or backslashes, and not over-long.
bool IsAccountWebAddressAcceptable(const std::u16string& address);

// "SpecifyURL" followed by "?zqid=" and the URL-encoded UTF-8 of the job's
// user: the prompt's job owner, the tool's or typed job owner, or the
// spooler's user name.  False when the settings say no page or there is no
// user to name ("UnknownUser" counts as none).
bool BuildAccountWebAddress(IDeviceModelMgr* view, const CJobInfoBlock& jobInfo,
                            std::u16string& address);

}  // namespace Zqpf
