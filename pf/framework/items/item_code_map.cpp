// The public-code table is written as runs of consecutive codes; each pair
// list is expanded from its runs at compile time, and the expansion stops
// the build when a list's pair count is not the one its range declares.

#include "framework/items/item_code_map.h"

#include <array>
#include <cstddef>

namespace Zqpf {
namespace {

// Public codes first..last map to item IDs id, id + 1, ...
struct Run {
    WORD first;
    // Inclusive, so a run of a single code has first equal to last.
    WORD last;
    // The ID of the first code; the others count up from it. {289, 290, 1832} maps 289 to 1832 and
    // 290 to 1833.
    WORD id;
};

// N is the number of pairs the caller declares, R is deduced from the run table. The array has one
// element more than N for the terminator.
template <std::size_t N, std::size_t R>
constexpr std::array<ItemCodePair, N + 1> Expand(const Run (&runs)[R]) {
    std::array<ItemCodePair, N + 1> pairs{};
    std::size_t k = 0;
    for (const Run& run : runs) {
        // The counter is a DWORD, so a run ending at 0xFFFF would still terminate; a WORD would
        // wrap to 0 and loop on.
        for (DWORD code = run.first; code <= run.last; ++code) {
            // A throw that is reached during constant evaluation makes the initialiser of a
            // constexpr array invalid, which is how a wrong count becomes a compile error.
            if (k >= N) throw "more pairs than declared";
            pairs[k++] = {static_cast<WORD>(code), static_cast<WORD>(run.id + (code - run.first))};
        }
    }
    if (k != N) throw "fewer pairs than declared";
    // Both lookups stop at public code 0, so 0 cannot be used as a public code.
    pairs[N] = {0, 0};
    return pairs;
}

constexpr Run kRuns1[] = {{1, 25, 1}};
// Most codes here equal their item ID; 289 and 290 are the exception and split the run. The pieces
// add up to 32 + 2 + 13 = 47 pairs.
constexpr Run kRuns2[] = {{257, 288, 257}, {289, 290, 1832}, {291, 303, 291}};
constexpr Run kRuns3[] = {
    {304, 336, 304}, {337, 337, 1829}, {338, 346, 338}, {347, 347, 1831}, {348, 351, 348}};
constexpr Run kRuns4[] = {{352, 377, 352}, {378, 378, 1830}, {379, 399, 379}};
constexpr Run kRuns5[] = {{400, 414, 400}, {415, 434, 1834}, {435, 447, 435}};
// The IDs jump from 455 to 458; 456 and 457 belong to codes 1037 and 1055 in kRuns13.
constexpr Run kRuns6[] = {{4097, 4104, 448}, {4105, 4129, 458}};
constexpr Run kRuns7[] = {{449, 462, 1281}, {463, 463, 4129}, {464, 499, 1296}, {500, 512, 1335}};
// Codes 981 to 983 have no item, so the list has 22 pairs while its range spans 25 codes.
constexpr Run kRuns8[] = {{961, 980, 1348}, {984, 985, 1371}};
constexpr Run kRuns9[] = {
    {513, 548, 1793}, {549, 552, 1855}, {553, 568, 1861}, {569, 569, 1878}, {571, 578, 1880}};
constexpr Run kRuns10[] = {{2305, 2560, 2305}};
constexpr Run kRuns11[] = {{769, 800, 4097}, {801, 810, 4353}, {811, 812, 4366},
                           {813, 822, 4130}, {823, 823, 4368}, {824, 825, 4140},
                           {826, 826, 4369}, {827, 829, 4142}, {830, 831, 4370}};
constexpr Run kRuns12[] = {{897, 928, 4609}};
constexpr Run kRuns13[] = {{1025, 1025, 5121}, {1026, 1026, 1333}, {1027, 1027, 5123},
                           {1028, 1028, 1332}, {1029, 1029, 4365}, {1030, 1031, 5126},
                           {1032, 1032, 1334}, {1033, 1036, 5129}, {1037, 1037, 456},
                           {1038, 1042, 5134}, {1043, 1044, 1859}, {1045, 1054, 5141},
                           {1055, 1055, 457},  {1056, 1057, 5152}, {1058, 1058, 4363},
                           {1059, 1061, 5155}, {1062, 1062, 4364}, {1063, 1116, 5159}};
// IDs can continue across distant runs: 1341 to 1415 end at 6219 and 1557 goes on with 6220. The
// codes between the runs, such as 1282 to 1296, have no item.
constexpr Run kRuns14[] = {
    {1281, 1281, 8201}, {1297, 1298, 8202}, {1307, 1310, 8204}, {1311, 1320, 5889},
    {1321, 1330, 5909}, {1331, 1340, 5929}, {1341, 1415, 6145}, {1416, 1425, 6401},
    {1426, 1429, 8208}, {1430, 1439, 5899}, {1536, 1545, 5919}, {1546, 1555, 5939},
    {1556, 1556, 8212}, {1557, 1661, 6220}, {1662, 1671, 6411}, {1672, 1674, 8213}};
constexpr Run kRuns15[] = {{36865, 36868, 29186}, {36869, 36869, 29185}, {36870, 36874, 29190}};
// Two blocks of codes, from 8193 and from 9473, interleave in their IDs: 8198 is 29200, 9473 is
// 29201 and 8199 is 29202.
constexpr Run kRuns16[] = {
    {8193, 8198, 29195}, {8199, 8215, 29202}, {8216, 8216, 29221}, {8217, 8231, 29231},
    {8232, 8233, 29247}, {8234, 8239, 29252}, {8240, 8241, 29259}, {8242, 8242, 29262},
    {8243, 8244, 29264}, {8245, 8245, 29275}, {9473, 9473, 29201}, {9474, 9475, 29219},
    {9476, 9484, 29222}, {9485, 9485, 29246}, {9486, 9488, 29249}, {9489, 9489, 29258},
    {9490, 9490, 29261}, {9491, 9491, 29263}, {9492, 9500, 29266}, {9502, 9502, 29306}};

// The template argument is the pair count, not the width of the range, and has to be changed
// together with the runs. The arrays have static storage, so the pointers in ItemCodeMap stay
// valid.
constexpr auto kPairs1 = Expand<25>(kRuns1);
constexpr auto kPairs2 = Expand<47>(kRuns2);
constexpr auto kPairs3 = Expand<48>(kRuns3);
constexpr auto kPairs4 = Expand<48>(kRuns4);
constexpr auto kPairs5 = Expand<48>(kRuns5);
constexpr auto kPairs6 = Expand<33>(kRuns6);
constexpr auto kPairs7 = Expand<64>(kRuns7);
constexpr auto kPairs8 = Expand<22>(kRuns8);
constexpr auto kPairs9 = Expand<65>(kRuns9);
constexpr auto kPairs10 = Expand<256>(kRuns10);
constexpr auto kPairs11 = Expand<63>(kRuns11);
constexpr auto kPairs12 = Expand<32>(kRuns12);
constexpr auto kPairs13 = Expand<92>(kRuns13);
constexpr auto kPairs14 = Expand<275>(kRuns14);
constexpr auto kPairs15 = Expand<10>(kRuns15);
constexpr auto kPairs16 = Expand<82>(kRuns16);

}  // namespace

// Entry 6 stands before entry 7: the reverse translation scans in this order.
const ItemCodeRange ItemCodeMap[] = {{kPairs1.data(), 0x0001, 0x0019},
                                     {kPairs2.data(), 0x0101, 0x012F},
                                     {kPairs3.data(), 0x0130, 0x015F},
                                     {kPairs4.data(), 0x0160, 0x018F},
                                     {kPairs5.data(), 0x0190, 0x01BF},
                                     {kPairs6.data(), 0x1001, 0x1021},
                                     {kPairs7.data(), 0x01C1, 0x0200},
                                     {kPairs8.data(), 0x03C1, 0x03D9},
                                     {kPairs9.data(), 0x0201, 0x0242},
                                     {kPairs10.data(), 0x0901, 0x0A00},
                                     {kPairs11.data(), 0x0301, 0x033F},
                                     {kPairs12.data(), 0x0381, 0x03A0},
                                     {kPairs13.data(), 0x0401, 0x045C},
                                     {kPairs14.data(), 0x0501, 0x068A},
                                     {kPairs15.data(), 0x9001, 0x900A},
                                     {kPairs16.data(), 0x2001, 0x251E},
                                     {nullptr, 0, 0}};

WORD PublicCodeToItemId(WORD publicCode) {
    // The entry with null pairs ends the table. Code 0 lies in none of the ranges and so answers
    // 0.
    for (const ItemCodeRange* range = ItemCodeMap; range->pairs != nullptr; ++range) {
        if (publicCode < range->first || publicCode > range->last) continue;
        for (const ItemCodePair* pair = range->pairs; pair->publicCode != 0; ++pair) {
            if (pair->publicCode == publicCode) return pair->itemId;
        }
        // The ranges do not overlap, so a code missing from its own range is in no other: 981
        // falls within 961 to 985, matches no pair and answers 0 at once. A new range that
        // overlapped an earlier one would be hidden by this return.
        return 0;
    }
    return 0;
}

// The first and last fields bound public codes and say nothing about IDs, so the lists are
// searched pair by pair until one matches. ID 1333 is found in the thirteenth list and gives 1026.
WORD ItemIdToPublicCode(WORD itemId) {
    // 0 stands for no item in both directions.
    if (itemId == 0) return 0;
    for (const ItemCodeRange* range = ItemCodeMap; range->pairs != nullptr; ++range) {
        for (const ItemCodePair* pair = range->pairs; pair->publicCode != 0; ++pair) {
            if (pair->itemId == itemId) return pair->publicCode;
        }
    }
    return 0;
}

}  // namespace Zqpf
