// The model data library is compiled three times from the same sources: into the printer
// interface (ZR_MODEL_UI), the kernel-mode renderer (ZR_MODEL_KM) and the user-mode renderer
// (ZR_MODEL_UM). Exactly one of them is defined for every translation unit of the library and
// for the code that includes its headers.
#pragma once

#if (defined(ZR_MODEL_UI) + defined(ZR_MODEL_KM) + defined(ZR_MODEL_UM)) != 1
#error "define exactly one of ZR_MODEL_UI, ZR_MODEL_KM, ZR_MODEL_UM"
#endif

namespace zr::model {
#if defined(ZR_MODEL_UI)
inline constexpr bool kPrinterInterface = true;
inline constexpr bool kKernelMode = false;
#elif defined(ZR_MODEL_KM)
inline constexpr bool kPrinterInterface = false;
inline constexpr bool kKernelMode = true;
#else
inline constexpr bool kPrinterInterface = false;
inline constexpr bool kKernelMode = false;
#endif
inline constexpr bool kRenderer = !kPrinterInterface;
}  // namespace zr::model
