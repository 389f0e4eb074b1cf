// Result bits of the sensor-density client's exports, as the client sets them and the printer
// interface reads them when it asks for the density readings of a job.
#pragma once

#include "zr/types.h"

constexpr DWORD TMV_RESULT_TEXT = 0x01;        // a density text was obtained
constexpr DWORD TMV_RESULT_USB_FAILED = 0x02;  // the USB road to the printer failed
constexpr DWORD TMV_RESULT_NET_FAILED = 0x04;  // the network road failed
constexpr DWORD TMV_RESULT_NO_ROUTE = 0x08;    // neither a network nor a USB printer
constexpr DWORD TMV_RESULT_REMOTE = 0x10;      // the print server answered, with its own bits
constexpr DWORD TMV_RESULT_CACHED = 0x20;      // the text is the stored last answer (with 0x01)
