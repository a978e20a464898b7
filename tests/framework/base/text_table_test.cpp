// The flat table of feature and slot names: every key inserted is found
// through the table's growth, a key that differs in a byte or in length is
// not, a second insert of a key keeps the first value, and a cleared table
// finds nothing.

#include "framework/base/text_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(TextTable, FindsWhatWasInsertedAndNothingElse) {
    Zqpf::CTextTable<int> table;
    EXPECT_EQ(table.Find("F0001"), nullptr);
    std::vector<std::string> keys;
    for (int i = 0; i < 3000; ++i) keys.push_back("F" + std::to_string(i) + (i % 7 ? "" : "Long"));
    std::vector<int> values(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) EXPECT_TRUE(table.Insert(keys[i], &values[i]));
    int other = 0;
    EXPECT_TRUE(table.Insert("", &other));  // an empty name is a key like any other
    EXPECT_EQ(table.Size(), keys.size() + 1);
    for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(table.Find(keys[i]), &values[i]) << keys[i];
    EXPECT_EQ(table.Find(""), &other);
    for (const char* missing : {"F3000", "F1x", "F0", "F00", "F1Long", "F7Lon", "f1"})
        EXPECT_EQ(table.Find(missing), nullptr) << missing;
    EXPECT_FALSE(table.Insert(keys[5], &other));
    EXPECT_EQ(table.Find(keys[5]), &values[5]);
    EXPECT_FALSE(table.Insert("F99999", nullptr));
    table.Clear();
    EXPECT_EQ(table.Size(), 0u);
    EXPECT_EQ(table.Find(keys[5]), nullptr);
}

}  // namespace
