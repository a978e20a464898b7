// The check of a layout against its dialog templates: every display of the
// two sheets names a template its libraries hold, the template can be made,
// and every "Resource" and "Title" item its controls name is in it.  The
// host runs it before it shows a sheet, the tests over the sample model.
#pragma once

#include <string>
#include <vector>

#include "platform/types.h"

namespace Zqpf {

class IDataMgr;

// One message per problem, each naming the display, the control and the
// number concerned; empty when the layout and the templates agree.
// `hierarchy` is "DOCPROP", "DEVPROP" or empty for both.
std::vector<std::string> CheckLayoutTemplates(IDataMgr* data, const std::string& hierarchy);

// The library list (wide) and number of an element's resource attribute
// ("Resource", "Title", "Name"); false when it does not resolve.
bool GetLayoutResourceId(IDataMgr* data, const std::string& element, const std::string& attribute,
                         std::u16string& library, UINT& id);

}  // namespace Zqpf
