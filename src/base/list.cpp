// Doubly linked list over MEM_GetMem blocks.
#include "base/list.h"

#include "base/mem.h"

#include <cstddef>
#include <cstring>

// Payloads start on a boundary of the strictest alignment (blocks are 64-byte aligned, the links 16
// bytes), so a payload holding a pointer or a double is read in place; a sorted node's key takes a
// slot of that size before its payload.
static constexpr std::uint32_t LIST_LinkBytes = sizeof(TListNode);
static constexpr std::uint32_t LIST_KeyBytes = sizeof(std::uint32_t);
// With an alignment of 16, the key fills bytes 16 to 19 of the node and the sorted payload starts
// at byte 32.
static constexpr std::uint32_t LIST_KeySlot = alignof(std::max_align_t);
static_assert(LIST_LinkBytes % alignof(std::max_align_t) == 0, "the payload after the links is aligned");

// Resets the fields without freeing nodes, so a filled list must go through LIST_Clear instead.
TList *LIST_Init(TList *list)
{
    list->count = 0;
    list->first = nullptr;
    list->last = nullptr;
    return list;
}

TListNode *LIST_Append(TList *list, const void *source, std::uint32_t size)
{
    TListNode *node = static_cast<TListNode *>(MEM_GetMem(LIST_LinkBytes + size));
    // Leaving before any link changes keeps the list as it was.
    if (!node)
        return nullptr;
    if (size)
        std::memcpy(LIST_Data(node), source, size);
    node->next = nullptr;
    node->prev = list->last;
    if (list->last) {
        list->last->next = node;
        list->last = node;
    } else {
        list->first = list->last = node;
    }
    list->count++;
    return node;
}

// Walks linearly from the head and reads a key from each node it passes, so a list must not mix
// these nodes with LIST_Append's.
TListNode *LIST_InsertSorted(TList *list, const void *source, std::uint32_t size, std::uint32_t key)
{
    TListNode *node = static_cast<TListNode *>(MEM_GetMem(LIST_LinkBytes + LIST_KeySlot + size));
    if (!node)
        return nullptr;
    std::memcpy(LIST_Data(node), &key, LIST_KeyBytes);
    if (size)
        std::memcpy(LIST_SortedData(node), source, size);

    TListNode *visited = list->first;
    // Inserting 5 into 2, 5, 9 passes 2 and stops at the old 5, so the new node lands between
    // them.
    while (visited && LIST_Key(visited) < key)
        visited = visited->next;

    if (!visited) {  // passed the tail (or the list is empty): the node becomes the last
        node->next = nullptr;
        node->prev = list->last;
        if (list->last)
            list->last->next = node;
        else
            list->first = node;
        list->last = node;
    } else {
        node->next = visited;
        // Must be read before visited->prev is redirected to the new node below.
        node->prev = visited->prev;
        if (visited->prev)
            visited->prev->next = node;
        else
            list->first = node;
        visited->prev = node;
    }
    list->count++;
    return node;
}

// The node must belong to this list, which is not checked; its memory is gone on return.
void LIST_Remove(TList *list, TListNode *node)
{
    if (node == list->first) {
        if (node == list->last) {
            list->first = list->last = nullptr;
        } else {
            list->first = node->next;
            list->first->prev = nullptr;
        }
    } else {
        // A node other than the head has a predecessor, so only next needs a null test.
        if (node->next)
            node->next->prev = node->prev;
        node->prev->next = node->next;
        if (node == list->last)
            list->last = node->prev;
    }
    MEM_FreeMem(node);
    list->count--;
}

void LIST_Clear(TList *list)
{
    TListNode *node = list->first;
    while (node) {
        // Fetched first, because the links vanish with the block.
        TListNode *next = node->next;
        MEM_FreeMem(node);
        node = next;
    }
    LIST_Init(list);
}

void LIST_First(TListIterator *iterator, const TList *list)
{
    iterator->current = list->first;
    // Saving the successor now lets the caller remove the current node before LIST_Next; removing
    // the successor itself would leave this pointer stale.
    iterator->following = list->first ? list->first->next : nullptr;
}

void LIST_Next(TListIterator *iterator)
{
    // At the tail the cursor stays put instead of becoming null, so a walk needs its own end test,
    // such as the count. A node appended after the cursor reached the tail is not visited.
    if (iterator->following) {
        iterator->current = iterator->following;
        iterator->following = iterator->current->next;
    }
}

TListNode *LIST_Current(const TListIterator *iterator)
{
    return iterator->current;
}

void *LIST_Data(TListNode *node)
{
    return reinterpret_cast<unsigned char *>(node) + LIST_LinkBytes;
}

void *LIST_CurrentData(const TListIterator *iterator)
{
    // Null here means the list was empty when LIST_First ran.
    return iterator->current ? LIST_Data(iterator->current) : nullptr;
}

std::uint32_t LIST_Key(TListNode *node)
{
    std::uint32_t key;
    std::memcpy(&key, LIST_Data(node), LIST_KeyBytes);
    return key;
}

void *LIST_SortedData(TListNode *node)
{
    // Valid only for nodes from LIST_InsertSorted, since plain nodes have no key slot to skip.
    return static_cast<unsigned char *>(LIST_Data(node)) + LIST_KeySlot;
}
