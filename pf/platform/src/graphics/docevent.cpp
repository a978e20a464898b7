/*
 * Routes a printer context's document, page and escape calls through an optional table of function
 * pointers; a null table or entry falls back to the printer context's own function or lets the
 * call pass. ExtEscape and the page calls also look up a receiver set for the context, kept in two
 * maps with a mutex each. A receiver is copied out under the lock and called after the lock is
 * released. An escape goes to the door first, then to the receiver, and to the printer context's
 * driver only when there is no receiver.
 */
#include "platform/docevent.h"

#include <atomic>
#include <map>
#include <mutex>

#include "docevent_doors.h"
#include "gdi_internal.h"
#include "platform/machine.h"

namespace {

struct ReceiverTable {
    std::mutex lock;
    // An empty receiver erases its entry, so an entry found here is callable.
    std::map<HDC, PfEscapeReceiver> receivers;
};

// A function-local static is built on first use, even when another file's static initialiser sets
// a receiver.
ReceiverTable& Receivers() {
    static ReceiverTable table;
    return table;
}

}  // namespace

// ---- The doors into the user-interface core driver ---------------------------------------

namespace {

// Only the pointer is held. The release store pairs with the acquire load, so a thread that sees
// the pointer also sees the table filled in before it was installed.
std::atomic<const PfDocEventDoors*> g_doors{nullptr};

// Callers load once into a local, so the null test and the call use the same table.
const PfDocEventDoors* Doors() { return g_doors.load(std::memory_order_acquire); }

}  // namespace

void PfInstallDocEventDoors(const PfDocEventDoors* doors) {
    g_doors.store(doors, std::memory_order_release);
}

bool PfDocEventCreateDc(HDC dc, LPCWSTR device, const DEVMODEW* devmode,
                        std::vector<BYTE>* replaced) {
    const PfDocEventDoors* d = Doors();
    if (d != nullptr && d->createDc != nullptr) return d->createDc(dc, device, devmode, replaced);
    // Old bytes left here would read as a DEVMODE handed back by a plug-in.
    if (replaced != nullptr) replaced->clear();
    return true;
}

void PfDocEventCreateDcPost(HDC dc, bool made) {
    const PfDocEventDoors* d = Doors();
    if (d != nullptr && d->createDcPost != nullptr) d->createDcPost(dc, made);
}

void PfDocEventDeleteDc(HDC dc) {
    const PfDocEventDoors* d = Doors();
    if (d != nullptr && d->deleteDc != nullptr) d->deleteDc(dc);
}

int PfDocEventStartDoc(HDC dc, const DOCINFOW* info) {
    const PfDocEventDoors* d = Doors();
    if (d != nullptr && d->startDoc != nullptr) return d->startDoc(dc, info);
    return PfPrinterDcStartDoc(dc, info);
}

int PfDocEventEndDoc(HDC dc, bool abort) {
    const PfDocEventDoors* d = Doors();
    if (d != nullptr && d->endDoc != nullptr) return d->endDoc(dc, abort);
    return PfPrinterDcEndDoc(dc, abort);
}

HDC PfDocEventResetDc(HDC dc, const DEVMODEW* devmode) {
    const PfDocEventDoors* d = Doors();
    if (d != nullptr && d->resetDc != nullptr) return d->resetDc(dc, devmode);
    return PfPrinterDcReset(dc, devmode);
}

bool PfDocEventPage(HDC dc, bool start) {
    const PfDocEventDoors* d = Doors();
    return d == nullptr || d->page == nullptr || d->page(dc, start);
}

void PfDocEventEscape(HDC dc, int escape, int inSize, LPCSTR in, int outSize, LPSTR out) {
    const PfDocEventDoors* d = Doors();
    if (d != nullptr && d->escape != nullptr) d->escape(dc, escape, inSize, in, outSize, out);
}

// ---- Escape and page receivers -----------------------------------------------------------

void PfSetEscapeReceiver(HDC dc, PfEscapeReceiver receiver) {
    ReceiverTable& table = Receivers();
    std::lock_guard<std::mutex> guard(table.lock);
    if (receiver)
        table.receivers[dc] = std::move(receiver);
    else
        table.receivers.erase(dc);
}

int ExtEscape(HDC dc, int escape, int inputSize, LPCSTR input, int outputSize, LPSTR output) {
    DWORD fault = 0;
    // An injected fault ends the call before the door or a receiver has seen the escape.
    if (PfTakeFault("ExtEscape", &fault)) {
        SetLastError(fault);
        return 0;
    }
    // A null buffer is accepted only with size zero, so the callees below never get a length
    // without a buffer.
    if (inputSize < 0 || outputSize < 0 || (inputSize > 0 && input == nullptr) ||
        (outputSize > 0 && output == nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The user-interface plug-in sees the application's escape first.
    PfDocEventEscape(dc, escape, inputSize, input, outputSize, output);
    // The copy keeps the callable alive if another thread replaces or erases the entry during the
    // call.
    PfEscapeReceiver receiver;
    {
        ReceiverTable& table = Receivers();
        std::lock_guard<std::mutex> guard(table.lock);
        auto it = table.receivers.find(dc);
        if (it != table.receivers.end()) receiver = it->second;
    }
    // The receiver runs outside the table's lock: it may send escapes itself.
    // Without one, a printer's context with a driver hands it the escape.
    int answer = 0;
    // A true return means `answer` holds the result, which goes back unchanged.
    if (!receiver && PfPrinterDcEscape(dc, escape, inputSize, input, outputSize, output, &answer))
        return answer;
    if (!receiver) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return 0;
    }
    return receiver(dc, escape, inputSize, input, outputSize, output);
}

namespace {

struct PageReceiverTable {
    std::mutex lock;
    std::map<HDC, PfPageReceiver> receivers;
};

PageReceiverTable& PageReceivers() {
    static PageReceiverTable table;
    return table;
}

// Shared by StartPage and EndPage; `start` tells them apart.
int CallPage(HDC dc, bool start) {
    PfPageReceiver receiver;
    {
        PageReceiverTable& table = PageReceivers();
        std::lock_guard<std::mutex> guard(table.lock);
        auto it = table.receivers.find(dc);
        if (it != table.receivers.end()) receiver = it->second;
    }
    // Outside the lock: the page events it delivers may open pages again.
    // A printer's context with a driver delivers the events first, then
    // starts or ends the driver's page.
    if (PfPrinterDcHas(dc)) {
        // A receiver's answer of zero or less becomes SP_ERROR, and the driver's page is not
        // touched. Without a receiver the driver is called directly.
        if (receiver && receiver(dc, start) <= 0) return SP_ERROR;
        return PfPrinterDcPage(dc, start);
    }
    if (!receiver) {
        SetLastError(ERROR_INVALID_HANDLE);
        return SP_ERROR;
    }
    return receiver(dc, start);
}

}  // namespace

void PfSetPageReceiver(HDC dc, PfPageReceiver receiver) {
    PageReceiverTable& table = PageReceivers();
    std::lock_guard<std::mutex> guard(table.lock);
    if (receiver)
        table.receivers[dc] = std::move(receiver);
    else
        table.receivers.erase(dc);
}

int StartPage(HDC dc) { return CallPage(dc, true); }
int EndPage(HDC dc) { return CallPage(dc, false); }
