// The print host's command line.
#include <cstdio>
#include <cstdlib>
#include <strings.h>

#include "printhost.h"
#include "zrjob/inputfile.h"

namespace zrprint {
namespace {

// Turns the command line into an Options record and starts printing with it. Main has ParseOptions
// walk the arguments once, left to right. An option that takes a value goes through Value, which
// fetches the next argument, and then ParseValue, which checks it against a name table or a number
// range and stores the result. The first failure fills the shared error string and stops the walk,
// so Print runs only when the whole line was accepted and help was not asked for.
struct PaperName {
    const char* name;
    int id;
};
// The Z3820's papers by their system ids (its paper list has no A3, B4 or Tabloid); the model's
// paper order still decides at printing time.
constexpr PaperName kPapers[] = {{"Letter", 1}, {"Legal", 5},  {"Executive", 7}, {"A4", 9},
                                 {"A5", 11},    {"B5", 13},    {"Folio", 14},    {"Env10", 20},
                                 {"EnvDL", 27}, {"EnvC5", 28}, {"EnvMonarch", 37}, {"Postcard", 43},
                                 {"A6", 70}};

// One spelling sets both fields, so a later --resolution fully replaces an earlier one: "600x1200"
// gives dpi 600 with fine 1, and "600" after it puts fine back to 0.
struct Resolution {
    const char* name;
    int dpi, fine;
};
constexpr Resolution kResolutions[] = {{"300", 300, 0}, {"600", 600, 0}, {"600x1200", 600, 1}, {"1200", 1200, 0}};

struct Choice {
    const char* name;
    int value;
};
constexpr Choice kOrientations[] = {{"portrait", DMORIENT_PORTRAIT}, {"landscape", DMORIENT_LANDSCAPE}};
constexpr Choice kDuplex[] = {{"off", DMDUP_SIMPLEX}, {"long", DMDUP_VERTICAL}, {"short", DMDUP_HORIZONTAL}};
constexpr Choice kCompress[] = {{"on", 1}, {"off", 0}};
// Enum values are held as int so that one row type serves every table; ParseValue casts them back
// to Build or Preview.
constexpr Choice kBuilds[] = {{"km", int(Build::kKernel)}, {"um", int(Build::kUser)}};
constexpr Choice kPaths[] = {{"plane", 0}, {"banding", 1}};
constexpr Choice kPreviews[] = {{"full", int(Preview::kFull)}, {"none", int(Preview::kNone)}};

// Looks a name up in any table whose rows have a name field, with the length taken from the array
// type. Case is ignored but the whole name must match: "a4" finds A4, "600x" finds nothing. The
// result points into the table, or is null.
template <class Row, size_t N>
const Row* Find(const Row (&rows)[N], const std::string& name) {
    for (const Row& r : rows)
        if (strcasecmp(r.name, name.c_str()) == 0) return &r;
    return nullptr;
}

// A whole decimal number within [low, high].
bool Number(const std::string& v, long low, long high, int& out) {
    char* end = nullptr;
    const long n = std::strtol(v.c_str(), &end, 10);
    // An overflowing number comes back from strtol as the largest or smallest long, so the range
    // check refuses it too. Trailing text such as "2x" leaves end on the x. out is written only on
    // success.
    if (v.empty() || *end || n < low || n > high) return false;
    out = int(n);
    return true;
}

// The option's value, or false with a message when it is missing.
bool Value(int argc, char** argv, int& i, std::string& v, std::string& error) {
    // An empty argument counts as missing. The comma operator sets the message first and then
    // yields false.
    if (i + 1 >= argc || !*argv[i + 1]) return error = std::string(argv[i]) + " needs a value", false;
    // Moving the caller's index onto the value keeps ParseOptions from reading it again as an
    // option or a picture. A value may start with a dash: "--paper --mono" looks for a paper
    // called --mono.
    v = argv[++i];
    return true;
}

// The named choices, separated by commas, for messages.
template <class Row, size_t N>
std::string Names(const Row (&rows)[N]) {
    std::string s;
    for (const Row& r : rows) s += (s.empty() ? "" : ", ") + std::string(r.name);
    return s;
}

// One option with a value; false with a message for a bad one.
bool ParseValue(const std::string& a, const std::string& v, Options& o, std::string& error) {
    // Sets the message and returns false in every case, so the branches below can end in "accepted
    // || bad(...)".
    auto bad = [&](const std::string& allowed) { return error = a + " takes " + allowed + ", not " + v, false; };
    if (a == "--nup") {
        // The range check alone would let 3 or 5 through, hence the list of layouts.
        const bool known = Number(v, 1, 16, o.nup) && (o.nup == 1 || o.nup == 2 || o.nup == 4 || o.nup == 6 ||
                                                      o.nup == 8 || o.nup == 9 || o.nup == 16);
        return known || bad("1, 2, 4, 6, 8, 9 or 16");
    }
    if (a == "--resolution") {
        const Resolution* r = Find(kResolutions, v);
        if (!r) return bad(Names(kResolutions));
        o.settings.dpi = r->dpi, o.settings.fine = r->fine;
        return true;
    }
    if (a == "--paper") {
        // 0 stands for an unknown name, so no row of kPapers may use 0 as its id.
        o.settings.paper = PaperByName(v);
        return o.settings.paper || bad("a paper name (" + Names(kPapers) + ")");
    }
    if (a == "--copies") return Number(v, 1, 999, o.settings.copies) || bad("a number from 1 to 999");
    // Shared by the table lookups below: a null result leaves the setting as it was and reports
    // the allowed names.
    const Choice* c = nullptr;
    if (a == "--orientation") {
        c = Find(kOrientations, v);
        if (c) o.settings.orientation = c->value;
        return c || bad(Names(kOrientations));
    }
    if (a == "--duplex") {
        c = Find(kDuplex, v);
        if (c) o.settings.duplex = c->value;
        return c || bad(Names(kDuplex));
    }
    if (a == "--build") {
        c = Find(kBuilds, v);
        if (c) o.build = Build(c->value);
        return c || bad(Names(kBuilds));
    }
    if (a == "--path") {
        c = Find(kPaths, v);
        if (c) o.settings.banding = c->value;
        return c || bad(Names(kPaths));
    }
    if (a == "--preview") {
        c = Find(kPreviews, v);
        if (c) o.preview = Preview(c->value);
        return c || bad(Names(kPreviews));
    }
    // Reached by whatever name no branch above took, so a new entry in kValueOptions needs its own
    // branch or it is read as on or off.
    c = Find(kCompress, v);  // --compress
    if (c) o.compress = c->value;
    return c || bad(Names(kCompress));
}

// Decides which options consume the next argument. A name handled in ParseValue but absent here is
// reported as unknown.
constexpr const char* kValueOptions[] = {"--nup",    "--resolution", "--paper",    "--orientation",
                                         "--copies", "--duplex",     "--compress", "--build",
                                         "--path",   "--preview"};

}  // namespace

int PaperByName(const std::string& name) {
    const PaperName* p = Find(kPapers, name);
    return p ? p->id : 0;
}

// The names and ranges are written out by hand, so a change to the tables or limits above must be
// repeated here. The size limit is a string literal macro joined in by the compiler.
std::string Usage() {
    return "usage: zrprint [-o JOB.prn] [OPTION...] [PICTURE...]\n"
           "  Prints the built-in test page, or each picture (PNG, PPM, PGM, PBM) on a page of its own,\n"
           "  to the Z3820 driver and writes the spooled job (default out/testpage.prn), its summary\n"
           "  and a preview PNG beside it.\n"
           "  -o JOB.prn            job file to write\n"
           "  --mono                print in black only (default: colour)\n"
           "  --nup N               logical pages per sheet: 1, 2, 4, 6, 8, 9 or 16\n"
           "  --resolution R        300, 600, 600x1200 or 1200 dpi, as far as the model offers it\n"
           "  --paper NAME          Letter, Legal, Executive, A4, A5, B5, Folio, Env10, EnvDL, EnvC5,\n"
           "                        EnvMonarch, Postcard or A6\n"
           "  --orientation O       portrait or landscape\n"
           "  --copies N            1 to 999\n"
           "  --duplex D            off, long (long-edge binding) or short (short-edge binding)\n"
           "  --compress C          on (JBIG stripes, the default) or off (raw stripes)\n"
           "  --build B             the renderer build that drives the printer: km (ZRVA_KM, the\n"
           "                        default) or um (ZRVA_UM, the user-mode build)\n"
           "  --path P              plane (the driver draws the page planes, the default) or banding\n"
           "                        (the engine draws 24-bit bands that the driver converts)\n"
           "  --preview P           the preview PNG beside the job: at 150 dpi unless full (every\n"
           "                        pixel of the page) or none\n"
           "  --help                this text\n"
           "  Exit status: 0 printed, 1 printing failed, 2 a bad option or one the model does not offer,\n"
           "  or a picture that is no regular file of at most " ZRJOB_MAX_INPUT_FILE_TEXT " or cannot be read.\n";
}

// Option names must match exactly, case included, so "--nup=2" is unknown. When an option is
// repeated the last value wins, while pictures add up in the order given.
bool ParseOptions(int argc, char** argv, Options& o, bool& help, std::string& error) {
    help = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        bool takesValue = false;
        for (const char* name : kValueOptions) takesValue = takesValue || a == name;
        if (a == "--help" || a == "-h") {
            // Parsing goes on after --help, so a bad option later on the line still ends in an
            // error instead of the help text.
            help = true;
        } else if (a == "-o") {
            if (i + 1 >= argc || !*argv[i + 1]) return error = "-o needs a file name", false;
            o.output = argv[++i];
        } else if (a == "--mono") {
            o.mono = true;
        } else if (takesValue) {
            std::string v;
            // The order matters: Value must fill v before ParseValue reads it, and either one
            // leaves its message in error.
            if (!Value(argc, argv, i, v, error) || !ParseValue(a, v, o, error)) return false;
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
        // The usage text ends with its own line break, so the format adds none after it.
        std::fprintf(stderr, "zrprint: %s\n%s", error.c_str(), Usage().c_str());
        return 2;
    }
    if (help) {
        std::fputs(Usage().c_str(), stdout);
        return 0;
    }
    // Print's result becomes the exit status.
    return Print(o);
}

}  // namespace zrprint
