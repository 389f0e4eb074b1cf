// Fixture of the drawing tests: a bare PDEV with page planes, a device surface over it, a pen
// or brush of hand-made tiles, and the colour module stand-in bound by hand with a plain
// threshold of 127 (a dot where the ink exceeds it).
#pragma once

#include <array>
#include <vector>

#include "jobstreamfixture.h"
#include "pdev.h"
#include "renderer.h"

namespace zr::test {

struct HandBrush {
    REALIZEDBRUSH rb;
    BYTE tiles[4][8];
};

class DrawTest : public JobStreamTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Page of width x lines plane pixels at dpi (resOption 1: 600x1200), cleared.
    void Page(SHORT dpi, SHORT resOption, LONG width, LONG lines);
    void Clear();
    bool Ink(int plane, LONG x, LONG y) const;
    void SetInk(int plane, LONG x, LONG y);
    // Pixels with ink in one plane, as (x, y) pairs in row order.
    std::vector<std::pair<LONG, LONG>> Inked(int plane) const;
    size_t InkCount(int plane) const { return Inked(plane).size(); }
    // The page before a combining blit: cyan every third column and black every other row over
    // 40 x 16; the planes as they then stand.
    using PlaneCopy = std::array<std::vector<BYTE>, 4>;
    PlaneCopy StripeThePage();
    // Ink of one plane of such a copy.
    bool InkIn(const PlaneCopy& planes, int plane, LONG x, LONG y) const;
    // A brush whose tiles are all ink in the given planes (bit i: plane i).
    static void Solid(HandBrush& b, unsigned planes, ULONG color);
    // Seeds the PDEV's solid-brush cache with a realisation of colour c inking the given planes.
    void SeedSolidCache(ULONG c, unsigned planes);
    void BindColourModule();
    std::string CmsLog();

    SURFOBJ so_{};
    HandBrush brush_{};
    BRUSHOBJ bo_{};
    void* cms_ = nullptr;
    std::array<BYTE, 1> threshold_{127};
    std::array<BYTE, 16> blobA_{'A'}, blobB_{'B'};
    static constexpr DWORD kTimes[4] = {8, 8, 8, 8};
};

}  // namespace zr::test
