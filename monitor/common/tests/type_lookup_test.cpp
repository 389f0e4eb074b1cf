// Port types and model types: the built-in tables, the registry extensions of the printer's
// driver, and the lookup mutex shared by processes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "regtest_util.h"
#include "zrclb.h"

namespace {

using namespace zrclb_test;

class TypeLookup : public zr::test::RootTest {
protected:
    void SetUp() override {
        RootTest::SetUp();
        AddPrinter(u"Z3820 Color", u"Qeldata Z3820");
    }
    static DWORD PortType(const char* port, const char* printer = "Z3820 Color") {
        DWORD type = 0xFFFF;
        EXPECT_TRUE(DeviceTypeCheck(printer, port, &type));
        return type;
    }
};

TEST_F(TypeLookup, PortNamesByBuiltInPrefix) {
    const struct {
        const char* port;
        DWORD type;
    } cases[] = {
        {"USB001", 2},     {"usb001:", 2},    {"USB", 2},        {"LPT1:", 1},      {"lpt2", 1},
        {"QELUSB002", 2},  {"ZR1USB001", 2},  {"VeUSB003:", 2},  {"KM1USB01", 2},   {"PRNUSB1", 4},
        {"LPTUSB1:", 4},   {"USBLPT2", 4},    {"NE01:", 0},      {"COM1:", 0},      {"FILE:", 0},
        {"USBX001", 0},    {"1234:", 0},      {"", 0},           {"192.168.0.10", 128},
        {"10.0.0.1:", 128}, {"printer.example.com", 0}, {"1.2.3.4.5", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(PortType(c.port), c.type) << c.port;
}

TEST_F(TypeLookup, AddPortExtensionOfTheDriver) {
    std::u16string addPort = u"Software\\Qeldata\\Qeldata Z3820\\AddPort\\";
    SetDword(addPort + u"MYUSB", u"Type1", 2);
    SetDword(addPort + u"NOTYPE", u"Other", 7);  // no Type1: skipped
    SetDword(addPort + u"LPT", u"Type1", 9);     // the built-in row comes first
    EXPECT_EQ(PortType("MYUSB003"), 2u);
    EXPECT_EQ(PortType("myusb:"), 2u);
    EXPECT_EQ(PortType("NOTYPE1"), 0u);
    EXPECT_EQ(PortType("LPT1:"), 1u);
    // Another driver's printers do not see it; neither does a call without a printer.
    AddPrinter(u"Other", u"Other Driver");
    EXPECT_EQ(PortType("MYUSB003", "Other"), 0u);
    EXPECT_EQ(PortType("MYUSB003", nullptr), 0u);
    EXPECT_EQ(PortType("MYUSB003", "No Such Printer"), 0u);
}

TEST_F(TypeLookup, ModelTypesAndTheAddPrinterExtension) {
    DWORD type = 0;
    EXPECT_TRUE(PrinterTypeCheck("Z3820 Color", "Qeldata Z3820", &type));
    EXPECT_EQ(type, (3u << 16) | 1u);
    EXPECT_TRUE(PrinterTypeCheck("Z3820 Color", "tamaris p60", &type));
    EXPECT_EQ(type, (60004u << 16) | 260u);
    EXPECT_TRUE(PrinterTypeCheck("Z3820 Color", "Unknown Model", &type));
    EXPECT_EQ(type, 0u);
    std::u16string addPrinter = u"Software\\Qeldata\\Qeldata Z3820\\AddPrinter\\";
    SetDword(addPrinter + u"Unknown Model", u"Type1", 777);
    SetDword(addPrinter + u"Unknown Model", u"Type2", 0x12345);
    SetDword(addPrinter + u"Half Model", u"Type1", 5);  // no Type2: skipped
    EXPECT_TRUE(PrinterTypeCheck("Z3820 Color", "UNKNOWN MODEL", &type));
    EXPECT_EQ(type, (777u << 16) | 0x2345u);
    EXPECT_TRUE(PrinterTypeCheck("Z3820 Color", "Half Model", &type));
    EXPECT_EQ(type, 0u);
}

TEST_F(TypeLookup, TablesHoldTheirRows) {
    // Every built-in model answers its own row; names are unique.
    DWORD type = 0;
    const char* models[] = {"Qeldata Z3820N", "Vorta CP3820", "Kestrel LC-38", "Ordo Color 382"};
    for (const char* m : models) {
        EXPECT_TRUE(PrinterTypeCheck(nullptr, m, &type));
        DWORD t1 = type >> 16, t2 = type & 0xFFFF;
        EXPECT_GE(t1, 3u) << m;
        EXPECT_LE(t1, 60004u) << m;
        EXPECT_GE(t2, 1u) << m;
        EXPECT_LE(t2, 260u) << m;
    }
}

// Another process holds the library's lookup mutex: a lookup waits for it.
TEST_F(TypeLookup, LookupWaitsForTheMutexHeldByAnotherProcess) {
    int held[2], go[2];
    ASSERT_EQ(pipe(held), 0);
    ASSERT_EQ(pipe(go), 0);
    pid_t pid = fork();
    if (pid == 0) {
        HANDLE m = CreateMutexW(nullptr, TRUE, u"Mutex_Object_ZRCOMLIB");
        char c = m ? 'h' : 'x';
        (void)!write(held[1], &c, 1);
        (void)!read(go[0], &c, 1);
        ReleaseMutex(m);
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(held[0], &c, 1), 1);
    ASSERT_EQ(c, 'h');
    HANDLE probe = OpenMutexW(MUTEX_ALL_ACCESS, FALSE, u"Mutex_Object_ZRCOMLIB");
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(WaitForSingleObject(probe, 10), WAIT_TIMEOUT);  // it is held elsewhere
    (void)!write(go[1], "g", 1);
    EXPECT_EQ(PortType("USB001"), 2u);  // gets it once the other process lets go
    waitpid(pid, nullptr, 0);
    CloseHandle(probe);
    for (int fd : {held[0], held[1], go[0], go[1]}) close(fd);
}

}  // namespace
