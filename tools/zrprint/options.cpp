// The print host's command line.
#include <cstdio>
#include <cstdlib>

#include "printhost.h"

namespace zrprint {

std::string Usage() {
    return "usage: zrprint [-o JOB.prn] [--mono] [--nup N] [PICTURE...]\n"
           "  Prints the built-in test page, or each picture (PNG, PPM, PGM, PBM) on a page of its own,\n"
           "  to the Z3820 driver and writes the spooled job (default out/testpage.prn), its summary\n"
           "  and a preview PNG beside it.\n"
           "  -o JOB.prn   job file to write\n"
           "  --mono       print in black only\n"
           "  --nup N      logical pages per sheet: 1, 2, 4, 6, 8, 9 or 16\n"
           "  --help       this text\n";
}

bool ParseOptions(int argc, char** argv, Options& o, bool& help, std::string& error) {
    help = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            help = true;
        } else if (a == "-o") {
            if (i + 1 >= argc || !*argv[i + 1]) return error = "-o needs a file name", false;
            o.output = argv[++i];
        } else if (a == "--mono") {
            o.mono = true;
        } else if (a == "--nup") {
            if (i + 1 >= argc) return error = "--nup needs a number", false;
            const std::string v = argv[++i];
            char* end = nullptr;
            const long n = std::strtol(v.c_str(), &end, 10);
            const bool known = n == 1 || n == 2 || n == 4 || n == 6 || n == 8 || n == 9 || n == 16;
            if (v.empty() || *end || !known) return error = "--nup takes 1, 2, 4, 6, 8, 9 or 16, not " + v, false;
            o.nup = int(n);
        } else if (a.size() > 1 && a[0] == '-') {
            return error = "unknown option " + a, false;
        } else {
            o.images.push_back(a);
        }
    }
    return true;
}

int Main(int argc, char** argv) {
    Options o;
    bool help = false;
    std::string error;
    if (!ParseOptions(argc, argv, o, help, error)) {
        std::fprintf(stderr, "zrprint: %s\n%s", error.c_str(), Usage().c_str());
        return 2;
    }
    if (help) {
        std::fputs(Usage().c_str(), stdout);
        return 0;
    }
    return Print(o);
}

}  // namespace zrprint
