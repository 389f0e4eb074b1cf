// The library shows its three exports and nothing else.
#include <cstdio>
#include <set>
#include <sstream>
#include <string>

#include "zr/testing.h"

TEST(TmvExports, OnlyTheDensityExportsAreVisible) {
    std::string cmd = "nm -D --defined-only " + zr::test::BinDir() + "/ZRVALTMV.so";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::set<std::string> names;
    char line[512];
    while (fgets(line, sizeof line, p)) {
        std::istringstream in(line);
        std::string addr, type, name;
        // A defined symbol's line has three fields, address, type and name; lines with fewer are
        // passed over.
        if (in >> addr >> type >> name) names.insert(name);
    }
    ASSERT_EQ(pclose(p), 0);
    // Comparing whole sets makes a missing export fail the test just as an extra one does.
    EXPECT_EQ(names, (std::set<std::string>{"TMV_GetSensorDensityA", "TMV_GetSensorDensityW",
                                            "TMV_GetSensorDensity_hPrinterW"}));
}
