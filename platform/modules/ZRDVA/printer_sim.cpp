// The simulated printer and its test controls.
#include "printer_sim.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace zrdva {

// Acts as a printer held in memory. Bytes reaching Receive are stored and cut into lines, and each
// finished line goes to Command, which switches status reports or queues a reply on the printer's
// back channel. The exported controls script that printer or look at its state. They share the one
// Sim returned here, which is built on first use, and each holds its lock while touching it. State
// and PrinterFor take no lock themselves, so their callers must.
Sim& State() {
    static Sim s;
    return s;
}

namespace {

std::string Upper(const char* s) {
    std::string u = s ? s : "";
    for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return u;
}

// Replies and unsolicited reports both pass through here, so the silent fault mutes both. Bytes
// already queued stay readable.
void Send(Printer& p, const std::string& reply) {
    if (p.faults.silent) return;
    p.backChannel.insert(p.backChannel.end(), reply.begin(), reply.end());
}

// An empty display leaves out the whole DISPLAY line. Warnings go one per line after ONLINE, and
// only in the maker's form.
std::string StatusBody(const Status& s, bool makerForm) {
    std::string body = "CODE=" + std::to_string(s.code) + "\r\n";
    if (!s.display.empty()) body += "DISPLAY=\"" + s.display + "\"\r\n";
    body += std::string("ONLINE=") + (s.online ? "TRUE" : "FALSE") + "\r\n";
    if (makerForm)
        for (DWORD w : s.warnings) body += std::to_string(w) + "\r\n";
    return body;
}

// The built reply to an inquiry, or the test's replacement.
std::string Reply(const Printer& p, const std::string& inquiry) {
    // A replacement is sent exactly as stored, without the echoed "@PJL" head, and may also answer
    // an inquiry that has no built reply.
    auto it = p.replies.find(inquiry);
    if (it != p.replies.end()) return it->second;
    const std::string head = "@PJL " + inquiry + "\r\n";
    if (inquiry == "INFO STATUS") return head + StatusBody(p.status, false) + "\f";
    if (inquiry == "INFO QELSTATUS") return head + StatusBody(p.status, true) + "\f";
    if (inquiry == "INFO CONFIG")
        return head + "IN TRAYS [2 ENUMERATED]\r\n\tINTRAY1\r\n\tINTRAY2\r\nDUPLEX\r\nMEMORY=" +
               std::to_string(p.installedMB) + "\r\nDISPLAY LINES=2\r\n\f";
    if (inquiry == "INFO MEMORY")
        return head + "TOTAL=" + std::to_string(p.availableBytes) + "\r\nLARGEST=" +
               std::to_string(p.availableBytes / 2) + "\r\n\f";
    if (inquiry == "DINQUIRE QELXFERADJUSTTMV") return head + p.density + "\r\n\f";
    // An unknown inquiry gives an empty string, so nothing is queued for it.
    return "";
}

// Does nothing while reports are 0. The code does not compare old and new status, so setting the
// same status twice reports it twice.
void Report(Printer& p) {
    if (p.reports == 1) Send(p, "@PJL USTATUS DEVICE\r\n" + StatusBody(p.status, false) + "\f");
    if (p.reports == 2) Send(p, "@PJL USTATUS QELDEVICE\r\n" + StatusBody(p.status, true) + "\f");
}

// Takes the line by value because it trims its own copy. Matching is done in upper case, and the
// echoed head of a built reply is therefore upper case too.
void Command(Printer& p, std::string line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    std::string u = Upper(line.c_str());
    // The prefix is five characters with its blank, which is what substr(5) cuts off. Anything
    // else is taken as job data and ignored.
    if (u.rfind("@PJL ", 0) != 0) return;
    std::string cmd = u.substr(5);
    if (cmd == "USTATUS DEVICE=ON") {
        // One field holds the mode, so switching on one kind of report replaces the other, and
        // either OFF command ends both.
        p.reports = 1;
    } else if (cmd == "USTATUS QELDEVICE=ON") {
        p.reports = 2;
    } else if (cmd == "USTATUS DEVICE=OFF" || cmd == "USTATUS QELDEVICE=OFF") {
        p.reports = 0;
    } else if (cmd.rfind("INFO ", 0) == 0 || cmd.rfind("DINQUIRE ", 0) == 0) {
        Send(p, Reply(p, cmd));
    }
}

// Entries that are due apply in the order they were scheduled, each with its own report, and the
// last one stays as the status. They are erased only after the loop, so the vector does not change
// while it is walked.
void ApplySchedule(Printer& p) {
    auto due = [&](const ScheduledStatus& s) { return s.afterBytes <= p.received.size(); };
    for (const ScheduledStatus& s : p.scheduled) {
        if (!due(s)) continue;
        p.status = s.status;
        Report(p);
    }
    p.scheduled.erase(std::remove_if(p.scheduled.begin(), p.scheduled.end(), due), p.scheduled.end());
}

constexpr char kUel[] = "\x1b%-12345X";
// Bytes past the limit are left out of the line but are still kept in received.
constexpr size_t kLineLimit = 4096;  // longer lines are raster data, not commands

}  // namespace

// Keys are upper case, so "usb001" and "USB001" name the same printer. The colon counts: "LPT1:"
// and "LPT1" are two printers.
Printer& PrinterFor(const std::string& port) { return State().printers[Upper(port.c_str())]; }

// The unfinished line is kept in the printer between calls, so a command split over two writes is
// still recognised.
void Receive(Printer& p, const BYTE* data, size_t length) {
    p.received.insert(p.received.end(), data, data + length);
    for (size_t i = 0; i < length; ++i) {
        char c = static_cast<char>(data[i]);
        // The byte is added before the UEL test, so the sequence is found as its ninth and last
        // character arrives, and whatever stood before it on the line is dropped with it.
        if (p.line.size() < kLineLimit) p.line += c;
        // A UEL starts a new command context.
        if (p.line.size() >= 9 && p.line.compare(p.line.size() - 9, 9, kUel) == 0) p.line.clear();
        if (c == '\n') {
            Command(p, p.line);
            p.line.clear();
        }
    }
    // Runs after the whole block, so a command in the same block that switches reports on takes
    // effect before a status change that the block triggers.
    ApplySchedule(p);
}

}  // namespace zrdva

using namespace zrdva;

namespace {

template <typename F>
void WithPrinter(const char* port, F f) {
    // The callback runs with the lock held, and std::mutex is not recursive, so it must not call
    // another ZrDvaSim function. A null port means the printer with the empty name.
    auto& s = State();
    std::lock_guard g(s.lock);
    f(PrinterFor(port ? port : ""));
}

Status MakeStatus(DWORD code, const char* display, BOOL online, const DWORD* warnings, DWORD count) {
    Status st;
    st.code = code;
    st.display = display ? display : "";
    st.online = online != FALSE;
    // A null list gives no warnings, whatever the count says.
    if (warnings) st.warnings.assign(warnings, warnings + count);
    return st;
}

}  // namespace

// Dropping the printers also drops their faults, schedules and queued replies. The counts of open
// devices and live buffers are left as they are, so a leak from before the reset still shows.
ZRDVA_API void ZrDvaSim_Reset(void) {
    auto& s = State();
    std::lock_guard g(s.lock);
    s.printers.clear();
    s.calls.clear();
    s.lastOpenMode = 0;
    s.lastOpenPrinter.clear();
    s.lastOpenInfo = nullptr;
    s.lastSendTimeout = 0;
}

ZRDVA_API void ZrDvaSim_SetDeviceId(const char* port, const char* id) {
    WithPrinter(port, [&](Printer& p) { p.deviceId = id ? id : ""; });
}

ZRDVA_API void ZrDvaSim_SetStatusByte(const char* port, BYTE status) {
    WithPrinter(port, [&](Printer& p) { p.statusByte = status; });
}

ZRDVA_API void ZrDvaSim_SetStatus(const char* port, DWORD code, const char* display, BOOL online,
                                  const DWORD* warnings, DWORD warningCount) {
    WithPrinter(port, [&](Printer& p) {
        p.status = MakeStatus(code, display, online, warnings, warningCount);
        Report(p);
    });
}

ZRDVA_API void ZrDvaSim_ScheduleStatus(const char* port, DWORD afterBytes, DWORD code, const char* display,
                                       BOOL online) {
    WithPrinter(port, [&](Printer& p) {
        // The schedule is looked at only when bytes arrive, so even an entry with afterBytes 0
        // waits for the next Receive.
        p.scheduled.push_back({afterBytes, MakeStatus(code, display, online, nullptr, 0)});
    });
}

ZRDVA_API void ZrDvaSim_SetMemory(const char* port, DWORD installedMB, DWORD availableBytes) {
    WithPrinter(port, [&](Printer& p) {
        p.installedMB = installedMB;
        p.availableBytes = availableBytes;
    });
}

ZRDVA_API void ZrDvaSim_SetDensity(const char* port, const char* answer) {
    WithPrinter(port, [&](Printer& p) { p.density = answer ? answer : ""; });
}

ZRDVA_API void ZrDvaSim_SetReply(const char* port, const char* inquiry, const BYTE* reply, DWORD length) {
    WithPrinter(port, [&](Printer& p) {
        std::string key;
        for (const char* c = inquiry ? inquiry : ""; *c; ++c)
            key += static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
        // A non-null reply of length 0 is stored as an empty replacement, which makes the inquiry
        // go unanswered. Only a null pointer brings the built reply back.
        if (reply)
            p.replies[key].assign(reinterpret_cast<const char*>(reply), length);
        else
            p.replies.erase(key);
    });
}

ZRDVA_API void ZrDvaSim_QueueBackChannel(const char* port, const BYTE* data, DWORD length) {
    // Bypasses Send, so these bytes are queued even when the printer is silent.
    WithPrinter(port, [&](Printer& p) { p.backChannel.insert(p.backChannel.end(), data, data + length); });
}

ZRDVA_API void ZrDvaSim_SetFaults(const char* port, const ZrDvaFaults* faults) {
    // The whole set is replaced, including counts partly used up. Null clears all faults.
    WithPrinter(port, [&](Printer& p) { p.faults = faults ? *faults : ZrDvaFaults{}; });
}

ZRDVA_API DWORD ZrDvaSim_Received(const char* port, BYTE* buffer, DWORD size) {
    DWORD total = 0;
    WithPrinter(port, [&](Printer& p) {
        total = static_cast<DWORD>(p.received.size());
        // The copy is cut to size but the result is the full length, so a call with a null buffer
        // asks for the length alone.
        size_t n = std::min<size_t>(size, p.received.size());
        if (buffer && n) std::memcpy(buffer, p.received.data(), n);
    });
    return total;
}

ZRDVA_API void ZrDvaSim_ClearReceived(const char* port) {
    WithPrinter(port, [&](Printer& p) { p.received.clear(); });
}

ZRDVA_API DWORD ZrDvaSim_Pending(const char* port) {
    DWORD n = 0;
    WithPrinter(port, [&](Printer& p) { n = static_cast<DWORD>(p.backChannel.size()); });
    return n;
}

ZRDVA_API DWORD ZrDvaSim_StatusReports(const char* port) {
    DWORD n = 0;
    WithPrinter(port, [&](Printer& p) { n = p.reports; });
    return n;
}

ZRDVA_API DWORD ZrDvaSim_Resets(const char* port) {
    DWORD n = 0;
    WithPrinter(port, [&](Printer& p) { n = p.resets; });
    return n;
}

ZRDVA_API DWORD ZrDvaSim_CallCount(DWORD operation) {
    auto& s = State();
    std::lock_guard g(s.lock);
    // Uses find because operator[] would add an entry for an operation that was never called.
    auto it = s.calls.find(operation);
    return it == s.calls.end() ? 0 : it->second;
}

ZRDVA_API DWORD ZrDvaSim_LastOpenMode(void) {
    auto& s = State();
    std::lock_guard g(s.lock);
    return s.lastOpenMode;
}

ZRDVA_API const void* ZrDvaSim_LastOpenInfo(char* printer, DWORD cch) {
    auto& s = State();
    std::lock_guard g(s.lock);
    // The check on cch also keeps cch - 1 from wrapping around at 0. With cch 4, "Z3820" is
    // returned as "Z38" and the terminator.
    if (printer && cch) {
        size_t n = std::min<size_t>(cch - 1, s.lastOpenPrinter.size());
        std::memcpy(printer, s.lastOpenPrinter.data(), n);
        printer[n] = '\0';
    }
    return s.lastOpenInfo;
}

ZRDVA_API DWORD ZrDvaSim_OpenDevices(void) {
    auto& s = State();
    std::lock_guard g(s.lock);
    return s.openDevices;
}

ZRDVA_API DWORD ZrDvaSim_LiveBuffers(void) {
    auto& s = State();
    std::lock_guard g(s.lock);
    return s.liveBuffers;
}

ZRDVA_API DWORD ZrDvaSim_LastSendTimeout(void) {
    auto& s = State();
    std::lock_guard g(s.lock);
    return s.lastSendTimeout;
}
