// Binding of the two outside modules named by printer data: the colour module and the
// compression module. A name is a plain file name loaded from the driver's own folder; only
// the bare-name fall-back lets the host look in its system folder.
#include "platform.h"
#include "renderer.h"
#include "vorta.h"

// Binds two outside modules to a PDEV. Each Load function loads the module named there and
// resolves its entry points one by one; the matching Free function releases the module and clears
// what was bound. A Load stops at the first missing entry and returns FALSE with the module handle
// still set, so its caller must run the matching Free, as StartDocument does.
WCHAR gDriverPath[260];

// Refuses two dots in a row anywhere, so "a..b" fails as well as "..". Reading c[1] is fine on the
// last character, where it sees the terminator.
BOOL IsPlainModuleName(LPCWSTR name) {
    if (!name || !name[0]) return FALSE;
    for (const WCHAR* c = name; *c; ++c) {
        if (*c == u'\\' || *c == u'/' || *c == u':') return FALSE;
        if (c[0] == u'.' && c[1] == u'.') return FALSE;
    }
    return TRUE;
}

namespace {

// Loads the module: from the driver's folder, else by its bare name from the system folder.
HANDLE LoadNamedModule(LPCWSTR name) {
    if (!IsPlainModuleName(name)) return nullptr;
    WCHAR path[260 + 32];
    // cut is the length of the folder part with its last backslash: 7 for "C:\drv\x.dll". With no
    // backslash it stays 0 and only the bare name is tried.
    size_t cut = 0, n = 0;
    for (size_t i = 0; gDriverPath[i] && i < 259; ++i)
        if (gDriverPath[i] == u'\\') cut = i + 1;
    for (; n < cut; ++n) path[n] = gDriverPath[n];
    // cut is at most 259 of the 292 elements, which leaves at least 32 characters for the name
    // plus the terminator.
    for (size_t i = 0; name[i] && n + 1 < sizeof path / sizeof path[0]; ++i) path[n++] = name[i];
    path[n] = 0;
    HANDLE h = cut ? RdLoadModule(path) : nullptr;
    return h ? h : RdLoadSystemModule(name);
}

template <class F>
bool Resolve(HANDLE m, const char* name, F& out) {
    out = reinterpret_cast<F>(RdFindEntry(m, name));
    return out != nullptr;
}

}  // namespace

BOOL LoadQelColor2(PDEV* p) {
    p->hColor = LoadNamedModule(p->colorModule);
    if (!p->hColor) return FALSE;
    HANDLE m = p->hColor;
    return Resolve(m, "CopyColorTransformMToH", p->pfnCopyColorTransformMToH) &&
           Resolve(m, "FreeColorTransform", p->pfnFreeColorTransform) &&
           Resolve(m, "TranslateColors", p->pfnTranslateColors) &&
           Resolve(m, "TranslateRGBBitmapBits", p->pfnTranslateRGBBitmapBits) &&
           Resolve(m, "TranslateRGBBitmapToBinary", p->pfnTranslateRGBBitmapToBinary) &&
           Resolve(m, "TranslateStretchRGBBitmapToBinary", p->pfnTranslateStretchRGBBitmapToBinary) &&
           Resolve(m, "TranslateStretchRGBBitmapToGrayBinary", p->pfnTranslateStretchRGBBitmapToGrayBinary);
}

void FreeQelColor2Mem(PDEV* p) {
    for (int i = 0; i < 4; ++i) {
        RdFreeMemAndClear(p->blobs[i]);
        p->blobSizes[i] = 0;
    }
}

void FreeQelColor2(PDEV* p) {
    // Transforms go before the module is unloaded, because the function that frees them lives in
    // it. That pointer is null when loading stopped before resolving it.
    for (HCOLORTRANSFORM* t : {&p->xformA, &p->xformB}) {
        if (*t && p->pfnFreeColorTransform) p->pfnFreeColorTransform(*t);
        *t = nullptr;
    }
    FreeQelColor2Mem(p);
    RdUnloadModule(p->hColor);
    p->hColor = nullptr;
    p->pfnCopyColorTransformMToH = nullptr;
    p->pfnFreeColorTransform = nullptr;
    p->pfnTranslateColors = nullptr;
    p->pfnTranslateRGBBitmapBits = nullptr;
    p->pfnTranslateRGBBitmapToBinary = nullptr;
    p->pfnTranslateStretchRGBBitmapToBinary = nullptr;
    p->pfnTranslateStretchRGBBitmapToGrayBinary = nullptr;
}

BOOL LoadQelJBIG(PDEV* p) {
    p->hJbig = LoadNamedModule(p->compressModule);
    if (!p->hJbig) return FALSE;
    HANDLE m = p->hJbig;
    return Resolve(m, "JBIGlibInitEncode", p->pfnJBIGlibInitEncode) &&
           Resolve(m, "JBIGlibDoEncode", p->pfnJBIGlibDoEncode) &&
           Resolve(m, "JBIGlibEndEncode", p->pfnJBIGlibEndEncode);
}

void FreeQelJBIG(PDEV* p) {
    // Encoders are ended first, while the module and its entry points are still bound.
    EndEncoders(p, false);
    RdUnloadModule(p->hJbig);
    p->hJbig = nullptr;
    p->pfnJBIGlibInitEncode = nullptr;
    p->pfnJBIGlibDoEncode = nullptr;
    p->pfnJBIGlibEndEncode = nullptr;
}
