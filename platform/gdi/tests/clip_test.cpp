// Clip objects: rectangle enumeration in every direction, batches and counts.
#include <gtest/gtest.h>

#include <vector>

#include "engobj.h"

namespace {

using zr::gdi::Clip;
using zr::gdi::ClipFromObj;

// Exercises the enumeration of a clip object's rectangles through CLIPOBJ_cEnumStart and
// CLIPOBJ_bEnum. ClipObj owns one engine clip for its scope and can load it with a rectangle list;
// Enumerate then starts a walk in one direction and drains it batch by batch into a vector that
// the tests compare through Same. A walk has to be started before batches are fetched, and
// starting it again goes back to the beginning.
struct ClipObj {
    CLIPOBJ* pco = EngCreateClip();
    ~ClipObj() { EngDeleteClip(pco); }
    void Complex(std::vector<RECTL> rects) {
        Clip* c = ClipFromObj(pco);
        c->rects = rects;
        pco->iDComplexity = DC_COMPLEX;
        pco->rclBounds = RECTL{0, 0, 30, 10};
    }
};

std::vector<RECTL> Enumerate(CLIPOBJ* pco, ULONG dir, ULONG room, std::vector<ULONG>* batches = nullptr) {
    CLIPOBJ_cEnumStart(pco, FALSE, CT_RECTANGLES, dir, 0);
    // The buffer is a ULONG count followed by the rectangles, so its size sets how many fit in a
    // batch: a room of 3 gives 4 + 3 * 16 = 52 bytes.
    std::vector<BYTE> buf(sizeof(ULONG) + room * sizeof(RECTL));
    auto* er = reinterpret_cast<ENUMRECTS*>(buf.data());
    std::vector<RECTL> out;
    BOOL more;
    // Ends the loop after 100 batches, so an enumeration that keeps reporting more fails a test
    // instead of hanging it.
    int guard = 0;
    do {
        more = CLIPOBJ_bEnum(pco, ULONG(buf.size()), reinterpret_cast<ULONG*>(buf.data()));
        const RECTL* r = reinterpret_cast<const RECTL*>(buf.data() + sizeof(ULONG));
        out.insert(out.end(), r, r + er->c);
        if (batches) batches->push_back(er->c);
    } while (more && ++guard < 100);
    return out;
}

bool Same(const RECTL& a, const RECTL& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Two bands of two rectangles each: A B over C D.
const RECTL A{0, 0, 10, 5}, B{20, 0, 30, 5}, C{0, 5, 5, 10}, D{10, 5, 30, 10};

TEST(GdiClipEnum, EveryDirectionOrdersBandsAndRectangles) {
    struct Case {
        ULONG dir;
        std::vector<RECTL> order;
    };
    // Up or down picks the order of the bands, left or right the order inside a band: CD_LEFTDOWN
    // keeps the upper band first but swaps each pair, giving B, A, D, C.
    const Case cases[] = {
        {CD_RIGHTDOWN, {A, B, C, D}}, {CD_LEFTDOWN, {B, A, D, C}}, {CD_RIGHTUP, {C, D, A, B}},
        {CD_LEFTUP, {D, C, B, A}},    {CD_ANY, {A, B, C, D}},
    };
    for (const Case& c : cases) {
        ClipObj clip;
        clip.Complex({A, B, C, D});
        // Room for ten holds all four rectangles in one batch, which keeps order apart from
        // batching.
        std::vector<RECTL> got = Enumerate(clip.pco, c.dir, 10);
        ASSERT_EQ(got.size(), c.order.size()) << "direction " << c.dir;
        for (size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(Same(got[i], c.order[i])) << "direction " << c.dir << " #" << i;
    }
}

TEST(GdiClipEnum, CountAboveTheLimitIsAllOnes) {
    ClipObj clip;
    clip.Complex({A, B, C, D});
    // A limit equal to the count still returns the count; 3 is one too few.
    EXPECT_EQ(CLIPOBJ_cEnumStart(clip.pco, FALSE, CT_RECTANGLES, CD_ANY, 4), 4u);
    EXPECT_EQ(CLIPOBJ_cEnumStart(clip.pco, FALSE, CT_RECTANGLES, CD_ANY, 3), 0xFFFFFFFFu);
    EXPECT_EQ(CLIPOBJ_cEnumStart(clip.pco, FALSE, CT_RECTANGLES, CD_ANY, 0), 0xFFFFFFFFu);
}

TEST(GdiClipEnum, BatchesFillTheRoomAndTellWhetherMoreFollow) {
    ClipObj clip;
    clip.Complex({A, B, C, D});
    std::vector<ULONG> batches;
    std::vector<RECTL> got = Enumerate(clip.pco, CD_RIGHTDOWN, 3, &batches);
    // Four rectangles with room for three arrive as 3 and then 1.
    EXPECT_EQ(batches, (std::vector<ULONG>{3, 1}));
    ASSERT_EQ(got.size(), 4u);
    EXPECT_TRUE(Same(got[3], D));
    // A restart begins at the first rectangle again.
    got = Enumerate(clip.pco, CD_LEFTUP, 2, &batches);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_TRUE(Same(got[0], D));
}

TEST(GdiClipEnum, NoRoomGivesEmptyBatch) {
    ClipObj clip;
    clip.Complex({A, B});
    CLIPOBJ_cEnumStart(clip.pco, FALSE, CT_RECTANGLES, CD_ANY, 10);
    // There is space for the count alone. The 99 shows that the call writes the zero itself, and
    // TRUE says that A and B are still waiting.
    ULONG buf[1] = {99};
    EXPECT_TRUE(CLIPOBJ_bEnum(clip.pco, sizeof buf, buf));
    EXPECT_EQ(buf[0], 0u);
}

TEST(GdiClipEnum, RectangleAndTrivialClipsStandForTheirBounds) {
    for (BYTE complexity : {BYTE(DC_RECT), BYTE(DC_TRIVIAL)}) {
        ClipObj clip;
        clip.pco->iDComplexity = complexity;
        // No rectangle list is set here, so the one rectangle returned has to come from rclBounds.
        clip.pco->rclBounds = RECTL{3, 4, 50, 60};
        EXPECT_EQ(CLIPOBJ_cEnumStart(clip.pco, FALSE, CT_RECTANGLES, CD_ANY, 10), 1u);
        std::vector<RECTL> got = Enumerate(clip.pco, CD_ANY, 5);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_TRUE(Same(got[0], (RECTL{3, 4, 50, 60})));
    }
}

TEST(GdiClipEnum, DriversOwnClipRecordIsItsBounds) {
    // A driver may build a zero-filled record of its own; the engine never reads past it.
    CLIPOBJ own{};
    own.iDComplexity = DC_RECT;
    own.rclBounds = RECTL{1, 2, 3, 4};
    EXPECT_EQ(CLIPOBJ_cEnumStart(&own, FALSE, CT_RECTANGLES, CD_ANY, 10), 1u);
    std::vector<RECTL> got = Enumerate(&own, CD_ANY, 5);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(Same(got[0], own.rclBounds));
}

}  // namespace
