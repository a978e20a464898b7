// The products the management plug-in serves: the Larkfield LC-400 and LC-500
// families, five models each.  Each model answers to two product ids (its
// object identifier, and the same with ".1" appended), so every model has two
// rows with the same model name and sales product code.  The text columns end
// with a null entry, as the host's factory base reads them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kelmgmt {

inline constexpr size_t kProductRows = 20;

extern const char* const kProductIds[kProductRows + 1];
extern const char* const kModelNames[kProductRows + 1];
extern const char* const kSalesProductIds[kProductRows + 1];
extern const bool kProductFlags[kProductRows];
// The network server types of the family's print servers, ended by 0.
extern const uint16_t kServerTypes[3];

// The identifier of this plug-in's device factory.
inline constexpr const char kFactoryGuid[] = "e5547cf6-12bd-49c2-9145-81987ac81b7b";
// The identifier of the driver-settings interface a device hands out.
inline constexpr const char kDriverSettingsInterfaceId[] = "8efe57fc-385f-45a3-953d-343e38e74912";

}  // namespace kelmgmt
