/*
 * Constant columns that describe the products, joined only by row index: entry i of the ids, model
 * names, sales ids and flags belongs to one product. A model added or moved must therefore change
 * at the same place in each column, with kProductRows raised by two per added model. Too many
 * entries fail to compile, but missing ones are silently filled with null or false.
 */
#include "mgmt/product_table.h"

namespace kelmgmt {

// Object identifiers under the enterprise number set aside for documentation,
// which no real device answers with.
#define KEL_OID "1.3.6.1.4.1.32473.2.1."
// Adjacent literals are joined, so the argument must be a string literal: "450" fills rows 6 and
// 7, ending in "450#HNW150" and "450.1#HNW150".
#define KEL_PAIR(model) KEL_OID model "#HNW150", KEL_OID model ".1#HNW150"

const char* const kProductIds[kProductRows + 1] = {
    KEL_PAIR("420"), KEL_PAIR("430"), KEL_PAIR("440"), KEL_PAIR("450"),
    KEL_PAIR("460"), KEL_PAIR("520"), KEL_PAIR("530"), KEL_PAIR("540"),
    KEL_PAIR("550"), KEL_PAIR("560"), nullptr,
};

#undef KEL_PAIR
#undef KEL_OID
// Repeats a value to stay in step with the two rows KEL_PAIR makes.
#define KEL_TWICE(text) text, text

const char* const kModelNames[kProductRows + 1] = {
    KEL_TWICE("LC-420"),
    KEL_TWICE("LC-430"),
    KEL_TWICE("LC-440"),
    KEL_TWICE("LC-450"),
    KEL_TWICE("LC-460"),
    KEL_TWICE("LC-520"),
    KEL_TWICE("LC-530"),
    KEL_TWICE("LC-540"),
    KEL_TWICE("LC-550"),
    KEL_TWICE("LC-560"),
    nullptr,
};

const char* const kSalesProductIds[kProductRows + 1] = {
    KEL_TWICE("L420#HNW150"),
    KEL_TWICE("L430#HNW150"),
    KEL_TWICE("L440#HNW150"),
    KEL_TWICE("L450#HNW150"),
    KEL_TWICE("L460#HNW150"),
    KEL_TWICE("L520#HNW150"),
    KEL_TWICE("L530#HNW150"),
    KEL_TWICE("L540#HNW150"),
    KEL_TWICE("L550#HNW150"),
    KEL_TWICE("L560#HNW150"),
    nullptr,
};

#undef KEL_TWICE

// No end marker here, so readers must stop at kProductRows.
const bool kProductFlags[kProductRows] = {true, true, true, true, true, true, true,
                                          true, true, true, true, true, true, true,
                                          true, true, true, true, true, true};

const uint16_t kServerTypes[3] = {0x8C40, 0x8C41, 0};

}  // namespace kelmgmt
