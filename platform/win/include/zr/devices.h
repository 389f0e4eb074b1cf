// USB printers of the machine: device-interface discovery (the SetupDi calls), the device
// registry keys Windows keeps for them, and the device files their drivers offer, played by a
// fake device layer that tests control.
//
// Two kinds of printer can be attached:
// - printing-class printers (driver "usbprint"): listed in the USB device interface class and the
//   USB printing interface class, opened by their interface paths (each also with "\PIPE00" and
//   "\PIPE01"); they answer the printing-class device-control codes on the interface handle;
// - printers of the maker's own USB driver: a control device "\\.\<port>" with the pipes
//   "\\.\<port>\PIPE00" and "\\.\<port>\PIPE01"; they answer the maker's control codes on the
//   control device. They are listed in the USB device interface class only (another service).
// Either pipe can be written and read; every byte written is recorded per pipe, and reads take
// what the test queued. Transfers can be held pending and let through piece by piece. Unplugging
// ends pending transfers with ERROR_ACCESS_DENIED, makes every handle of the device fail that way
// and its names fail to open with ERROR_FILE_NOT_FOUND; plugging it in again makes the names open
// again (old handles stay dead). Registry keys are written into the current root when a printer
// is added and stay when it is unplugged, as Windows keeps them.
#pragma once

#include "zr/devhook.h"
#include "zr/registry.h"
#include "zr/types.h"

// ---- Device-interface discovery ------------------------------------------------------------------
typedef PVOID HDEVINFO;

#define DIGCF_DEFAULT 0x00000001u
#define DIGCF_PRESENT 0x00000002u
#define DIGCF_ALLCLASSES 0x00000004u
#define DIGCF_PROFILE 0x00000008u
#define DIGCF_DEVICEINTERFACE 0x00000010u

#define SPINT_ACTIVE 0x00000001u
#define SPINT_DEFAULT 0x00000002u
#define SPINT_REMOVED 0x00000004u

#ifndef ERROR_INVALID_USER_BUFFER
#define ERROR_INVALID_USER_BUFFER 1784L
#endif
#ifndef ERROR_INVALID_FLAGS
#define ERROR_INVALID_FLAGS 1004L
#endif

typedef struct _SP_DEVINFO_DATA {
    DWORD cbSize;
    GUID ClassGuid;
    DWORD DevInst;
    ULONG_PTR Reserved;
} SP_DEVINFO_DATA, *PSP_DEVINFO_DATA;

typedef struct _SP_DEVICE_INTERFACE_DATA {
    DWORD cbSize;
    GUID InterfaceClassGuid;
    DWORD Flags;
    ULONG_PTR Reserved;
} SP_DEVICE_INTERFACE_DATA, *PSP_DEVICE_INTERFACE_DATA;

typedef struct _SP_DEVICE_INTERFACE_DETAIL_DATA_W {
    DWORD cbSize;  // sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)
    WCHAR DevicePath[1];
} SP_DEVICE_INTERFACE_DETAIL_DATA_W, *PSP_DEVICE_INTERFACE_DETAIL_DATA_W;

// Only DIGCF_DEVICEINTERFACE lists are offered (with or without DIGCF_PRESENT; absent devices
// are listed only without it). The list is a snapshot taken by this call.
ZRAPI HDEVINFO SetupDiGetClassDevsW(const GUID* ClassGuid, LPCWSTR Enumerator, HWND hwndParent, DWORD Flags);
ZRAPI BOOL SetupDiDestroyDeviceInfoList(HDEVINFO DeviceInfoSet);
// ERROR_NO_MORE_ITEMS past the end.
ZRAPI BOOL SetupDiEnumDeviceInterfaces(HDEVINFO DeviceInfoSet, PSP_DEVINFO_DATA DeviceInfoData,
                                       const GUID* InterfaceClassGuid, DWORD MemberIndex,
                                       PSP_DEVICE_INTERFACE_DATA DeviceInterfaceData);
// Without a detail buffer (or one too small) it fails with ERROR_INSUFFICIENT_BUFFER and stores
// the size needed.
ZRAPI BOOL SetupDiGetDeviceInterfaceDetailW(HDEVINFO DeviceInfoSet, PSP_DEVICE_INTERFACE_DATA DeviceInterfaceData,
                                            PSP_DEVICE_INTERFACE_DETAIL_DATA_W DeviceInterfaceDetailData,
                                            DWORD DeviceInterfaceDetailDataSize, PDWORD RequiredSize,
                                            PSP_DEVINFO_DATA DeviceInfoData);
// The interface's registry key (it holds "Port Number" for printing-class interfaces); the key
// is closed with RegCloseKey. INVALID_HANDLE_VALUE with the last error on failure.
ZRAPI HKEY SetupDiOpenDeviceInterfaceRegKey(HDEVINFO DeviceInfoSet, PSP_DEVICE_INTERFACE_DATA DeviceInterfaceData,
                                            DWORD Reserved, REGSAM samDesired);

// The two interface classes.
ZRAPI const GUID* ZrUsbDeviceInterfaceClass(void);    // {A5DCBF10-6530-11D2-901F-00C04FB951ED}
ZRAPI const GUID* ZrUsbPrintingInterfaceClass(void);  // {28D78FAD-5A12-11D1-AE5B-0000F803A8C2}

// ---- Device-control codes ------------------------------------------------------------------------
// Printing-class driver, on the interface handle.
#define IOCTL_PAR_QUERY_DEVICE_ID 0x0016000Cu          // IEEE 1284 ID text (no length bytes)
#define IOCTL_USBPRINT_GET_LPT_STATUS 0x00220030u      // 4 bytes out, the first the status byte
#define IOCTL_USBPRINT_VENDOR_SET_COMMAND 0x00220038u  // vendor request out of the input bytes
#define IOCTL_USBPRINT_VENDOR_GET_COMMAND 0x0022003Cu  // vendor request; answer in the output
#define IOCTL_USBPRINT_SOFT_RESET 0x00220040u
#define IOCTL_USBPRINT_GET_DESCRIPTOR 0x00220410u      // the device descriptor
// Maker's USB driver, on the control device.
#define IOCTL_ZRUSB_ABORT 0x00220000u            // ends the pending transfers of the pipes
#define IOCTL_ZRUSB_DEVICE_ID 0x0022000Cu        // 2-byte big-endian length (itself included), text
#define IOCTL_ZRUSB_SOFT_RESET 0x00220010u
#define IOCTL_ZRUSB_STATUS 0x00220014u           // 1 byte out
#define IOCTL_ZRUSB_CONFIG_DESCRIPTOR 0x00220018u
#define IOCTL_ZRUSB_DEVICE_DESCRIPTOR 0x0022001Cu
#define IOCTL_ZRUSB_SET_TIMEOUT 0x00220020u      // 4-byte input, ms, for the next request
#define IOCTL_ZRUSB_DATA_WAITING 0x00220024u     // 1 byte out, nonzero when read data wait

// The vendor get request of the printing class that asks whether read data wait; its 4-byte
// answer's first byte is nonzero when they do.
#define ZR_USB_DATA_WAITING_REQUEST {0, 0, 0, 0, 0, 0, 1}
#define ZR_USB_STATUS_READY 0x18

// ---- Test control --------------------------------------------------------------------------------
#define ZR_USB_PRINTING_CLASS 1
#define ZR_USB_MAKER_DRIVER 0

typedef struct _ZR_USB_PRINTER {
    LPCWSTR portName;   // "USB001" (printing class) or the maker driver's port, e.g. "ZR1USB001"
    DWORD driver;       // ZR_USB_PRINTING_CLASS or ZR_USB_MAKER_DRIVER
    WORD vendorId;
    WORD productId;
    LPCWSTR serial;     // instance of the device node; NULL: made from the printer's number
    LPCSTR deviceId;    // IEEE 1284 ID text; NULL: a default Z3820 ID
    DWORD portNumber;   // "Port Number" of the printing interface; 0: the digits of portName
} ZR_USB_PRINTER;

// Adds a plugged-in printer and writes its registry keys. Returns its number (1, 2, ...), 0 when
// the record is unusable.
ZRAPI DWORD ZrUsbAddPrinter(const ZR_USB_PRINTER* printer);
// Removes every printer (their handles fail from now on) and the transfer settings.
ZRAPI void ZrUsbResetPrinters(void);
ZRAPI BOOL ZrUsbPlug(DWORD printer, BOOL plugged);
ZRAPI BOOL ZrUsbSetStatus(DWORD printer, BYTE status);
// The exact bytes the device-ID request answers (for odd answers); the text of ZR_USB_PRINTER is
// the default.
ZRAPI BOOL ZrUsbSetDeviceIdAnswer(DWORD printer, const BYTE* bytes, DWORD length);
// While refused, the printer's pipes fail to open (ERROR_ACCESS_DENIED); its other names open.
ZRAPI BOOL ZrUsbRefusePipes(DWORD printer, BOOL refuse);
// Read data the printer will send (appended).
ZRAPI BOOL ZrUsbQueueRead(DWORD printer, const BYTE* bytes, DWORD length);
// Holding: writes accept nothing until released (overlapped ones stay pending, others block).
// Releasing lets that many more bytes through, oldest transfer first; ending the hold lets
// everything through.
ZRAPI BOOL ZrUsbHoldWrites(DWORD printer, BOOL hold);
ZRAPI BOOL ZrUsbReleaseWrite(DWORD printer, DWORD bytes);
// Waits (real time, at most timeoutMs) until a write of the printer is held; TRUE when one is.
ZRAPI BOOL ZrUsbWaitHeldWrite(DWORD printer, DWORD timeoutMs);

// What the printer received. pipe is 0 (PIPE00) or 1 (PIPE01). ZrUsbWritten copies at most
// size bytes and returns the total received on the pipe; ZrUsbWriteCount/ZrUsbWriteSize tell the
// write calls that reached it and their sizes.
ZRAPI DWORD ZrUsbWritten(DWORD printer, DWORD pipe, BYTE* buffer, DWORD size);
ZRAPI DWORD ZrUsbWriteCount(DWORD printer, DWORD pipe);
ZRAPI DWORD ZrUsbWriteSize(DWORD printer, DWORD pipe, DWORD index);

// The device-control requests that reached the printer, in order.
typedef struct _ZR_USB_CONTROL {
    DWORD code;
    DWORD inputLength;  // full length; the first 64 bytes are kept
    BYTE input[64];
    DWORD outputSize;
} ZR_USB_CONTROL;
ZRAPI DWORD ZrUsbControlCount(DWORD printer);
ZRAPI BOOL ZrUsbControlAt(DWORD printer, DWORD index, ZR_USB_CONTROL* control);
// Handles of the printer that are open now (closed handles are not counted).
ZRAPI DWORD ZrUsbOpenHandles(DWORD printer);

#ifdef __cplusplus
#include <string>
#include <vector>

// ---- Platform side: what the discovery calls and the device files share --------------------------
namespace zr::usbdev {
struct PrinterFacts {
    DWORD number = 0;
    DWORD driver = ZR_USB_PRINTING_CLASS;
    bool plugged = false;
    std::u16string port;
    std::u16string serial;
    WORD vendorId = 0;
    WORD productId = 0;
    DWORD portNumber = 0;
    std::string deviceId;
};
// The printers now attached (plugged or not), in the order they were added.
std::vector<PrinterFacts> Printers();
// Whether a printer has an interface of the class (the printing class only for usbprint ones).
bool HasInterface(const PrinterFacts& printer, const GUID& interfaceClass);
// The interface path of a printer in a class, in the NT form ("\\?\usb#vid_..&pid_..#serial#{class}")
// or the Windows 9x form ("\\.\<16 digits>#{class}").
std::u16string InterfacePath(const PrinterFacts& printer, const GUID& interfaceClass, bool win9x);
// The registry key (below HKLM) of a printer's interface.
std::u16string InterfaceKeyPath(const PrinterFacts& printer, const GUID& interfaceClass);
// Writes the device keys Windows keeps for a printer (NT and 9x forms) into the registry.
void WritePrinterKeys(const PrinterFacts& printer);
}  // namespace zr::usbdev
#endif
