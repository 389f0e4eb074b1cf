// Fixture of the renderer tests: a fresh root with the sample data set and the built driver and
// module stand-ins in the driver directory, a printer of the model, and PDEVs enabled from it.
#pragma once

#include <cstring>
#include <functional>
#include <string>

#include "modelseam.h"
#include "renderer.h"
#include "zr/gditest.h"
#include "zr/spooler.h"
#include "zr/testing.h"

namespace zr::test {

class RenderTest : public RootTest {
protected:
    void SetUp() override;
    void TearDown() override;

    static std::u16string DriverFile(const std::u16string& name) { return DriverDir() + u"\\" + name; }
    void WriteModelCaches();
    void SetPrinterString(const std::u16string& name, const std::u16string& value);
    void SetPrinterDword(const std::u16string& name, DWORD value);

    // The model's default DEVMODE with the caller's changes, as an application would pass it.
    ZXDEVMODE Devmode(const std::function<void(ZXDEVMODE&)>& change = {});
    // Enables a PDEV (without the engine device) and its capability records.
    PDEV* Enable(const ZXDEVMODE* dm);
    PDEV* Enable(const std::function<void(ZXDEVMODE&)>& change = {}) {
        ZXDEVMODE dm = Devmode(change);
        return Enable(&dm);
    }
    void Disable(PDEV*& p);

    HANDLE printer_ = nullptr;
    GDIINFO gdi_{};
    DEVINFO dev_{};
    static constexpr const char16_t* kPrinter = u"Z3820";
};

}  // namespace zr::test
