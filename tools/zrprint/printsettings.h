// What a user of the driver chooses for a job, as the print host hands it to the printer
// interface's module, which turns it into the DEVMODE of the model. Plain data: both sides are
// built separately and share only this record.
#pragma once

namespace zrprint {

// 0 in a field keeps the model's default.
struct PrintSettings {
    int color = 1;        // 1 colour, 0 black only
    int nup = 1;          // logical pages per sheet
    int dpi = 0;          // 300, 600 or 1200
    int fine = 0;         // 1 with dpi 600: 600 x 1200
    int paper = 0;        // paper id
    int orientation = 0;  // 1 portrait, 2 landscape
    int copies = 0;       // 1..999
    int duplex = 0;       // 1 off, 2 long edge, 3 short edge
    int banding = 0;      // 1 the engine draws 24-bit bands; 0 the driver draws the page planes
};

// Why the model refuses the settings.
enum PrintRefusal : int {
    kRefusedNone = 0,
    kRefusedModel,       // the model does not load
    kRefusedNup,
    kRefusedResolution,  // the model offers no quality of that resolution
    kRefusedPaper,       // not in the model's paper order
    kRefusedDuplex,      // the model has no duplex unit
};

}  // namespace zrprint
