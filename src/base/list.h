// The engine's one general container: a doubly linked list of nodes that carry a by-value copy of a
// caller's block of bytes, plain or sorted by an unsigned key, with a cursor that lets the caller
// remove the current node while walking. Not thread-safe; each list has one owner.
#pragma once
#include <cstdint>

struct TListNode {
    TListNode *prev;  // node before, null at the head
    TListNode *next;  // node after, null at the tail
    // payload follows, aligned for any type (sorted lists: a 32-bit key in a slot of that alignment,
    // then the payload)
};

struct TList {
    std::uint32_t count;  // nodes reachable from first through next
    TListNode *first;
    TListNode *last;
};

struct TListIterator {
    TListNode *current;
    TListNode *following;  // node after current when the cursor reached it
};

TList *LIST_Init(TList *list);
// Appends a copy of `size` bytes; returns the new node, or null when memory ran out (not linked).
TListNode *LIST_Append(TList *list, const void *source, std::uint32_t size);
// Inserts before the first node whose key is >= key (so the newest of equal keys comes first).
TListNode *LIST_InsertSorted(TList *list, const void *source, std::uint32_t size, std::uint32_t key);
void LIST_Remove(TList *list, TListNode *node);
void LIST_Clear(TList *list);
void LIST_First(TListIterator *iterator, const TList *list);
void LIST_Next(TListIterator *iterator);
TListNode *LIST_Current(const TListIterator *iterator);
// The address right after the two links: the payload, or in a sorted list the key.
void *LIST_Data(TListNode *node);
void *LIST_CurrentData(const TListIterator *iterator);
// Sorted lists: the key and the payload after it (aligned for any type).
std::uint32_t LIST_Key(TListNode *node);
void *LIST_SortedData(TListNode *node);
