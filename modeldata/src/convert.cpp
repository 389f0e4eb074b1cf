// Conversions between DEVMODE sizes and versions, and the spooler's conversion request.
#include <cstddef>
#include <cstring>

#include "zr/model/merge.h"

namespace {
// Copies DEVMODE records between public and private sizes and answers the spooler's conversion
// modes. ConvertDevmode does the copying and takes the wanted form from the header already present
// in the destination. ConvertDevmodeOut and the CDM_CONVERT351 case therefore write that header
// first, while CDM_CONVERT relies on the one the caller supplied. Nothing is allocated here: a
// destination must have room for its own dmSize plus dmDriverExtra.
constexpr WORD kSize320 = 188;
constexpr WORD kSize400 = 212;
// The least public size that still holds dmSize, dmDriverExtra and dmFields: 72 + 4 = 76 bytes.
constexpr WORD kSizeFields = offsetof(DEVMODEW, dmFields) + sizeof(DWORD);
constexpr ZXCONVERTVERSIONS kDefaultVersions{ZX_DRIVERVERSION, ZX_PRIVATESIZE, 0x0350, ZX_PRIVATESIZE};

WORD L_Min(WORD a, WORD b) { return a < b ? a : b; }
}  // namespace

// A known size decides the version whatever dmSpecVersion says; other sizes fall back to that
// field. The result 0 means a null record or one without a version, and ConvertDevmode refuses it.
WORD CheckDevmodeVersion(const DEVMODEW* dm) {
    if (!dm) return 0;
    switch (dm->dmSize) {
        case kSize320: return 0x0320;
        case kSize400: return 0x0400;
        case ZX_PUBLICSIZE: return 0x0401;
        default: return dm->dmSpecVersion;
    }
}

// Returns the number of bytes copied, or -1 when either record is unusable.
INT ConvertDevmode(const DEVMODEW* source, DEVMODEW* destination) {
    const WORD destVersion = CheckDevmodeVersion(destination);
    if (CheckDevmodeVersion(source) == 0 || destVersion == 0) return -1;
    // A record shorter than the fields that size it would have its private part written over
    // those very fields.
    if (source->dmSize < kSizeFields || destination->dmSize < kSizeFields) return -1;
    // The public copy overwrites these header fields with the source's, so they are saved now and
    // put back after it.
    const WORD driverVersion = destination->dmDriverVersion, size = destination->dmSize,
               extra = destination->dmDriverExtra;
    // Each part is cut to the smaller side: 212 + 100 bytes into 188 + 60 copies 188 and 60 and
    // returns 248.
    const WORD pub = L_Min(source->dmSize, size);
    const WORD priv = L_Min(source->dmDriverExtra, extra);
    // The source's private part sits behind its public part: read it before the public copy
    // can change the fields that locate it.
    const BYTE* from = reinterpret_cast<const BYTE*>(source) + source->dmSize;
    // The records may overlap, hence memmove.
    std::memmove(destination, source, pub);
    destination->dmSpecVersion = destVersion;
    destination->dmDriverVersion = driverVersion;
    destination->dmSize = size;
    destination->dmDriverExtra = extra;
    // The private part goes behind the destination's own public size. If that is larger than the
    // source's, the bytes in between keep what they held before.
    std::memmove(reinterpret_cast<BYTE*>(destination) + size, from, priv);
    return INT(pub) + INT(priv);
}

INT ConvertDevmodeOut(const ZXDEVMODE* current, const DEVMODEW* reference, DEVMODEW* output) {
    if (!current || !output) return 0;
    if (!reference) {
        size_t n = size_t(current->dm.dmSize) + current->dm.dmDriverExtra;
        // The bound keeps the read inside ZXDEVMODE even when its header claims more.
        std::memcpy(output, current, n < sizeof *current ? n : sizeof *current);
        return 1;
    }
    const DEVMODEW& cur = current->dm;
    // Size and version come from the same record so that they agree. The public and private parts
    // are chosen separately, so the output can take one from the reference and the other from the
    // current settings.
    const bool refPublic = reference->dmSize < cur.dmSize;
    output->dmSize = refPublic ? reference->dmSize : cur.dmSize;
    output->dmSpecVersion = refPublic ? reference->dmSpecVersion : cur.dmSpecVersion;
    const bool refPrivate = reference->dmDriverExtra < cur.dmDriverExtra;
    output->dmDriverExtra = refPrivate ? reference->dmDriverExtra : cur.dmDriverExtra;
    output->dmDriverVersion = refPrivate ? reference->dmDriverVersion : cur.dmDriverVersion;
    return ConvertDevmode(&current->dm, output) > 0 ? 1 : 0;
}

// On entry *size is the room in output; on success, or when a buffer is too small, it becomes the
// bytes used or needed.
INT CommonDrvConvertDevmode(LPCWSTR, const DEVMODEW* input, DEVMODEW* output, LONG* size, DWORD mode,
                            const ZXCONVERTVERSIONS* versions) {
    if (!size) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const ZXCONVERTVERSIONS& v = versions ? *versions : kDefaultVersions;
    switch (mode) {
        case CDM_CONVERT: {
            // A null input is caught by ConvertDevmode, which returns -1 for it.
            if (!output || *size < LONG(output->dmSize) + LONG(output->dmDriverExtra) || ConvertDevmode(input, output) <= 0) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return 0;
            }
            *size = LONG(output->dmSize) + LONG(output->dmDriverExtra);
            return 1;
        }
        case CDM_CONVERT351: {
            const LONG required = LONG(kSize320) + LONG(v.PrivateSize351);
            if (!output || *size < required) {
                *size = required;
                SetLastError(ERROR_INSUFFICIENT_BUFFER);
                return 0;
            }
            // The header must be complete before the call below, which reads its target sizes from
            // it.
            output->dmSpecVersion = 0x0320;
            output->dmSize = kSize320;
            output->dmDriverVersion = v.DriverVersion351;
            output->dmDriverExtra = v.PrivateSize351;
            if (ConvertDevmode(input, output) <= 0) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return 0;
            }
            *size = required;
            return 1;
        }
        case CDM_DRIVER_DEFAULT: {
            const LONG required = LONG(ZX_PUBLICSIZE) + LONG(ZX_PRIVATESIZE);
            // Compared before *size is overwritten with the requirement.
            const bool room = output && *size >= required;
            *size = required;
            if (!room) {
                SetLastError(ERROR_INSUFFICIENT_BUFFER);
                return 0;
            }
            // Only the size has been settled; the output is not filled here.
            return 2;
        }
        default: return 2;
    }
}
