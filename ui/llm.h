// Doubly linked lists of fixed-size movable items with a stack of walk cursors, so that a table
// can be walked while a nested walk of the same table is in progress.
#pragma once

#include "zrwin.h"

// A walk cursor: one per walk in progress, the innermost on top of the list's stack.
struct LLM_WALK {
    LLM_WALK* below;     // the cursor under this one on the stack
    HGLOBAL current;     // the item the walk stands on, or none
    LPVOID locked;       // the current item's locked address, or none
    WORD flags;          // LLM_WALK_AGAIN, LLM_WALK_FORWARD
};
#define LLM_WALK_AGAIN 0x0001    // the next step answers the current item once more
#define LLM_WALK_FORWARD 0x0002  // the walk follows the next links (cleared: previous links)

// The list header, owned by the caller.
struct LLM_LIST {
    DWORD itemSize;      // bytes of every item, links included
    DWORD count;
    HGLOBAL first;
    HGLOBAL last;
    LLM_WALK* cursor;    // innermost walk cursor
    HGLOBAL lastAdded;   // the item most recently appended
    DWORD reserved;
};

// The first two words of every item.
struct LLM_LINKS {
    HGLOBAL next;
    HGLOBAL previous;
};

LLM_LIST* LLM_InitList(LLM_LIST* list, DWORD itemSize);
HGLOBAL LLM_NewItem(LLM_LIST* list);
HGLOBAL LLM_AddEnd(LLM_LIST* list, HGLOBAL item);
BOOL LLM_DeleteItem(LLM_LIST* list, HGLOBAL item);
HGLOBAL LLM_Extract(LLM_LIST* list, HGLOBAL item);
BOOL LLM_InList(LLM_LIST* list, HGLOBAL item);
HGLOBAL LLM_Clear(HGLOBAL item);
BOOL LLM_KillList(LLM_LIST* list);
BOOL LLM_RewindList(LLM_LIST* list);
LPVOID LLM_NextElement(LLM_LIST* list);
LPVOID LLM_Walk(LLM_LIST* list);
BOOL LLM_KillWalk(LLM_LIST* list);
