// Fixture of the model data tests: a fresh root with the sample data set in the driver
// directory, a library loaded from there, and the model built from the INI files.
#pragma once

#include <cstring>
#include <string>

#include "zr/model/datafile.h"
#include "zr/model/devmode.h"
#include "zr/model/inireaders.h"
#include "zr/model/lookups.h"
#include "zr/testing.h"

namespace zr::test {

class ModelTest : public RootTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Full Windows path of a file in the driver directory.
    static std::u16string DriverFile(const std::u16string& name) { return DriverDir() + u"\\" + name; }
    // Builds the model's record from its INI files as a cache rebuild does; null when the data
    // index file names no model INI.
    UDDetailTBL* BuildModel(const std::u16string& model);

    // Puts a compiled resource file of the sample data set (ZR_BIN_DIR) into the driver
    // directory; false when the resource compiler was not built.
    bool InstallResource(const std::string& res);

    HMODULE module_ = nullptr;
};

// Little-endian field of a byte image.
template <class T>
T At(const void* base, size_t offset) {
    T v;
    std::memcpy(&v, static_cast<const unsigned char*>(base) + offset, sizeof v);
    return v;
}
std::u16string WideAt(const void* base, size_t offset, size_t chars);

}  // namespace zr::test
