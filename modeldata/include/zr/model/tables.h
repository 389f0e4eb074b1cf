// The common tables of the model data library: the process-wide paper table and the built-in
// paper-name, source, paper-type, media and quality tables.
#pragma once

#include <array>
#include <cstddef>

#include "zr/model/modelrecord.h"

// One row of the paper table (sizes in device units at PFBaseRes).
struct PAPERINFO {
    WORD PaperID;
    WORD NameResID;
    WCHAR Name[64];
    WORD ShortNameResID;
    WORD TypeBits;  // bit 0: Name is a format taking width and length as text
    DWORD Fourth;
    WORD Width;
    WORD Length;
    WORD Port[5];  // page size pair, then margin pair, then a fifth value
    WCHAR PortText;
    BYTE bUnused156[6];
    WORD Land[5];
    WCHAR LandText;
    BYTE bUnused174[6];
};
static_assert(sizeof(PAPERINFO) == 180);
static_assert(offsetof(PAPERINFO, Name) == 4 && offsetof(PAPERINFO, ShortNameResID) == 132);
static_assert(offsetof(PAPERINFO, TypeBits) == 134 && offsetof(PAPERINFO, Fourth) == 136);
static_assert(offsetof(PAPERINFO, Width) == 140 && offsetof(PAPERINFO, Length) == 142);
static_assert(offsetof(PAPERINFO, Port) == 144 && offsetof(PAPERINFO, PortText) == 154);
static_assert(offsetof(PAPERINFO, Land) == 162 && offsetof(PAPERINFO, LandText) == 172);

constexpr int PFBaseRes = 300;  // dpi of the paper table's sizes
constexpr int PAPER_ROWS = 64;

// Free-size and user-defined paper ids.
constexpr int PAPERID_FREE = 256;
constexpr int PAPERID_FREE2 = 263;
constexpr int PAPERID_FREE3 = 264;
constexpr int PAPERID_USER_FIRST = 276;
constexpr bool IsFreePaperID(int id) { return id == PAPERID_FREE || id == PAPERID_FREE2 || id == PAPERID_FREE3; }

// Process-wide paper table and the number of rows read into it (the bound of the next read).
extern PAPERINFO Paperinfo[PAPER_ROWS];
extern int numPaper;

struct PAPERNAMEROW {
    WORD PaperID;
    WORD NameResID;
    WORD ShortNameResID;
};
inline constexpr std::array<PAPERNAMEROW, 35> PaperNameList{{
    {9, 300, 9000},   {11, 301, 9001},  {70, 302, 9002},  {13, 303, 9003},  {263, 304, 9004},
    {1, 305, 9005},   {5, 306, 9006},   {14, 307, 9007},  {7, 308, 9008},   {43, 309, 9009},
    {82, 310, 9010},  {73, 311, 9011},  {74, 312, 9012},  {91, 313, 9013},  {264, 314, 9014},
    {27, 315, 9015},  {28, 316, 9016},  {20, 317, 9017},  {37, 321, 9021},  {256, 320, 9020},
    {19, 322, 9022},  {30, 323, 9023},  {266, 324, 9024}, {8, 325, 9025},   {12, 326, 9026},
    {267, 327, 9027}, {268, 328, 9028}, {3, 329, 9029},   {269, 330, 9030}, {270, 331, 9031},
    {271, 332, 9032}, {30, 323, 9023},  {256, 320, 9020}, {8, 318, 9018},   {12, 319, 9019},
}};
inline constexpr int numPaperNameList = int(PaperNameList.size());

// A slot of the source and paper-type tables (names are loaded from the language resources).
struct PAPERSOURCESLOT {
    WORD ID;
    WORD NameResID;
    WCHAR Name[30];
};
static_assert(sizeof(PAPERSOURCESLOT) == 64);

constexpr int numPaperSource = 32;
constexpr int numPaperType = 9;
struct IDPAIR {
    WORD ID;
    WORD ResID;
};
// Used slots in order: 7, 1, 259, 260, 261, 262, 258, 4.
extern PAPERSOURCESLOT PaperSource[numPaperSource];
extern PAPERSOURCESLOT PaperType[numPaperType];  // ids 512..520, string ids 9800..9808

// Media types: id and name string id.
inline constexpr std::array<IDPAIR, 12> MediaWeight{{
    {0, 1314}, {1, 1302}, {2, 1301}, {3, 1304}, {4, 1303}, {5, 1308},
    {9, 1309}, {7, 1306}, {10, 1310}, {11, 1311}, {12, 1312}, {13, 1315},
}};
inline constexpr int numMediaWeight = int(MediaWeight.size());

// Quality rows: dpi and resolution option; PInfo::QualityType holds a row per quality index.
struct QUALITYROW {
    WORD Dpi;
    WORD ResOption;
};
inline constexpr std::array<QUALITYROW, 8> QualityTBL{{
    {300, 16}, {600, 0}, {600, 1}, {600, 2}, {600, 32}, {1200, 0}, {600, 64}, {1200, 2},
}};

// The 18 gray dither tables by resource id (1..18) in the common resource library.
enum GRAYTABLE : int {
    grayM4Low = 1, grayM6Low, grayM8Low, grayM8High, grayM12High, grayM16High, grayM8v, grayM12v, grayM16v,
    grayL4Low, grayL6Low, grayL8Low, grayL8High, grayL12High, grayL16High, grayL8v, grayL12v, grayL16v,
};
constexpr int GRAY_TABLES = 18;
constexpr int GRAY_TABLE_DWORDS = 321;
constexpr int GRAY_RESOURCE_TYPE = 0x107;

// Gray table chosen for a mesh or line entry id of section DITHER.
GRAYTABLE GrayTableOfMeshId(UINT id);
GRAYTABLE GrayTableOfLineId(UINT id);

// Size of a paper table row in 0.1 mm: units x 254 / 300 rounded half up; paper id 9 may be
// given one device unit more length (the defaults do this, the table sizes do not).
constexpr SHORT PaperUnitsToMM10(UINT units) { return SHORT((units * 254 + PFBaseRes / 2) / PFBaseRes); }
