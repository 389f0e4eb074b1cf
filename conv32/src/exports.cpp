// The library's exports: the 21 entry points that the 16-bit driver reaches through the flat
// thunk, the 32-bit half of the thunk connection block, and the library entry.
//
// Each entry point brackets its operation with the thunk's prolog and epilog and hands the result
// back as the 16-bit caller receives it: the low word, or the whole value for the 32-bit entries.
#include <cstdint>
#include <utility>

#include "cmsbind.h"
#include "ops.h"
#include "self.h"
#include "zr/modules.h"
#include "zr/thunk.h"

#define ZRVA32_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Runs one operation between prolog and epilog. R is the width the caller receives: with WORD, a
// result of 0x12345678 goes back as 0x5678. R has to match the entry point's return type, since
// the checks below see only the declared type, not a value already cut here.
template <typename R, typename Op, typename... A>
R Thunked(Op op, A... args) {
    K32Thk1632Prolog();
    const DWORD result = op(args...);
    K32Thk1632Epilog();
    return static_cast<R>(result);
}

// FuncOg has no effect; the thunk description lists it, so it is an entry point all the same.
DWORD FuncOgOp() {
    return 0;
}

}  // namespace

// The entry points share their names with the operations, so the zrva32 qualifier is what reaches
// the operation; without it a wrapper would call itself. Arguments pass through unchanged and in
// order.
ZRVA32_EXPORT DWORD VCWStretchDIBits32(DWORD a1, DWORD a2, DWORD a3, DWORD a4, DWORD a5, DWORD a6, DWORD a7, DWORD a8,
                                       DWORD a9, DWORD a10, DWORD a11, DWORD a12, DWORD a13, DWORD a14, DWORD a15,
                                       DWORD a16, DWORD a17, DWORD a18) {
    return Thunked<DWORD>(zrva32::VCWStretchDIBits32, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15,
                          a16, a17, a18);
}
ZRVA32_EXPORT WORD Rop_StMBtoCDB32(DWORD a1, DWORD a2, DWORD a3, DWORD a4) {
    return Thunked<WORD>(zrva32::Rop_StMBtoCDB32, a1, a2, a3, a4);
}
ZRVA32_EXPORT WORD TranslateRGBtoBitmap(DWORD a1, DWORD a2, DWORD a3, DWORD a4, DWORD a5, DWORD a6, DWORD a7) {
    return Thunked<WORD>(zrva32::TranslateRGBtoBitmap, a1, a2, a3, a4, a5, a6, a7);
}
ZRVA32_EXPORT WORD MB1toCDB32(DWORD a1, DWORD a2, DWORD a3) {
    return Thunked<WORD>(zrva32::MB1toCDB32, a1, a2, a3);
}
ZRVA32_EXPORT WORD MB24andSBtoMB32(DWORD a1) {
    return Thunked<WORD>(zrva32::MB24andSBtoMB32, a1);
}
ZRVA32_EXPORT WORD MemorySet32(DWORD a1, DWORD a2, DWORD a3) {
    return Thunked<WORD>(zrva32::MemorySet32, a1, a2, a3);
}
ZRVA32_EXPORT WORD LandBitmapToPortBitmap32bpp8_16_24(DWORD a1, DWORD a2, DWORD a3, DWORD a4, DWORD a5, DWORD a6,
                                                      DWORD a7, DWORD a8) {
    return Thunked<WORD>(zrva32::LandBitmapToPortBitmap32bpp8_16_24, a1, a2, a3, a4, a5, a6, a7, a8);
}
ZRVA32_EXPORT WORD LandBitmapToPortBitmap32bpp4(DWORD a1, DWORD a2, DWORD a3, DWORD a4, DWORD a5, DWORD a6, DWORD a7,
                                                DWORD a8, DWORD a9) {
    return Thunked<WORD>(zrva32::LandBitmapToPortBitmap32bpp4, a1, a2, a3, a4, a5, a6, a7, a8, a9);
}
ZRVA32_EXPORT WORD LandBitmapToPortBitmap32bpp1(DWORD a1, DWORD a2, DWORD a3, DWORD a4, DWORD a5, DWORD a6, DWORD a7) {
    return Thunked<WORD>(zrva32::LandBitmapToPortBitmap32bpp1, a1, a2, a3, a4, a5, a6, a7);
}
ZRVA32_EXPORT WORD StMBtoMDB32(DWORD a1, DWORD a2, DWORD a3, DWORD a4, DWORD a5, DWORD a6, DWORD a7, DWORD a8,
                               DWORD a9) {
    return Thunked<WORD>(zrva32::StMBtoMDB32, a1, a2, a3, a4, a5, a6, a7, a8, a9);
}
// In the first argument, 2 copies all planes and any other value only those from kPlaneK on. In
// the second, bit 0 takes the source rows bottom up and bit 1 mirrors each row. Mirrored bits are
// ORed into the destination, while the plain copy also clears bits.
ZRVA32_EXPORT WORD PortCopy32(DWORD a1, DWORD a2, DWORD a3, DWORD a4, DWORD a5, DWORD a6, DWORD a7, DWORD a8, DWORD a9,
                              DWORD a10, DWORD a11, DWORD a12) {
    return Thunked<WORD>(zrva32::PortCopy32, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12);
}
// Four destination planes come first, then four source planes, rows, width and source stride. Rows
// are written mirrored and packed: a width of 10 gives 2 bytes, source pixel 9 lands first and the
// 6 spare bits are cleared.
ZRVA32_EXPORT WORD PortDumpHREV(DWORD a1, DWORD a2, DWORD a3, DWORD a4, DWORD a5, DWORD a6, DWORD a7, DWORD a8,
                                DWORD a9, DWORD a10, DWORD a11) {
    return Thunked<WORD>(zrva32::PortDumpHREV, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11);
}
ZRVA32_EXPORT WORD FuncOg(void) {
    return Thunked<WORD>(FuncOgOp);
}
ZRVA32_EXPORT WORD DeleteColorTransform32(DWORD a1) {
    return Thunked<WORD>(zrva32::DeleteColorTransform32, a1);
}
ZRVA32_EXPORT DWORD CreateColorTransformCCMCache32(DWORD a1, DWORD a2, DWORD a3, DWORD a4, DWORD a5) {
    return Thunked<DWORD>(zrva32::CreateColorTransformCCMCache32, a1, a2, a3, a4, a5);
}
ZRVA32_EXPORT DWORD TranslateRGBBitmapToBinary32(DWORD a1, DWORD a2, DWORD a3, DWORD a4, DWORD a5, DWORD a6, DWORD a7,
                                                 DWORD a8, DWORD a9, DWORD a10) {
    return Thunked<DWORD>(zrva32::TranslateRGBBitmapToBinary32, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10);
}
ZRVA32_EXPORT WORD TEXTtoCDB32(DWORD a1, DWORD a2, DWORD a3) {
    return Thunked<WORD>(zrva32::TEXTtoCDB32, a1, a2, a3);
}
ZRVA32_EXPORT WORD CDTtoCDB32_PolyScanLine(DWORD a1, DWORD a2, DWORD a3, DWORD a4, DWORD a5) {
    return Thunked<WORD>(zrva32::CDTtoCDB32_PolyScanLine, a1, a2, a3, a4, a5);
}
ZRVA32_EXPORT WORD CDTtoCDB32_PolyLine(DWORD a1, DWORD a2, DWORD a3, DWORD a4) {
    return Thunked<WORD>(zrva32::CDTtoCDB32_PolyLine, a1, a2, a3, a4);
}
ZRVA32_EXPORT WORD CDTtoCDB32(DWORD a1, DWORD a2, DWORD a3, DWORD a4, DWORD a5) {
    return Thunked<WORD>(zrva32::CDTtoCDB32, a1, a2, a3, a4, a5);
}
ZRVA32_EXPORT WORD StMBtoCDB32(DWORD a1, DWORD a2, DWORD a3, DWORD a4, DWORD a5, DWORD a6, DWORD a7, DWORD a8,
                               DWORD a9) {
    return Thunked<WORD>(zrva32::StMBtoCDB32, a1, a2, a3, a4, a5, a6, a7, a8, a9);
}

namespace {

// Takes the argument count and result width from a function's type, so that the description can be
// held against the real declarations. Only plain function pointers match; another type finds no
// definition and stops the build.
template <typename F>
struct Signature;
template <typename R, typename... A>
struct Signature<R (*)(A...)> {
    static constexpr WORD arguments = sizeof...(A);
    static constexpr WORD resultBits = 8 * sizeof(R);
};

template <auto Fn, size_t... I>
DWORD InvokeWith(const DWORD* frame, std::index_sequence<I...>) {
    (void)frame;
    return static_cast<DWORD>(Fn(frame[I]...));
}

// Copies the entry's arguments from the caller's frame and runs it.
template <auto Fn>
DWORD Invoke(const DWORD* frame) {
    // Fn is the exported wrapper rather than the zrva32 operation, so prolog and epilog run on
    // this route too. An entry with three arguments reads frame[0] to frame[2].
    return InvokeWith<Fn>(frame, std::make_index_sequence<Signature<decltype(Fn)>::arguments>{});
}

// One row of the description, which feeds the entry table, the checks and the checksum. The index
// repeats the row's place in the array, and the ordinal is kept in step by hand with the
// ZR_EXPORT_ORDINAL line of the same name.
struct EntryRow {
    DWORD index;
    const char* name;
    WORD ordinal;
    WORD arguments;
    WORD resultBits;
};

// The thunk description: entry points in thunk order, with their ordinals, argument counts and
// result widths.
constexpr EntryRow kDescription[] = {
    {0, "VCWStretchDIBits32", 19, 18, 32},
    {1, "Rop_StMBtoCDB32", 18, 4, 16},
    {2, "TranslateRGBtoBitmap", 17, 7, 16},
    {3, "MB1toCDB32", 16, 3, 16},
    {4, "MB24andSBtoMB32", 15, 1, 16},
    {5, "MemorySet32", 14, 3, 16},
    {6, "LandBitmapToPortBitmap32bpp8_16_24", 13, 8, 16},
    {7, "LandBitmapToPortBitmap32bpp4", 12, 9, 16},
    {8, "LandBitmapToPortBitmap32bpp1", 11, 7, 16},
    {9, "StMBtoMDB32", 10, 9, 16},
    {10, "PortCopy32", 8, 12, 16},
    {11, "PortDumpHREV", 7, 11, 16},
    {12, "FuncOg", 21, 0, 16},
    {13, "DeleteColorTransform32", 5, 1, 16},
    {14, "CreateColorTransformCCMCache32", 4, 5, 32},
    {15, "TranslateRGBBitmapToBinary32", 6, 10, 32},
    {16, "TEXTtoCDB32", 3, 3, 16},
    {17, "CDTtoCDB32_PolyScanLine", 9, 5, 16},
    {18, "CDTtoCDB32_PolyLine", 20, 4, 16},
    {19, "CDTtoCDB32", 2, 5, 16},
    {20, "StMBtoCDB32", 1, 9, 16},
};
constexpr size_t kEntries = sizeof kDescription / sizeof kDescription[0];
// A new entry point needs a wrapper, a description row, a check, a table row and an export ordinal
// besides this count.
static_assert(kEntries == 21);

// Everything but the call target comes from row i, so fn must be the function named there. The
// checks compare only the shape: rows 1 and 18 both have 4 arguments and a 16-bit result, and
// exchanging their functions would still compile.
#define ZRVA32_ROW(i, fn)                                                                                \
    ZR_THUNK_ENTRY32 {                                                                                   \
        kDescription[i].index, kDescription[i].name, kDescription[i].ordinal, kDescription[i].arguments, \
            kDescription[i].resultBits, 0, &Invoke<&fn>                                                  \
    }
// Stops the build when a wrapper's argument count or result width differs from its row. Invoke
// reads as many frame slots as the type says, while the table publishes the count from the
// description.
#define ZRVA32_CHECK(i, fn)                                                           \
    static_assert(Signature<decltype(&fn)>::arguments == kDescription[i].arguments && \
                  Signature<decltype(&fn)>::resultBits == kDescription[i].resultBits)

ZRVA32_CHECK(0, VCWStretchDIBits32);
ZRVA32_CHECK(1, Rop_StMBtoCDB32);
ZRVA32_CHECK(2, TranslateRGBtoBitmap);
ZRVA32_CHECK(3, MB1toCDB32);
ZRVA32_CHECK(4, MB24andSBtoMB32);
ZRVA32_CHECK(5, MemorySet32);
ZRVA32_CHECK(6, LandBitmapToPortBitmap32bpp8_16_24);
ZRVA32_CHECK(7, LandBitmapToPortBitmap32bpp4);
ZRVA32_CHECK(8, LandBitmapToPortBitmap32bpp1);
ZRVA32_CHECK(9, StMBtoMDB32);
ZRVA32_CHECK(10, PortCopy32);
ZRVA32_CHECK(11, PortDumpHREV);
ZRVA32_CHECK(12, FuncOg);
ZRVA32_CHECK(13, DeleteColorTransform32);
ZRVA32_CHECK(14, CreateColorTransformCCMCache32);
ZRVA32_CHECK(15, TranslateRGBBitmapToBinary32);
ZRVA32_CHECK(16, TEXTtoCDB32);
ZRVA32_CHECK(17, CDTtoCDB32_PolyScanLine);
ZRVA32_CHECK(18, CDTtoCDB32_PolyLine);
ZRVA32_CHECK(19, CDTtoCDB32);
ZRVA32_CHECK(20, StMBtoCDB32);

// Rows stand in the order of kDescription. Leaving one out would still compile, with a zeroed
// entry at the end, because kEntries fixes the size.
const ZR_THUNK_ENTRY32 kEntryTable[kEntries] = {
    ZRVA32_ROW(0, VCWStretchDIBits32),
    ZRVA32_ROW(1, Rop_StMBtoCDB32),
    ZRVA32_ROW(2, TranslateRGBtoBitmap),
    ZRVA32_ROW(3, MB1toCDB32),
    ZRVA32_ROW(4, MB24andSBtoMB32),
    ZRVA32_ROW(5, MemorySet32),
    ZRVA32_ROW(6, LandBitmapToPortBitmap32bpp8_16_24),
    ZRVA32_ROW(7, LandBitmapToPortBitmap32bpp4),
    ZRVA32_ROW(8, LandBitmapToPortBitmap32bpp1),
    ZRVA32_ROW(9, StMBtoMDB32),
    ZRVA32_ROW(10, PortCopy32),
    ZRVA32_ROW(11, PortDumpHREV),
    ZRVA32_ROW(12, FuncOg),
    ZRVA32_ROW(13, DeleteColorTransform32),
    ZRVA32_ROW(14, CreateColorTransformCCMCache32),
    ZRVA32_ROW(15, TranslateRGBBitmapToBinary32),
    ZRVA32_ROW(16, TEXTtoCDB32),
    ZRVA32_ROW(17, CDTtoCDB32_PolyScanLine),
    ZRVA32_ROW(18, CDTtoCDB32_PolyLine),
    ZRVA32_ROW(19, CDTtoCDB32),
    ZRVA32_ROW(20, StMBtoCDB32),
};

// FNV-1a over the description, as both thunk halves compute it from the same text.
constexpr DWORD DescriptionChecksum() {
    DWORD h = 2166136261u;
    // Each step XORs in one byte and multiplies, wrapping at 32 bits, so the order of the rows
    // counts as well as their content.
    auto mix = [&h](DWORD byte) { h = (h ^ (byte & 0xFF)) * 16777619u; };
    for (const EntryRow& row : kDescription) {
        // The terminator is left out. Index and ordinal are not mixed in, so renumbering an export
        // leaves the checksum as it was. FuncOg contributes eight bytes: its six letters, 0 and
        // 16.
        for (const char* p = row.name; *p; ++p) mix(static_cast<BYTE>(*p));
        mix(row.arguments);
        mix(row.resultBits);
    }
    return h;
}

}  // namespace

// Behind extern "C" this is only a declaration; the definition below takes its linkage and
// visibility from it.
ZRVA32_EXPORT ZR_THUNK_DATA32 cms_ThunkData32;
ZR_THUNK_DATA32 cms_ThunkData32 = {
    {ZR_THUNK32_SIGNATURE[0], ZR_THUNK32_SIGNATURE[1], ZR_THUNK32_SIGNATURE[2], ZR_THUNK32_SIGNATURE[3]},
    DescriptionChecksum(),
    kEntries,
    kEntryTable,
};

// These numbers repeat the ordinal column of kDescription and have to change with it. They do not
// follow the thunk order: MemorySet32 has index 5 but ordinal 14. Ordinals 1 to 22 are each used
// once, the last by the connection block.
ZR_EXPORT_ORDINAL(19, VCWStretchDIBits32);
ZR_EXPORT_ORDINAL(18, Rop_StMBtoCDB32);
ZR_EXPORT_ORDINAL(17, TranslateRGBtoBitmap);
ZR_EXPORT_ORDINAL(16, MB1toCDB32);
ZR_EXPORT_ORDINAL(15, MB24andSBtoMB32);
ZR_EXPORT_ORDINAL(14, MemorySet32);
ZR_EXPORT_ORDINAL(13, LandBitmapToPortBitmap32bpp8_16_24);
ZR_EXPORT_ORDINAL(12, LandBitmapToPortBitmap32bpp4);
ZR_EXPORT_ORDINAL(11, LandBitmapToPortBitmap32bpp1);
ZR_EXPORT_ORDINAL(10, StMBtoMDB32);
ZR_EXPORT_ORDINAL(8, PortCopy32);
ZR_EXPORT_ORDINAL(7, PortDumpHREV);
ZR_EXPORT_ORDINAL(21, FuncOg);
ZR_EXPORT_ORDINAL(5, DeleteColorTransform32);
ZR_EXPORT_ORDINAL(4, CreateColorTransformCCMCache32);
ZR_EXPORT_ORDINAL(6, TranslateRGBBitmapToBinary32);
ZR_EXPORT_ORDINAL(3, TEXTtoCDB32);
ZR_EXPORT_ORDINAL(9, CDTtoCDB32_PolyScanLine);
ZR_EXPORT_ORDINAL(20, CDTtoCDB32_PolyLine);
ZR_EXPORT_ORDINAL(2, CDTtoCDB32);
ZR_EXPORT_ORDINAL(1, StMBtoCDB32);
// The connection block is export 22 of the thunk description.
ZR_EXPORT_ORDINAL(22, cms_ThunkData32);

namespace {

// Connects the thunk on every notification. The colour module is bound first, as the loader would
// resolve the library's imports before running its entry: without it the library does not load.
BOOL Zrva32Entry(HINSTANCE instance, DWORD reason, LPVOID) {
    // Done once per process; thread notifications go straight to the thunk.
    if (reason == DLL_PROCESS_ATTACH) {
        zrva32::SetSelfModule(instance);
        if (!zrva32::BindColourModule()) return FALSE;
    }
    const BOOL connected =
        ThunkConnect32(&cms_ThunkData32, "cms_ThunkData16", "ZRVAR.DLL", "ZRVA32.DLL", instance, reason);
    // On detach the thunk is notified before the colour module is released. A failed connection at
    // attach releases it as well; should a detach notification follow, the second unbind finds no
    // module and does nothing.
    if (reason == DLL_PROCESS_DETACH || (reason == DLL_PROCESS_ATTACH && !connected)) zrva32::UnbindColourModule();
    return connected ? TRUE : FALSE;
}

}  // namespace

ZR_DLL_ENTRY(Zrva32Entry);
