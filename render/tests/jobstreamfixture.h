// Fixture of the job-stream tests: a bare PDEV writing into a spooler job of its own, and the
// compression module stand-in bound by hand.
#pragma once

#include <string>
#include <vector>

#include "outbuf.h"
#include "pdev.h"
#include "zr/testing.h"

namespace zr::test {

class JobStreamTest : public RootTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Page geometry of the bare PDEV.
    void Geometry(SHORT dpi, SHORT resOption, LONG width, LONG lines);
    void BindJbig();
    // The job's bytes so far (after a flush of the output buffer).
    std::vector<BYTE> JobBytes();
    DWORD JobSize();

    PDEV* p_ = nullptr;
    HANDLE printer_ = nullptr;
    DWORD job_ = 0;
    void* sqm_ = nullptr;
};

}  // namespace zr::test
