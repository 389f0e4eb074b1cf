/*
 * Gives job-stream tests a bare PDEV whose output goes into a document opened on the test spooler,
 * so the written bytes can be read back. SetUp opens the printer before it starts the document,
 * because the PDEV keeps the printer handle, and sets a page geometry before the output buffer is
 * allocated. TearDown frees the PDEV's buffers first and closes the printer after them. JobBytes
 * flushes before it reads the job, whereas JobSize counts only what has already reached the
 * spooler.
 */
#include "jobstreamfixture.h"

#include <dlfcn.h>

#include <cstring>

#include "platform.h"
#include "renderer.h"
#include "zr/spooler.h"

namespace zr::test {

void JobStreamTest::SetUp() {
    RootTest::SetUp();
    ZrSpoolerReset();
    ZR_PRINTER_SETUP s{};
    s.pPrinterName = u"JobStream";
    s.cVersion = 2;
    s.pDriverPath = u"C:\\WINDOWS\\SYSTEM32\\SPOOL\\DRIVERS\\W32X86\\3\\ZRVA_KM.DLL";
    s.pPortName = u"LPT1:";
    ASSERT_TRUE(ZrSpoolerAddPrinter(&s));
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"JobStream"), &printer_, nullptr));
    DOC_INFO_1W doc{const_cast<LPWSTR>(u"test"), nullptr, nullptr};
    job_ = StartDocPrinterW(printer_, 1, reinterpret_cast<LPBYTE>(&doc));
    ASSERT_NE(job_, 0u);
    p_ = static_cast<PDEV*>(RdAllocMem(sizeof(PDEV)));
    ASSERT_NE(p_, nullptr);
    p_->dwSignature = p_->dwSignature2 = PDEV_SIGNATURE;
    p_->hPrinter = printer_;
    p_->copies = 1;
    p_->dm.dmPrivate.ColorMode = 1;
    Geometry(600, 0, 64, 300);
    ASSERT_TRUE(AllocOutputBuffer(p_));
}

void JobStreamTest::TearDown() {
    ZrSpoolerFailWrite(0);
    ZrSpoolerShortWrite(0, 0);
    // TearDown also runs after SetUp has stopped at a failed assertion, so the pointers are tested
    // before anything is released.
    if (p_) {
        FreeOutputBuffer(p_);
        FreeBrushCache(p_);
        FreePdevMemory(p_);
        p_ = nullptr;
    }
    if (printer_) {
        EndDocPrinter(printer_);
        ClosePrinter(printer_);
        printer_ = nullptr;
    }
    if (sqm_) dlclose(sqm_);
    sqm_ = nullptr;  // tests that restart the fixture call TearDown more than once
    ZrSpoolerReset();
    RootTest::TearDown();
}

void JobStreamTest::Geometry(SHORT dpi, SHORT resOption, LONG width, LONG lines) {
    p_->sDPI = dpi;
    p_->sResOption = resOption;
    p_->pageWidth0 = width;
    // Widths round up to whole bytes: 65 pixels become 72, or 9 bytes a row, while 64 stays 64.
    p_->pageWidthPx = (width + 7) & ~7;
    p_->bytesPerLine = p_->pageWidthPx / 8;
    p_->stripeLines = STRIPE_LINES;
    p_->pageLines0 = lines;
    p_->pageLines = (lines + STRIPE_LINES - 1) / STRIPE_LINES * STRIPE_LINES;
    if (dpi == 600 && (resOption & 1)) p_->pageLines *= 2;
}

void JobStreamTest::BindJbig() {
    std::string path = std::string(ZR_BIN_DIR) + "/ZRVASQMK.so";
    sqm_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(sqm_, nullptr) << dlerror();
    p_->pfnJBIGlibInitEncode = reinterpret_cast<PFN_JBIGlibInitEncode>(dlsym(sqm_, "JBIGlibInitEncode"));
    p_->pfnJBIGlibDoEncode = reinterpret_cast<PFN_JBIGlibDoEncode>(dlsym(sqm_, "JBIGlibDoEncode"));
    p_->pfnJBIGlibEndEncode = reinterpret_cast<PFN_JBIGlibEndEncode>(dlsym(sqm_, "JBIGlibEndEncode"));
    ASSERT_TRUE(p_->pfnJBIGlibInitEncode && p_->pfnJBIGlibDoEncode && p_->pfnJBIGlibEndEncode);
    // Reached only with all three entry points found, since a failed ASSERT returns from this
    // function.
    p_->drvComp = 1;
}

std::vector<BYTE> JobStreamTest::JobBytes() {
    EXPECT_TRUE(FlushBuffer(p_));
    DWORD n = 0;
    const BYTE* d = ZrSpoolerJobData(job_, &n);
    return d ? std::vector<BYTE>(d, d + n) : std::vector<BYTE>{};
}

DWORD JobStreamTest::JobSize() {
    DWORD n = 0;
    ZrSpoolerJobData(job_, &n);
    return n;
}

}  // namespace zr::test
