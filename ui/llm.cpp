// Linked lists of movable items with nested walks.
#include "llm.h"

#include <algorithm>

namespace {

bool ReadLinks(HGLOBAL item, LLM_LINKS* links) {
    auto* p = static_cast<LLM_LINKS*>(GlobalLock(item));
    if (!p) return false;
    *links = *p;
    GlobalUnlock(item);
    return true;
}

bool WriteLinks(HGLOBAL item, const LLM_LINKS& links) {
    auto* p = static_cast<LLM_LINKS*>(GlobalLock(item));
    if (!p) return false;
    *p = links;
    GlobalUnlock(item);
    return true;
}

void SetNext(HGLOBAL item, HGLOBAL next) {
    LLM_LINKS l{};
    if (ReadLinks(item, &l)) {
        l.next = next;
        WriteLinks(item, l);
    }
}

void SetPrevious(HGLOBAL item, HGLOBAL previous) {
    LLM_LINKS l{};
    if (ReadLinks(item, &l)) {
        l.previous = previous;
        WriteLinks(item, l);
    }
}

// A walk standing on an item that is about to be deleted steps back to the item it came from,
// so that its next step answers the item that follows the deleted one; without such an item
// it starts again from the list's end it walks from, which is the same item.
void MoveWalksOff(LLM_LIST* list, HGLOBAL item, const LLM_LINKS& links) {
    for (LLM_WALK* w = list->cursor; w; w = w->below) {
        if (w->current != item) continue;
        if (w->locked) GlobalUnlock(item);
        HGLOBAL back = (w->flags & LLM_WALK_FORWARD) ? links.previous : links.next;
        w->current = back;
        w->locked = back ? GlobalLock(back) : nullptr;
        if (back && !w->locked) w->current = nullptr;
        w->flags &= WORD(~LLM_WALK_AGAIN);
    }
}

void FreeWalks(LLM_LIST* list) {
    while (list->cursor) LLM_KillWalk(list);
}

}  // namespace

LLM_LIST* LLM_InitList(LLM_LIST* list, DWORD itemSize) {
    if (!list) return nullptr;
    *list = LLM_LIST{};
    list->itemSize = itemSize;
    return list;
}

HGLOBAL LLM_NewItem(LLM_LIST* list) {
    if (!list) return nullptr;
    // The links live inside the item: never allocate less than they need.
    SIZE_T bytes = std::max<SIZE_T>(list->itemSize, sizeof(LLM_LINKS));
    HGLOBAL item = GlobalAlloc(GHND, bytes);
    if (!item) return nullptr;
    list->count++;
    LLM_AddEnd(list, item);
    return item;
}

HGLOBAL LLM_AddEnd(LLM_LIST* list, HGLOBAL item) {
    if (!list || !item) return nullptr;
    LLM_Clear(item);
    if (list->last) {
        SetPrevious(item, list->last);
        SetNext(list->last, item);
    } else if (!list->first) {
        list->first = item;
    }
    list->last = item;
    list->lastAdded = item;
    return item;
}

BOOL LLM_DeleteItem(LLM_LIST* list, HGLOBAL item) {
    if (!list || !item || !LLM_InList(list, item)) return 0;
    LLM_LINKS links{};
    ReadLinks(item, &links);
    MoveWalksOff(list, item, links);
    LLM_Extract(list, item);
    list->count--;
    GlobalFree(item);
    if (list->lastAdded == item) list->lastAdded = nullptr;
    return 1;
}

HGLOBAL LLM_Extract(LLM_LIST* list, HGLOBAL item) {
    if (!list || !item) return nullptr;
    LLM_LINKS links{};
    if (!ReadLinks(item, &links)) return nullptr;
    if (links.previous) SetNext(links.previous, links.next);
    else list->first = links.next;
    if (links.next) SetPrevious(links.next, links.previous);
    else list->last = links.previous;
    return item;
}

BOOL LLM_InList(LLM_LIST* list, HGLOBAL item) {
    if (!list || !item) return 0;
    // Bounded by the count so that a damaged chain cannot loop for ever.
    DWORD steps = 0;
    for (HGLOBAL h = list->first; h && steps <= list->count; ++steps) {
        if (h == item) return 1;
        LLM_LINKS l{};
        if (!ReadLinks(h, &l)) return 0;
        h = l.next;
    }
    return 0;
}

HGLOBAL LLM_Clear(HGLOBAL item) {
    if (!item) return nullptr;
    WriteLinks(item, LLM_LINKS{});
    return item;
}

BOOL LLM_KillList(LLM_LIST* list) {
    if (!list) return 0;
    // The walks stand on items about to be freed; end them rather than forget them.
    FreeWalks(list);
    HGLOBAL h = list->first;
    while (h) {
        LLM_LINKS l{};
        if (!ReadLinks(h, &l)) return 0;
        GlobalFree(h);
        h = l.next;
    }
    LLM_InitList(list, list->itemSize);
    return 1;
}

BOOL LLM_RewindList(LLM_LIST* list) {
    if (!list) return 0;
    auto* w = static_cast<LLM_WALK*>(LocalAlloc(LPTR, sizeof(LLM_WALK)));
    if (!w) return 0;
    w->below = list->cursor;
    list->cursor = w;
    return 1;
}

LPVOID LLM_NextElement(LLM_LIST* list) {
    if (!list || !list->cursor) return nullptr;
    list->cursor->flags |= LLM_WALK_FORWARD;
    LPVOID p = LLM_Walk(list);
    if (!p) LLM_KillWalk(list);
    return p;
}

LPVOID LLM_Walk(LLM_LIST* list) {
    if (!list || !list->cursor) return nullptr;
    LLM_WALK* w = list->cursor;
    if (w->flags & LLM_WALK_AGAIN) {
        w->flags &= WORD(~LLM_WALK_AGAIN);
        return w->locked;
    }
    const bool forward = (w->flags & LLM_WALK_FORWARD) != 0;
    HGLOBAL step;
    if (w->current) {
        auto* links = static_cast<LLM_LINKS*>(w->locked);
        step = links ? (forward ? links->next : links->previous) : nullptr;
        if (w->locked) GlobalUnlock(w->current);
    } else {
        step = forward ? list->first : list->last;
    }
    w->current = step;
    w->locked = step ? GlobalLock(step) : nullptr;
    return w->locked;
}

BOOL LLM_KillWalk(LLM_LIST* list) {
    if (!list || !list->cursor) return 0;
    LLM_WALK* w = list->cursor;
    if (w->current && w->locked) GlobalUnlock(w->current);
    list->cursor = w->below;
    LocalFree(w);
    return 1;
}
