// The print host: a virtual machine with the Z3820 installed as a printer, printing the built-in
// test page or pictures through the application-side GDI into a job file, with the job's summary
// and a preview picture beside it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "printsettings.h"
#include "zr/gdi.h"

namespace zrprint {

// Which build of the renderer the printer's driver is.
enum class Build {
    kKernel,  // ZRVA_KM, the Windows NT 4.0 graphics driver
    kUser,    // ZRVA_UM, the user-mode driver of Windows 2000 and later
};

// The preview picture written beside the job.
enum class Preview {
    kView,  // at a viewing resolution (kPreviewDpi), each pixel the mean of the page's pixels under it
    kFull,  // every pixel of the page
    kNone,
};
constexpr int kPreviewDpi = 150;

struct Options {
    std::string output = "out/testpage.prn";
    bool mono = false;
    int nup = 1;
    PrintSettings settings;  // the rest of the user's choices; colour and N-up come from above
    int compress = 1;        // 1 JBIG stripes, 0 raw stripes
    Build build = Build::kKernel;
    std::vector<std::string> images;  // one page each; none: the test page
    Preview preview = Preview::kView;
};

// Parses the command line. False with a message for a bad option (exit status 2); help is set
// for --help.
bool ParseOptions(int argc, char** argv, Options& options, bool& help, std::string& error);
std::string Usage();

// The paper id of a paper name (A4, Letter, ... in any case); 0 for a name not known.
int PaperByName(const std::string& name);

// Sets up the machine, prints, writes the job, its summary (to stdout) and the preview.
// Exit status: 0 done, 1 failure, 2 a choice the model does not offer.
int Print(const Options& options);

// Draws page `page` (0, 1, ...) of a document.
using PageDrawer = std::function<void(HDC dc, size_t page)>;

// The machine Print works on, for callers that print many documents on it (the page benchmark):
// a root (ZR_ROOT when set and kept, else a temporary folder removed at the end) with the data
// set and the driver of one build installed, the printer interface's model loader, and the
// Z3820 added as a printer whose printer data name the build's module stand-ins and the
// compression choice. One machine at a time per process: it resets the process's machine
// settings, registry and spooler. Failures are reported on stderr.
class Machine {
public:
    Machine() = default;
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;
    ~Machine();

    bool Open(Build build, int compress);
    // The DEVMODE an application gets for the user's choices; refused is set when the model does
    // not offer one of them.
    bool MakeDevmode(const Options& options, std::vector<BYTE>& devmode, bool& refused);
    // A device context on the printer for the DEVMODE, or null.
    HDC OpenDc(const std::vector<BYTE>& devmode);
    // One document of `pages` pages from StartDoc to EndDoc (AbortDoc when a page fails), with
    // the colour data the printer interface sends at its start; job is the spooler's job id (0
    // when none was started). The device context stays open.
    bool PrintDocument(HDC dc, const char16_t* title, size_t pages, const PageDrawer& draw, DWORD& job);
    // The spooled data of a job; null when the spooler holds none.
    const BYTE* JobData(DWORD job, DWORD& size) const;
    // Drops every spooled job and its data; the printer and its printer data stay. Device
    // contexts opened before are no longer valid.
    bool ForgetJobs();
    HANDLE Printer() const { return printer_; }
    // The real folder the driver, its modules and the data set are installed in.
    std::string DriverFolder() const;

private:
    bool AddPrinter();
    bool OpenRoot();
    void Close();

    Build build_ = Build::kKernel;
    std::string root_;
    bool temporaryRoot_ = false;
    HMODULE ui_ = nullptr;
    HANDLE printer_ = nullptr;
    std::u16string driver_;
};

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
// The header that hands a picture's rows to StretchDIBits: 24 bits, top-down.
BITMAPINFO PictureInfo(const Picture& picture);

}  // namespace zrprint
