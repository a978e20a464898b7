/*
 * Checks two containers that keep a list of NUL-terminated strings, closed by an empty one, in a
 * buffer of fixed size. One helper builds such a list as raw bytes and another reads a container's
 * bytes back, so that whole layouts can be compared, NULs included. The plain list is tested by
 * appending, walking and indexing. The pair list is filled through Assign and asked for values by
 * key, with pairs either joined by a separator or given as alternating strings.
 */
#include "framework/base/multi_sz.h"

#include <gtest/gtest.h>

#include <string>

using Zqps::CMultiSzA;
using Zqps::CMultiSzPairA;

namespace {

// A multi-string literal: the strings with their NULs and the closing one.
std::string Multi(std::initializer_list<const char*> strings) {
    std::string text;
    for (const char* s : strings) {
        // Appending a C string stops before its NUL, so the NUL is added separately. An empty
        // string in the middle would read as the end of the list.
        text += s;
        text += '\0';
    }
    text += '\0';
    return text;
}

// The length is passed because a plain C-string conversion would stop at the first NUL. UsedBytes
// leaves out the closing NUL, hence the + 1: "one" and "two" use 8 bytes and 9 are compared.
std::string Listed(const CMultiSzA& list) {
    return std::string(list.Buffer(), list.UsedBytes() + 1);
}

}  // namespace

TEST(MultiSzA, AddFillsTheBufferToItsLastByteAndNoFurther) {
    CMultiSzA list;
    // A string costs its length plus its NUL, and the closing NUL must fit too: 3071 + 2 = 3073 is
    // one byte too many, while 3070 + 2 = 3072 fits exactly.
    EXPECT_FALSE(list.Add(std::string(3071, 'a').c_str()));
    EXPECT_EQ(list.Count(), 0);
    EXPECT_TRUE(list.Add(std::string(3070, 'a').c_str()));
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.UsedBytes(), 3071u);
    EXPECT_FALSE(list.Add("b"));

    CMultiSzA other;
    EXPECT_FALSE(other.Add(nullptr));
    EXPECT_FALSE(other.Add(""));
    EXPECT_TRUE(other.Add("one"));
    EXPECT_TRUE(other.Add("two"));
    EXPECT_EQ(Listed(other), Multi({"one", "two"}));
}

TEST(MultiSzA, AddListAppendsWholeListsOnly) {
    CMultiSzA list;
    ASSERT_TRUE(list.Add("first"));
    const std::string more = Multi({"b", "cc"});
    EXPECT_TRUE(list.AddList(more.data()));
    EXPECT_EQ(list.Count(), 3);
    EXPECT_EQ(Listed(list), Multi({"first", "b", "cc"}));
    EXPECT_STREQ(list.GetAt(2), "cc");
    EXPECT_TRUE(list.Add("d")) << "appending goes on behind the added list";
    EXPECT_STREQ(list.GetAt(3), "d");
    EXPECT_FALSE(list.AddList(nullptr));

    // The free space must hold the list with its closing empty string.
    CMultiSzA full;
    // This is 3064 characters. With its two NULs the list takes 3066 bytes, which together with
    // the 6 used makes exactly 3072; the extra "y" makes it 3073 and the list is refused with
    // nothing appended.
    const std::string big(3072 - 6 - 2, 'x');
    ASSERT_TRUE(full.Add("first"));  // 6 bytes used
    EXPECT_FALSE(full.AddList(Multi({(big + "y").c_str()}).data()));
    EXPECT_EQ(full.Count(), 1);
    EXPECT_TRUE(full.AddList(Multi({big.c_str()}).data()));
    EXPECT_EQ(full.Count(), 2);
    EXPECT_EQ(full.UsedBytes(), 3071u);
}

TEST(MultiSzA, IterationLookupAndIndex) {
    CMultiSzA one;
    ASSERT_TRUE(one.Add("only"));
    EXPECT_EQ(one.Next(), nullptr);
    EXPECT_STREQ(one.Current(), "") << "the cursor rests on the closing empty string";
    // Calling Next at the end is harmless: the cursor stays on the closing string.
    EXPECT_EQ(one.Next(), nullptr);

    CMultiSzA list;
    for (const char* s : {"a", "Bb", "c"}) ASSERT_TRUE(list.Add(s));
    EXPECT_STREQ(list.Current(), "a");
    EXPECT_STREQ(list.Next(), "Bb");
    EXPECT_STREQ(list.Next(), "c");
    EXPECT_EQ(list.Next(), nullptr);
    EXPECT_TRUE(list.Contains("Bb"));
    EXPECT_FALSE(list.Contains("bb"));
    EXPECT_FALSE(list.Contains("B"));
    EXPECT_FALSE(list.Contains(nullptr));
    EXPECT_EQ(list.GetAt(-1), nullptr);
    EXPECT_STREQ(list.GetAt(0), "a");
    EXPECT_STREQ(list.GetAt(2), "c");
    EXPECT_EQ(list.GetAt(3), nullptr);

    CMultiSzA copy = list;
    EXPECT_STREQ(copy.GetAt(1), "Bb");
    EXPECT_NE(copy.GetAt(1), list.GetAt(1)) << "a copy reads its own buffer";
}

TEST(MultiSzPairA, SeparatedPairsGiveTheirValues) {
    CMultiSzPairA pairs('=');
    const std::string text = Multi({"a=1", "b=2"});
    pairs.Assign(text.data());
    // Count takes keys and values separately, giving 4 for two pairs, whereas GetAt counts pairs
    // and treats a negative index as the first.
    EXPECT_EQ(pairs.Count(), 4);
    EXPECT_STREQ(pairs.GetValue("b"), "2");
    EXPECT_STREQ(pairs.GetValue("a"), "1");
    EXPECT_EQ(pairs.GetValue("c"), nullptr);
    EXPECT_EQ(pairs.GetValue(nullptr), nullptr);
    EXPECT_TRUE(pairs.Contains("a"));
    EXPECT_FALSE(pairs.Contains("x"));
    EXPECT_STREQ(pairs.GetAt(-1), "a=1");
    EXPECT_STREQ(pairs.GetAt(1), "b=2");
    EXPECT_EQ(pairs.GetAt(2), nullptr);
    EXPECT_FALSE(pairs.Add("c=3"));
    EXPECT_FALSE(pairs.AddList(text.data()));

    // A value that spells a later key is found first, and is no key.
    CMultiSzPairA shadowed('=');
    shadowed.Assign(Multi({"x=y", "y=1"}).data());
    EXPECT_EQ(shadowed.GetValue("y"), nullptr);
    EXPECT_TRUE(shadowed.Contains("y"));

    // An empty value does not end the walk.
    CMultiSzPairA empty('=');
    empty.Assign(Multi({"a=", "b=2"}).data());
    // An empty value comes back as "", which callers can tell from the nullptr of a missing key.
    EXPECT_STREQ(empty.GetValue("a"), "");
    EXPECT_STREQ(empty.GetValue("b"), "2");
}

TEST(MultiSzPairA, AlternatingKeysAndValues) {
    CMultiSzPairA pairs;
    // The temporary text dies with this statement, so the lookups below rely on the object holding
    // its own copy.
    pairs.Assign(Multi({"k1", "v1", "k2", "v2"}).data());
    EXPECT_EQ(pairs.Count(), 4);
    EXPECT_STREQ(pairs.GetValue("k2"), "v2");
    EXPECT_EQ(pairs.GetValue("v1"), nullptr) << "a value is no key";
    EXPECT_STREQ(pairs.GetAt(1), "k2");
    EXPECT_EQ(pairs.GetAt(2), nullptr);
    EXPECT_STREQ(pairs.Current(), "k1");
    EXPECT_STREQ(pairs.Next(), "k2");
    EXPECT_EQ(pairs.Next(), nullptr);
    EXPECT_STREQ(pairs.Current(), "");

    CMultiSzPairA dangling;
    dangling.Assign(Multi({"k1", "v1", "k2"}).data());
    EXPECT_EQ(dangling.GetValue("k2"), nullptr) << "a last key without a value";
}

TEST(MultiSzPairA, AssignRefusesWhatDoesNotFitWhole) {
    CMultiSzPairA pairs('=');
    pairs.Assign(Multi({"a=1"}).data());
    // The list needs 3071 + 2 + 1 = 3074 bytes. The first string alone would fit, but no part of
    // the list is kept.
    pairs.Assign(Multi({std::string(3070, 'k').c_str(), "z"}).data());
    EXPECT_EQ(pairs.Count(), 0);
    EXPECT_EQ(pairs.GetValue("a"), nullptr) << "the old list is gone";
    EXPECT_STREQ(pairs.Buffer(), "");

    pairs.Assign(Multi({std::string(3070, 'k').c_str()}).data());
    // One entry counts as 2 here even though it holds no separator.
    EXPECT_EQ(pairs.Count(), 2);
    pairs.Assign(nullptr);
    EXPECT_EQ(pairs.Count(), 0);
    pairs.Assign("");
    EXPECT_EQ(pairs.Count(), 0);
}
