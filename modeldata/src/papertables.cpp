// The process-wide paper, source and paper-type tables, and the gray tables of dither entries.
#include <array>

#include "zr/model/tables.h"

// Holds the tables that order entries index by row, so the sequence of rows matters, and maps
// dither entry IDs to gray tables; the paper rows start zeroed and have to be filled before use.
PAPERINFO Paperinfo[PAPER_ROWS] = {};
int numPaper = PAPER_ROWS;

// Names are filled from the language resources when they are loaded.
PAPERSOURCESLOT PaperSource[numPaperSource] = {
    {7, 211, {}}, {1, 200, {}}, {259, 201, {}}, {260, 204, {}},
    {261, 209, {}}, {262, 210, {}}, {258, 202, {}}, {4, 203, {}},
};
PAPERSOURCESLOT PaperType[numPaperType] = {
    {512, 9800, {}}, {513, 9801, {}}, {514, 9802, {}}, {515, 9803, {}}, {516, 9804, {}},
    {517, 9805, {}}, {518, 9806, {}}, {519, 9807, {}}, {520, 9808, {}},
};

namespace {
struct GrayChoice {
    UINT id;
    GRAYTABLE table;
};
constexpr std::array<GrayChoice, 8> kMeshTables{{
    {1, grayM4Low}, {2, grayM6Low}, {3, grayM8Low}, {4, grayM8High},
    {5, grayM12High}, {7, grayM8v}, {8, grayM12v}, {9, grayM16v},
}};
constexpr std::array<GrayChoice, 8> kLineTables{{
    {10, grayL4Low}, {11, grayL6Low}, {12, grayL8Low}, {13, grayL8High},
    {14, grayL12High}, {16, grayL8v}, {17, grayL12v}, {18, grayL16v},
}};
// Linear search in which an unlisted ID gets the table passed as other.
template <size_t N>
GRAYTABLE L_Choose(const std::array<GrayChoice, N>& t, UINT id, GRAYTABLE other) {
    for (const auto& c : t) {
        if (c.id == id) return c.table;
    }
    return other;
}
}  // namespace

// ID 6 is absent from the list, so it gets grayM16High through the fallback, as does an unknown
// ID.
GRAYTABLE GrayTableOfMeshId(UINT id) { return L_Choose(kMeshTables, id, grayM16High); }
// ID 15 reaches grayL16High in the same way.
GRAYTABLE GrayTableOfLineId(UINT id) { return L_Choose(kLineTables, id, grayL16High); }
