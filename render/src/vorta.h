// The Vorta-C page stream: page header, plane headers, stripe data (raw or JBIG), page end and
// page cancel blocks.
#pragma once

#include "mediadesc.h"
#include "pdev.h"

constexpr DWORD VORTA_PLANE_HEADER_SIZE = 52;
constexpr DWORD VORTA_DATA_HEADER_SIZE = 20;
constexpr DWORD VORTA_PAGE_HEADER_BASE = 16;
constexpr DWORD VORTA_MEDIA_NAME_MAX = 23;
constexpr DWORD VORTA_PLANE_JBIG = 0x8000;

// Plane code of a plane: count in bits 24-31, index in 16-23, JBIG bit 15, resolution code.
DWORD VortaPlaneCode(const PDEV* pdev, int planeCount, int planeIndex);
// Screen word of a plane (screen code | duplex side word), stored as given.
DWORD VortaScreenWord(const PDEV* pdev, int planeCount, int planeIndex);
// 32-bit byte swap used for every number of the stream.
constexpr DWORD my_htonl(DWORD v) {
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

BOOL VORTA_PageHeaderBlock(PDEV* pdev, const MEDIADESC* media);
// The block writers answer FALSE only when the spooler refused bytes (the write-error flag is
// then set), so that the page that lost them fails.
BOOL VORTA_PlaneHeaderBlock(PDEV* pdev, const MEDIADESC* media, DWORD planeCode, DWORD screenWord);
BOOL VORTA_StripeBlock(PDEV* pdev, DWORD planeId, STRIPEBUFFER* record, const BYTE* data, DWORD length);
BOOL VORTA_PageFooterBlock(PDEV* pdev);
BOOL VORTA_PageCancelBlock(PDEV* pdev);
// Ends and clears every open encoder of the page: its last output goes to the spooler when
// deliver is set, and is dropped for a cancelled page. No encoder may outlive its page, nor the
// compression module.
void EndEncoders(PDEV* pdev, bool deliver);
void pfnDataOutJBIG(JBIGOutputChunk* chain, DWORD byteCount, PVOID context);
