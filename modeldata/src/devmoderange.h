// The value ranges of the private DEVMODE fields that every holder may rely on, as a table, and
// the checks that do not fit a table row. Shared by the defaults and the merge.
#pragma once

#include "zr/model/devmode.h"

namespace zr::model {

// Applies every table rule (ranges, masks, forced values) to the private part. The option
// level at 206 has a wider range in the defaults (0..5) than after a merge (0..4).
void ZXCheckPrivateRules(ZXPRIVATEDM* priv, bool defaults);

// Single checks with their replacement.
void ZXCheckDizaling(ZXPRIVATEDM* priv);      // 200
void ZXCheckWord242(ZXPRIVATEDM* priv);       // 242
void ZXCheckMediaNibbles(ZXPRIVATEDM* priv);  // 238
void ZXCheckWatermark(ZXPRIVATEDM* priv);     // 252 / 254
void ZXCheckSignature(ZXPRIVATEDM* priv);     // 32
void ZXCheckOutputBin(ZXPRIVATEDM* priv);     // 712
void ZXCheckFlagWord(ZXPRIVATEDM* priv, DWORD printerType);  // 844, low then high half
void ZXCheckTypeFlags(ZXPRIVATEDM* priv, DWORD printerType);  // 596, 842

}  // namespace zr::model
