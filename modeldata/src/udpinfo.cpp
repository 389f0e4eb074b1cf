// Queries on the process-wide user paper table.
#include <cstring>

#include "profileio.h"
#include "zr/model/lookups.h"
#include "zr/model/services.h"
#include "zr/model/userpaper.h"

using namespace zr::model;

// Movable memory holding a UDPTBLHEADER followed directly by its UDPENTRY records. Null means
// there is no table.
HGLOBAL hUDPInfo = nullptr;

namespace {

constexpr int kLockAttempts = 10;
constexpr int kTextSlot = 64;
constexpr int kShortTextSlot = 16;
constexpr int kNameInText = 25;

// Both ends of each range are inclusive. Sizes are in tenths of a millimetre, as are the limits
// used here.
bool L_Fits(const UDPENTRY& e, const FREESIZELIMIT& lim) {
    return e.Width >= lim.v[4] && e.Width <= lim.v[0] && e.Length >= lim.v[5] && e.Length <= lim.v[1];
}

// "name width x length unit" in a slot of 64 characters.
void L_DisplayText(const UDPENTRY& e, LPWSTR slot) {
    // Cutting the name to 25 characters keeps the text inside its slot: with two sizes of up to 6
    // characters the longest is 43.
    WCHAR name[kNameInText + 1], w[20], l[20];
    ZXCopyString(name, e.Name, kNameInText + 1);
    if (e.Inch == 1) {
        // Converts to hundredths of an inch, and 1270 rounds to the nearest: 2159 gives 2160270 /
        // 2540 = 850, shown as "8.50".
        MakeSizeText(w, (e.Width * 1000 + 1270) / 2540, 2);
        MakeSizeText(l, (e.Length * 1000 + 1270) / 2540, 2);
        wsprintfW(slot, u"%s %s x %sin", name, w, l);
    } else {
        MakeSizeText(w, e.Width, 1);
        MakeSizeText(l, e.Length, 1);
        wsprintfW(slot, u"%s %s x %smm", name, w, l);
    }
}

// Packs values one after another without padding, hence the memcpy instead of typed stores. With a
// null p nothing is written, so a caller can ask for the return value alone. There is no bounds
// check; the caller must supply a large enough buffer.
struct Writer {
    BYTE* p;
    template <class T>
    void put(const T& v) {
        if (p) {
            std::memcpy(p, &v, sizeof(T));
            p += sizeof(T);
        }
    }
    void text(LPCWSTR s, int slot) {
        if (!p) return;
        // Zeroed so that the whole slot, including the part after the text, has defined content.
        // The slot may not exceed kTextSlot.
        WCHAR buf[kTextSlot] = {};
        ZXCopyString(buf, s, size_t(slot));
        std::memcpy(p, buf, size_t(slot) * sizeof(WCHAR));
        p += size_t(slot) * sizeof(WCHAR);
    }
};

// Kinds 12 and 13 carry the same fields as 5 and 6, widened to INT. A kind not listed writes
// nothing per entry, but its entries are still counted by the caller.
void L_Append(Writer& w, int kind, const UDPENTRY& e) {
    WCHAR slot[kTextSlot];
    switch (kind) {
        case 2: w.put(e.ID); break;
        case 3: L_DisplayText(e, slot); w.text(slot, kTextSlot); break;
        case 4: w.put(e.ID); L_DisplayText(e, slot); w.text(slot, kTextSlot); break;
        case 5: w.put(e.Width); w.put(e.Length); break;
        case 6: w.put(e.ID); w.put(e.Width); w.put(e.Length); break;
        case 7: w.put(e); break;
        case 8: w.put(e.ID); w.put(e); break;
        case 9: w.put(e.Envelope); break;
        case 10: w.put(e.ID); w.put(e.Envelope); break;
        case 12: w.put(INT(e.Width)); w.put(INT(e.Length)); break;
        case 13: w.put(INT(e.ID)); w.put(INT(e.Width)); w.put(INT(e.Length)); break;
        case 14: ZXCopyString(slot, e.Name, kShortTextSlot); w.text(slot, kShortTextSlot); break;
        default: break;
    }
}

}  // namespace

// With paperID 0 the whole table is walked and the result is its entry count, whatever was
// filtered out. With an id, only that entry is handled. The highest-id, count-first and count-kept
// kinds set their own results.
WORD GetUDPInfo(const PInfo* info, WORD kindAndFlags, LPVOID out, INT paperID) {
    if (!hUDPInfo) return UDP_NONE;
    BYTE* block = nullptr;
    for (int i = 0; i < kLockAttempts && !block; ++i) block = static_cast<BYTE*>(GlobalLock(hUDPInfo));
    if (!block) return UDP_NONE;

    UDPTBLHEADER head;
    std::memcpy(&head, block, sizeof head);
    SIZE_T size = GlobalSize(hUDPInfo);
    int count = head.Count;
    int fits = size > sizeof head ? int((size - sizeof head) / sizeof(UDPENTRY)) : 0;
    // The header's count is cut to the records the block can hold, so entry() stays inside it.
    if (count > fits) count = fits;
    auto entry = [&](int i) {
        UDPENTRY e;
        std::memcpy(&e, block + sizeof head + size_t(i) * sizeof(UDPENTRY), sizeof e);
        // Ends the name in the copy, so the text functions stop even if the stored name has no
        // terminator.
        e.Name[39] = 0;
        return e;
    };

    const int kind = kindAndFlags & 0xFF;
    Writer w{static_cast<BYTE*>(out)};
    WORD result = 0;
    if (kind == UDP_HIGHEST) {
        result = head.HighestID;
    } else if (kind == UDP_COUNT_FIRST) {
        w.put(WORD(count));
        result = count ? WORD(entry(0).ID) : 0;
    } else {
        int first = 0, last = count;
        if (paperID != 0) {
            first = -1;
            for (int i = 0; i < count && first < 0; ++i) {
                if (entry(i).ID == paperID) first = i;
            }
            if (first < 0) {
                GlobalUnlock(hUDPInfo);
                return UDP_NONE;
            }
            last = first + 1;
        }
        const FREESIZELIMIT& lim = *GetFreePaperInfo(info);
        int kept = 0;
        WORD firstKept = 0;
        for (int i = first; i < last; ++i) {
            UDPENTRY e = entry(i);
            bool fit = L_Fits(e, lim);
            // Gives the id of the following entry, or 0 after the last, so a caller can step
            // through the table one paper at a time. It is set before the filter and so holds for
            // a skipped entry too.
            if (paperID != 0) result = WORD((i + 1 < count ? entry(i + 1).ID : 0) | (fit ? 0 : UDP_NOT_FITTING));
            // By default only fitting papers are kept; UDP_INVERTFIT keeps only those that do not
            // fit, and UDP_NOFIT keeps both.
            if (!(kindAndFlags & UDP_NOFIT) && fit == bool(kindAndFlags & UDP_INVERTFIT)) continue;
            if (kept++ == 0) firstKept = WORD(e.ID);
            L_Append(w, kind, e);
        }
        if (paperID == 0) result = WORD(count);
        if (kind == UDP_COUNT_KEPT) {
            w.put(WORD(kept));
            result = firstKept;
        }
    }
    GlobalUnlock(hUDPInfo);
    return result;
}
