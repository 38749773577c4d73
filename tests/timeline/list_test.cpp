// The list container: links, sorted order among equal keys, removal under the cursor.
#include "base/list.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

// Exercises the list container: linking nodes at the tail or by key, aligning payloads, and
// stepping a cursor whose node has been removed. Payloads walks a list with an iterator and bounds
// the walk by the node count, because stepping past the tail leaves the cursor on the tail and
// gives no end signal. Its sorted flag has to match how the nodes were inserted, since
// LIST_SortedData and LIST_Data are the separate ways to reach the two kinds of payload. Every
// test initialises a list of its own, so none depends on another.
static std::vector<int> Payloads(const TList &list, bool sorted)
{
    std::vector<int> out;
    TListIterator it;
    LIST_First(&it, &list);
    for (std::uint32_t i = 0; i < list.count; i++) {
        int value;
        std::memcpy(&value, sorted ? LIST_SortedData(LIST_Current(&it)) : LIST_Data(LIST_Current(&it)),
                    sizeof value);
        out.push_back(value);
        LIST_Next(&it);
    }
    return out;
}

TEST(List, AppendAndRemoveKeepLinksConsistent)
{
    TList list;
    LIST_Init(&list);
    int a = 1, b = 2;
    TListNode *na = LIST_Append(&list, &a, sizeof a);
    EXPECT_EQ(list.first, na);
    EXPECT_EQ(list.last, na);
    EXPECT_EQ(na->prev, nullptr);
    EXPECT_EQ(na->next, nullptr);
    TListNode *nb = LIST_Append(&list, &b, sizeof b);
    LIST_Remove(&list, nb);  // removing the tail makes the head the tail
    EXPECT_EQ(list.last, na);
    EXPECT_EQ(na->next, nullptr);
    // With the only node gone, both ends have to become null, not just the count zero.
    LIST_Remove(&list, na);
    EXPECT_EQ(list.count, 0u);
    EXPECT_EQ(list.first, nullptr);
    EXPECT_EQ(list.last, nullptr);
    LIST_Clear(&list);
    EXPECT_EQ(list.count, 0u);
}

TEST(List, SortedInsertPutsNewestOfEqualKeysFirst)
{
    TList list;
    LIST_Init(&list);
    constexpr struct {
        unsigned key;
        // The extreme keys also pin unsigned comparison: taken as signed, 0xFFFFFFFF would be -1
        // and sort ahead of 0.
        int tag;
    } inserts[] = {{15, 1}, {5, 2}, {15, 3}, {20, 4}, {0xFFFFFFFFu, 5}, {0, 6}};
    // The first three inserts give tags 1, then 2 1, then 2 3 1, as the second key 15 goes ahead
    // of the first.
    for (const auto &in : inserts)
        LIST_InsertSorted(&list, &in.tag, sizeof in.tag, in.key);
    EXPECT_EQ(Payloads(list, true), (std::vector<int>{6, 2, 3, 1, 4, 5}));
    std::vector<unsigned> keys;
    for (TListNode *n = list.first; n; n = n->next)
        keys.push_back(LIST_Key(n));
    EXPECT_EQ(keys, (std::vector<unsigned>{0, 5, 15, 15, 20, 0xFFFFFFFFu}));
    LIST_Clear(&list);
}

// Payloads are read in place as the types they hold (the timeline keeps function pointers in them).
TEST(List, PayloadsAreAlignedForAnyType)
{
    TList list;
    LIST_Init(&list);
    const double value = 2.5;
    // This order inserts into an empty list, then at the head, then between two nodes.
    for (unsigned key : {3u, 1u, 2u}) {
        TListNode *sorted = LIST_InsertSorted(&list, &value, sizeof value, key);
        ASSERT_NE(sorted, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(LIST_SortedData(sorted)) % alignof(std::max_align_t), 0u);
        EXPECT_EQ(*static_cast<const double *>(LIST_SortedData(sorted)), value);
        EXPECT_EQ(LIST_Key(sorted), key);
    }
    TListNode *plain = LIST_Append(&list, &value, sizeof value);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(LIST_Data(plain)) % alignof(std::max_align_t), 0u);
    LIST_Clear(&list);
}

TEST(List, CursorSurvivesRemovalOfCurrentAndStopsAtTail)
{
    TList list;
    LIST_Init(&list);
    for (int v = 0; v < 4; v++)
        LIST_Append(&list, &v, sizeof v);
    TListIterator it;
    LIST_First(&it, &list);
    LIST_Next(&it);                            // at 1
    // The cursor still has to reach 2 from a node that is no longer linked.
    LIST_Remove(&list, LIST_Current(&it));     // remove 1 under the cursor
    LIST_Next(&it);                            // continues with 2
    EXPECT_EQ(*static_cast<int *>(LIST_CurrentData(&it)), 2);
    LIST_Next(&it);
    LIST_Next(&it);                            // past the tail: stays on 3
    EXPECT_EQ(*static_cast<int *>(LIST_CurrentData(&it)), 3);
    EXPECT_EQ(Payloads(list, false), (std::vector<int>{0, 2, 3}));
    LIST_Clear(&list);
}
