// The translation between the public item codes of the settings-exchange
// escape and item IDs.  A static, read-only table of ranges, each with its
// list of {public code, item ID} pairs; shared by every thread.
#pragma once

#include "platform/types.h"

namespace Zqpf {

struct ItemCodePair {
    WORD publicCode;
    WORD itemId;
};

struct ItemCodeRange {
    const ItemCodePair* pairs;  // ended by {0, 0}
    WORD first;
    WORD last;
};

// Ended by an all-zero entry.
extern const ItemCodeRange ItemCodeMap[];

// The item ID of the first pair with the code in the first range that holds
// it; 0 for a code outside every range or without a pair.
WORD PublicCodeToItemId(WORD publicCode);
// The public code of the first pair, in table order, naming the ID; 0 when
// none does.
WORD ItemIdToPublicCode(WORD itemId);

}  // namespace Zqpf
