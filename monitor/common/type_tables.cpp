// The built-in port-type and printer-model rows.
#include "type_tables.h"

namespace zrclb {

// Searched in this order; a port name matches a row when its stem (the name without trailing
// ':' and digits) equals the prefix, in any case.
const PortTypeRow kPortTypeTable[9] = {
    {"LPT", 1}, {"ZR1USB", 2}, {"USB", 2}, {"VeUSB", 2}, {"QELUSB", 2},
    {"PRNUSB", 4}, {"LPTUSB", 4}, {"USBLPT", 4}, {"KM1USB", 2},
};

// The maker's models and other firms' models built on them: Type1 the model family, Type2 its
// engine class.
const PrinterModelRow kPrinterModelTable[62] = {
    {3, 1, "Qeldata Z3820"},
    {4, 2, "Qeldata Z3820N"},
    {5, 3, "Qeldata Z3820DN"},
    {6, 4, "Qeldata Z3820PS"},
    {101, 10, "Qeldata Z3830"},
    {102, 11, "Qeldata Z3830N"},
    {103, 12, "Qeldata Z3830DN"},
    {201, 20, "Qeldata Z3840"},
    {202, 21, "Qeldata Z3840N"},
    {203, 22, "Qeldata Z3840DN"},
    {1001, 40, "Qeldata Z4020"},
    {1002, 41, "Qeldata Z4020N"},
    {1003, 42, "Qeldata Z4020DN"},
    {1101, 50, "Qeldata Z4120"},
    {1102, 51, "Qeldata Z4120N"},
    {1103, 52, "Qeldata Z4120DN"},
    {2001, 60, "Qeldata Z5030"},
    {2002, 61, "Qeldata Z5030N"},
    {2003, 62, "Qeldata Z5030DN"},
    {2101, 70, "Qeldata Z5040"},
    {2102, 71, "Qeldata Z5040N"},
    {2103, 72, "Qeldata Z5040DN"},
    {3001, 100, "Qeldata M2010"},
    {3002, 101, "Qeldata M2010N"},
    {3011, 102, "Qeldata M2020"},
    {3012, 103, "Qeldata M2020N"},
    {3021, 104, "Qeldata M2030"},
    {3022, 105, "Qeldata M2030N"},
    {3101, 110, "Qeldata M3040"},
    {3102, 111, "Qeldata M3040N"},
    {5001, 150, "Qeldata C6010"},
    {5002, 151, "Qeldata C6010N"},
    {7, 5, "Qeldata Z3820 (Legacy)"},
    {2999, 99, "Qeldata M1000"},
    {5011, 152, "Qeldata C6020"},
    {5012, 153, "Qeldata C6020N"},
    {20003, 1, "Vorta CP3820"},
    {20004, 2, "Vorta CP3820N"},
    {20101, 10, "Vorta CP3830"},
    {20201, 20, "Vorta CP3840"},
    {21001, 40, "Vorta CP4020"},
    {21101, 50, "Vorta CP4120"},
    {22001, 60, "Vorta CP5030"},
    {22101, 70, "Vorta CP5040"},
    {40003, 1, "Kestrel LC-38"},
    {40004, 2, "Kestrel LC-38N"},
    {41001, 40, "Kestrel LC-40"},
    {41101, 50, "Kestrel LC-41"},
    {42001, 60, "Kestrel LC-50"},
    {43001, 100, "Kestrel LM-20"},
    {43021, 104, "Kestrel LM-30"},
    {50003, 1, "Ordo Color 382"},
    {50101, 10, "Ordo Color 383"},
    {51001, 40, "Ordo Color 402"},
    {52001, 60, "Ordo Color 503"},
    {53001, 100, "Ordo Mono 201"},
    {53101, 110, "Ordo Mono 304"},
    {55001, 150, "Ordo Color 601"},
    {60001, 200, "Tamaris P38"},
    {60002, 220, "Tamaris P40"},
    {60003, 240, "Tamaris P50"},
    {60004, 260, "Tamaris P60"},
};

}  // namespace zrclb
