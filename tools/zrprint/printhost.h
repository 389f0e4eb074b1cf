// The print host: a virtual machine with the Z3820 installed as a printer, printing the built-in
// test page or pictures through the application-side GDI into a job file, with the job's summary
// and a preview picture beside it.
#pragma once

#include <string>
#include <vector>

#include "printsettings.h"
#include "zr/gdi.h"

namespace zrprint {

struct Options {
    std::string output = "out/testpage.prn";
    bool mono = false;
    int nup = 1;
    PrintSettings settings;  // the rest of the user's choices; colour and N-up come from above
    int compress = 1;        // 1 JBIG stripes, 0 raw stripes
    std::vector<std::string> images;  // one page each; none: the test page
};

// Parses the command line. False with a message for a bad option (exit status 2); help is set
// for --help.
bool ParseOptions(int argc, char** argv, Options& options, bool& help, std::string& error);
std::string Usage();

// The paper id of a paper name (A4, Letter, ... in any case); 0 for a name not known.
int PaperByName(const std::string& name);

// Sets up the machine, prints, writes the job, its summary (to stdout) and the preview.
// Exit status: 0 done, 1 failure.
int Print(const Options& options);

// The command: options, then Print.
int Main(int argc, char** argv);

// Pages.
void DrawTestPage(HDC dc, bool color);
// A picture as 24-bit rows, top row first, each row blue, green, red per pixel and padded to
// 4 bytes.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<BYTE> bgr;
};
bool LoadPicture(const std::string& path, Picture& picture, std::string& error);
void DrawPicture(HDC dc, const Picture& picture);

}  // namespace zrprint
