// Linked lists: appending, deleting, nested walks, deletion during a walk and killing a list.
#include <gtest/gtest.h>

#include <vector>

#include "llm.h"

namespace {

// Exercises a doubly linked list whose items are global memory blocks linked by handles, together
// with the stack of walk cursors kept in its header. LLM_RewindList pushes a cursor, the step
// functions move the top one and answer a pointer to the item, and a forward walk that reaches its
// end pops its cursor. A walk left early must be ended with LLM_KillWalk. The list is told the
// size of an item but not where its links lie, so links must stay the first member. After each
// test the number of live memory blocks has to be back at its starting value.
struct Entry {
    LLM_LINKS links;
    int value;
};

class LlmTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Taken before the list exists, so every block counted above it later belongs to the test.
        baseline_ = ZrLiveGlobalBlocks();
        LLM_InitList(&list_, sizeof(Entry));
    }
    void TearDown() override {
        while (list_.cursor) LLM_KillWalk(&list_);
        // Walks are ended first, then the items are freed; the leak check below makes sense only
        // after both.
        LLM_KillList(&list_);
        EXPECT_EQ(ZrLiveGlobalBlocks(), baseline_) << "items or cursors leaked";
    }

    // The list keeps ownership of the item, so the caller must not free the handle. The block is
    // unlocked again, which leaves a lock count of 0 outside walks. The allocation has to succeed,
    // because the handle is locked at once.
    HGLOBAL Add(int value) {
        HGLOBAL h = LLM_NewItem(&list_);
        auto* e = static_cast<Entry*>(GlobalLock(h));
        e->value = value;
        GlobalUnlock(h);
        return h;
    }
    static int Value(LPVOID p) { return static_cast<Entry*>(p)->value; }

    // A whole walk of the list, front to back.
    std::vector<int> Walk() {
        std::vector<int> out;
        // The loop runs until no item is left, which pops this cursor, so the helper can be called
        // repeatedly without leaving a walk open.
        EXPECT_TRUE(LLM_RewindList(&list_));
        while (LPVOID p = LLM_NextElement(&list_)) out.push_back(Value(p));
        return out;
    }

    LLM_LIST list_{};
    int baseline_ = 0;
};

TEST_F(LlmTest, NewItemsAppendInOrderAndAreCountedAndZeroed) {
    HGLOBAL a = Add(1), b = Add(2), c = Add(3);
    EXPECT_EQ(list_.count, 3u);
    EXPECT_EQ(list_.first, a);
    EXPECT_EQ(list_.last, c);
    EXPECT_EQ(list_.lastAdded, c);
    EXPECT_EQ(Walk(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(list_.cursor, nullptr) << "a finished walk pops its cursor";
    // The links hold handles, not pointers, so they compare directly with the values Add returned.
    auto* eb = static_cast<Entry*>(GlobalLock(b));
    EXPECT_EQ(eb->links.next, c);
    EXPECT_EQ(eb->links.previous, a);
    GlobalUnlock(b);
}

TEST_F(LlmTest, DeletingTheOnlyItemEmptiesTheHeader) {
    HGLOBAL a = Add(1);
    EXPECT_TRUE(LLM_DeleteItem(&list_, a));
    EXPECT_EQ(list_.count, 0u);
    EXPECT_EQ(list_.first, nullptr);
    EXPECT_EQ(list_.last, nullptr);
    EXPECT_EQ(list_.lastAdded, nullptr);
}

TEST_F(LlmTest, DeleteTableFirstMiddleLast) {
    struct Case {
        int remove;  // index of the item to delete
        std::vector<int> left;
    };
    for (const Case& c : {Case{0, {2, 3}}, Case{1, {1, 3}}, Case{2, {1, 2}}}) {
        // Killing the list keeps its item size, so new items can be added without another
        // LLM_InitList.
        LLM_KillList(&list_);
        std::vector<HGLOBAL> items{Add(1), Add(2), Add(3)};
        EXPECT_TRUE(LLM_DeleteItem(&list_, items[size_t(c.remove)]));
        EXPECT_EQ(Walk(), c.left) << "deleting index " << c.remove;
        EXPECT_EQ(list_.count, 2u);
        // Deleting the item that lastAdded names clears the field instead of moving it back:
        // without index 2 the last item is 2, but lastAdded is null.
        EXPECT_EQ(list_.lastAdded, c.remove == 2 ? nullptr : items[2]);
    }
}

TEST_F(LlmTest, ItemOfAnotherListIsNotDeleted) {
    LLM_LIST other{};
    LLM_InitList(&other, sizeof(Entry));
    HGLOBAL foreign = LLM_NewItem(&other);
    Add(1);
    // The handle is valid but belongs to the other list, so the call must refuse it before
    // touching links or counts; both lists keep their one item.
    EXPECT_FALSE(LLM_DeleteItem(&list_, foreign));
    EXPECT_EQ(list_.count, 1u);
    EXPECT_EQ(other.count, 1u);
    EXPECT_TRUE(LLM_InList(&other, foreign));
    LLM_KillList(&other);
}

TEST_F(LlmTest, EmptyListWalkAnswersNoneAndLeavesNoCursor) {
    // Rewinding succeeds even without items and pushes a cursor; the first step finds nothing and
    // removes it.
    EXPECT_TRUE(LLM_RewindList(&list_));
    EXPECT_EQ(LLM_NextElement(&list_), nullptr);
    EXPECT_EQ(list_.cursor, nullptr);
    EXPECT_EQ(LLM_NextElement(&list_), nullptr) << "no cursor: none";
}

TEST_F(LlmTest, NestedWalkRunsToItsEndThenTheOuterWalkContinues) {
    Add(1), Add(2), Add(3);
    std::vector<std::pair<int, int>> seen;
    ASSERT_TRUE(LLM_RewindList(&list_));
    while (LPVOID outer = LLM_NextElement(&list_)) {
        int o = Value(outer);
        // The inner cursor lies on top of the outer one and takes all steps until it is popped.
        // Three outer items with three inner ones each give nine pairs.
        ASSERT_TRUE(LLM_RewindList(&list_));
        while (LPVOID inner = LLM_NextElement(&list_)) seen.emplace_back(o, Value(inner));
    }
    std::vector<std::pair<int, int>> want;
    for (int o = 1; o <= 3; ++o)
        for (int i = 1; i <= 3; ++i) want.emplace_back(o, i);
    EXPECT_EQ(seen, want);
    EXPECT_EQ(list_.cursor, nullptr);
}

TEST_F(LlmTest, WalkLeftEarlyIsEndedByKillWalkAndUnlocksItsItem) {
    HGLOBAL a = Add(1);
    Add(2);
    ASSERT_TRUE(LLM_RewindList(&list_));
    ASSERT_NE(LLM_NextElement(&list_), nullptr);
    // The item a walk stands on stays locked, so its pointer remains valid; ending the walk gives
    // the lock back.
    EXPECT_EQ(GlobalFlags(a) & GMEM_LOCKCOUNT, 1u);
    EXPECT_TRUE(LLM_KillWalk(&list_));
    EXPECT_EQ(GlobalFlags(a) & GMEM_LOCKCOUNT, 0u);
    EXPECT_FALSE(LLM_KillWalk(&list_)) << "no cursor left";
}

TEST_F(LlmTest, BackwardWalkAndAnswerAgainFlag) {
    Add(1), Add(2), Add(3);
    ASSERT_TRUE(LLM_RewindList(&list_));
    std::vector<int> back;
    while (LPVOID p = LLM_Walk(&list_)) back.push_back(Value(p));
    EXPECT_EQ(back, (std::vector<int>{3, 2, 1}));
    // Ending a walk when there is no cursor is harmless and returns false, so the result is not
    // looked at here.
    LLM_KillWalk(&list_);

    ASSERT_TRUE(LLM_RewindList(&list_));
    LPVOID first = LLM_NextElement(&list_);
    // The flag sits in the cursor and works once: the next step answers item 1 again, and the one
    // after it goes on to 2.
    list_.cursor->flags |= LLM_WALK_AGAIN;
    EXPECT_EQ(LLM_NextElement(&list_), first) << "the flagged step answers the current item again";
    EXPECT_EQ(Value(LLM_NextElement(&list_)), 2);
    LLM_KillWalk(&list_);
}

// A walk standing on an item that is deleted continues with the item after it; walks further
// down the stack that stand on it too are moved the same way.
TEST_F(LlmTest, DeleteDuringWalksMovesTheWalksOnIt) {
    struct Case {
        int deleteAt;  // delete the item the outer walk stands on after this many steps
        std::vector<int> outer;
    };
    // The outer walk sees all three values in each case because it has read the item before it
    // goes. With deleteAt 2 both walks stand on item 2 when it is deleted, the inner one continues
    // with 3, and then the outer one does too.
    for (const Case& c : {Case{1, {1, 2, 3}}, Case{2, {1, 2, 3}}, Case{3, {1, 2, 3}}}) {
        LLM_KillList(&list_);
        std::vector<HGLOBAL> items{Add(1), Add(2), Add(3)};
        std::vector<int> outer;
        ASSERT_TRUE(LLM_RewindList(&list_));
        int step = 0;
        while (LPVOID p = LLM_NextElement(&list_)) {
            outer.push_back(Value(p));
            if (++step == c.deleteAt) {
                // An inner walk stops on the same item; then the item goes.
                ASSERT_TRUE(LLM_RewindList(&list_));
                // Brings the inner walk to the same item as the outer one, so the deletion has to
                // move two cursors.
                for (int i = 0; i < c.deleteAt; ++i) LLM_NextElement(&list_);
                EXPECT_TRUE(LLM_DeleteItem(&list_, items[size_t(c.deleteAt - 1)]));
                std::vector<int> rest;
                while (LPVOID q = LLM_NextElement(&list_)) rest.push_back(Value(q));
                std::vector<int> want;
                // When the last item is deleted nothing is left to expect, and both walks simply
                // end.
                for (int v = c.deleteAt + 1; v <= 3; ++v) want.push_back(v);
                EXPECT_EQ(rest, want) << "inner walk after deleting item " << c.deleteAt;
            }
        }
        EXPECT_EQ(outer, c.outer) << "outer walk, deleting item " << c.deleteAt;
        EXPECT_EQ(list_.cursor, nullptr);
        EXPECT_EQ(list_.count, 2u);
    }
}

TEST_F(LlmTest, KillListFreesItemsEndsWalksAndKeepsTheItemSize) {
    Add(1), Add(2), Add(3);
    ASSERT_TRUE(LLM_RewindList(&list_));
    LLM_NextElement(&list_);
    ASSERT_TRUE(LLM_RewindList(&list_));
    // Two walks are open here, so both cursors have to be freed along with the three items for the
    // block count to match.
    EXPECT_TRUE(LLM_KillList(&list_));
    EXPECT_EQ(list_.count, 0u);
    EXPECT_EQ(list_.first, nullptr);
    EXPECT_EQ(list_.cursor, nullptr);
    EXPECT_EQ(list_.itemSize, sizeof(Entry));
    EXPECT_EQ(ZrLiveGlobalBlocks(), baseline_);
    // The header is still usable after the kill and walks as an empty list.
    EXPECT_EQ(Walk(), std::vector<int>{});
}

TEST_F(LlmTest, FailuresLeaveTheListUnchanged) {
    Add(1);
    ZrFailAllocation(1);
    EXPECT_EQ(LLM_NewItem(&list_), nullptr);
    EXPECT_EQ(list_.count, 1u);
    // The failure is armed again for this call; a failed rewind must not leave a half-made cursor
    // on the stack.
    ZrFailAllocation(1);
    EXPECT_FALSE(LLM_RewindList(&list_));
    EXPECT_EQ(list_.cursor, nullptr);
    ZrFailAllocation(0);
    EXPECT_EQ(LLM_NewItem(nullptr), nullptr);
    EXPECT_FALSE(LLM_DeleteItem(&list_, nullptr));
    EXPECT_FALSE(LLM_KillList(nullptr));
    EXPECT_EQ(LLM_NextElement(nullptr), nullptr);
}

}  // namespace
