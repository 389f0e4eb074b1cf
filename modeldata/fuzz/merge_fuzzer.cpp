// Arbitrary bytes as an incoming DEVMODE: merged over the sample model's defaults and
// converted in both directions. The record is given exactly the bytes its header claims, so
// that any read or write beyond them is caught.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "zr/model/devmode.h"
#include "zr/model/inireaders.h"
#include "zr/model/merge.h"

namespace {

const char16_t kCommon[] = u"C:\\DATA\\ZRVACOM.INI";
const char16_t kModel[] = u"C:\\DATA\\ZR3820.INI";
const char16_t kCustom[] = u"C:\\DATA\\ZR3820C.INI";
ZXDEVMODE g_defaults;

// A root of its own with the sample model's INI files, and the model built from them.
bool L_Setup() {
    char tmpl[] = "/tmp/zr_merge_fuzz_XXXXXX";
    const char* root = mkdtemp(tmpl);
    if (!root || !ZrSetRoot(root)) return false;
    std::filesystem::path data = std::filesystem::path(root) / "C" / "DATA";
    std::filesystem::create_directories(data);
    for (const char* f : {"ZRVACOM.INI", "ZR3820.INI", "ZR3820C.INI", "ZRVADST.INI"})
        std::filesystem::copy_file(std::filesystem::path(ZR_SOURCE_DIR) / "data" / "Z3820" / f, data / f,
                                   std::filesystem::copy_options::overwrite_existing);
    AllPaperinfo_Read(Paperinfo, kCommon);
    UDDetailTBL* rec = AddUDDetailTBL();
    if (!rec) return false;
    PrinterInfo_Read(&rec->Info, u"Z3820", kModel, kCustom);
    UIDefaultData_Read(rec, u"Z3820", kModel, &UIDefault_dummy(), 0);
    UIDefaultData_Read(rec, u"Z3820", kCustom, &rec->UIDef, 1);
    GetDefaultTTFSubstTBL(rec, kModel);
    GetFreeinfoTBL(rec, kModel, kCustom);
    PaperSourceType_Read(rec, kModel, kCustom);
    rec->numMediaType = WORD(Mediatypetbl_Read(rec, kModel, kCustom));
    rec->Loaded = 1;
    return AllDefaultZXDEVMODE(&g_defaults, GetPrinterInfo(u"Z3820"), u"Fuzz", u"Z3820") == 1;
}

void L_Check(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = L_Setup();
    if (!ready) std::abort();
    // The caller's record: as many bytes as its sizes claim (at least its fixed header).
    DEVMODEW head{};
    std::memcpy(&head, data, size < sizeof head ? size : sizeof head);
    // Every other input is shaped into a whole record of this driver for the model, so that
    // arbitrary private parts are taken over too.
    const bool shaped = size > 0 && (data[0] & 1);
    if (shaped) {
        head.dmSize = ZX_PUBLICSIZE;
        head.dmDriverExtra = ZX_PRIVATESIZE;
    }
    const size_t claimed = size_t(head.dmSize) + head.dmDriverExtra;
    const size_t bytes = claimed < 72 ? 72 : claimed;
    std::vector<uint8_t> record(bytes, 0);
    std::memcpy(record.data(), data, size < bytes ? size : bytes);
    auto* in = reinterpret_cast<DEVMODEW*>(record.data());
    if (shaped) {
        in->dmSize = ZX_PUBLICSIZE;
        in->dmDriverExtra = ZX_PRIVATESIZE;
        in->dmSpecVersion = ZX_SPECVERSION;
        in->dmDriverVersion = ZX_DRIVERVERSION;
        std::memcpy(record.data() + ZX_PUBLICSIZE + offsetof(ZXPRIVATEDM, ModelName), u"z3820", 12);
    }

    ZXDEVMODE cur = g_defaults;
    L_Check(MergeEnvironment(&cur, in) == 1);
    const ZXPRIVATEDM& p = cur.dmPrivate;
    L_Check(p.ModelName[31] == 0 && p.WmText[63] == 0 && p.JobName[19] == 0 && cur.dm.dmFormName[31] == 0);
    L_Check(p.CCMLength1 >= 0 && p.CCMLength1 <= 256 && p.CCMLength2 >= 0 && p.CCMLength2 <= 256);
    L_Check(cur.dm.dmCopies >= 1 && cur.dm.dmCopies <= 999);

    if (claimed >= 72) {
        // Into a whole record and back into the caller's sizes.
        ZXDEVMODE full = g_defaults;
        ConvertDevmode(in, &full.dm);
        L_Check(full.dm.dmSize == ZX_PUBLICSIZE && full.dm.dmDriverExtra == ZX_PRIVATESIZE);
        ConvertDevmode(&cur.dm, in);
        std::vector<uint8_t> out351(188 + 1496, 0);
        LONG room = LONG(out351.size());
        CommonDrvConvertDevmode(u"Fuzz", in, reinterpret_cast<DEVMODEW*>(out351.data()), &room, CDM_CONVERT351, nullptr);
    }
    return 0;
}
