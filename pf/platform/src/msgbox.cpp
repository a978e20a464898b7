/*
 * Answers message box calls without opening a window and records what was asked and answered. A
 * box takes the next queued answer, else asks the installed callback, else gets the default button
 * of its type; a button the type does not have is passed over. Queue, callback and record live in
 * one shared object under one mutex. The checked variant first looks in the registry for a kept
 * choice and returns early when it finds one, and stores a new choice when the box comes back
 * ticked.
 */
#include "platform/msgbox.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <utility>

#include "platform/automation.h"
#include "platform/library.h"
#include "platform/nls.h"
#include "platform/registry.h"
#include "ui_internal.h"

namespace {

// The longest value name the choice may be kept under.
constexpr size_t kMaxValueName = 255;
// Shown boxes kept for PfTakeShownMessageBoxes; older ones are dropped so a
// long-running host does not grow without bound.
constexpr size_t kMaxShownKept = 1000;

// The mutex guards the other three fields. The answerer is copied out under it and called after it
// is released.
struct Service {
    std::mutex lock;
    std::deque<PfMessageBoxAnswer> queued;
    std::deque<PfMessageBox> shown;
    PfMessageBoxAnswerer answerer;
};

Service& TheService() {
    // Allocated once and never deleted, so calls made while static objects are being destroyed
    // still find it.
    static auto* service = new Service;
    return *service;
}

// False for every button when the type is unknown, because the list is then empty.
bool IsButtonOf(UINT type, int button) {
    for (int b : PfMessageBoxButtons(type))
        if (b == button) return true;
    return false;
}

std::u16string TextOf(LPCWSTR text) { return text ? std::u16string(text) : std::u16string(); }

// Narrow text of the ANSI code page, wide; empty for a null text.
std::u16string AnsiText(LPCSTR text) {
    if (text == nullptr) return {};
    // Length -1 makes the count include the terminating zero, so "Hi" needs 3 units; the resize
    // below cuts the result back to 2.
    const int needed = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (needed <= 0) return {};
    std::u16string wide(static_cast<size_t>(needed), u'\0');
    const int written = MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), needed);
    wide.resize(written > 0 ? static_cast<size_t>(written) - 1 : 0);
    return wide;
}

// Answers the box from the queue, the answerer or its default, and records it.
void Answer(PfMessageBox& box) {
    Service& s = TheService();
    PfMessageBoxAnswerer answerer;
    bool answered = false;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        if (!s.queued.empty()) {
            // One queued answer is used up per box even when its button does not fit: IDYES queued
            // for an MB_OK box is dropped, and the box goes on to the answerer or the default.
            const PfMessageBoxAnswer next = s.queued.front();
            s.queued.pop_front();
            if (IsButtonOf(box.type, next.button)) {
                box.answer = next.button;
                box.ticked = box.withCheck && next.tick;
                answered = true;
            }
        }
        // Copied so that the call below runs without the lock; an answerer that queues answers or
        // shows another box would otherwise block on this mutex.
        if (!answered) answerer = s.answerer;
    }
    if (!answered && answerer) {
        const PfMessageBoxAnswer said = answerer(box);
        if (IsButtonOf(box.type, said.button)) {
            box.answer = said.button;
            box.ticked = box.withCheck && said.tick;
            answered = true;
        }
    }
    if (!answered) box.answer = PfMessageBoxDefaultButton(box.type);
    std::lock_guard<std::mutex> guard(s.lock);
    // Stored after the answer is set, so the record carries the final button and tick.
    s.shown.push_back(box);
    while (s.shown.size() > kMaxShownKept) s.shown.pop_front();
}

bool ChoiceKept(LPCWSTR valueName) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kPfDontShowAgainKey, 0, KEY_QUERY_VALUE, &key) !=
        ERROR_SUCCESS)
        return false;
    // Only the value's existence counts; its data is not read.
    const bool kept =
        RegQueryValueExW(key, valueName, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    RegCloseKey(key);
    return kept;
}

// A failure here is silent: the caller still gets the box's answer, and the box appears again next
// time.
void KeepChoice(LPCWSTR valueName) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kPfDontShowAgainKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return;
    static const char16_t kNo[] = u"no";
    // The size is in bytes and includes the terminating zero: three units, 6 bytes.
    RegSetValueExW(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(kNo), sizeof(kNo));
    RegCloseKey(key);
}

template <typename F>
FARPROC Export(F* function) {
    return reinterpret_cast<FARPROC>(function);
}

// Boxes are numbered in the trace in the order shown; the text is left out
// (it may carry what a user typed), the caption and type are kept.
void TraceBox(const PfMessageBox& box) {
    // Atomic because tracing happens outside the service lock. PfResetMessageBoxes does not
    // restart the numbering.
    static std::atomic<unsigned> shown{0};
    pfui::Trace("msgbox#" + std::to_string(++shown) + " \"" + pfwin::Utf8(box.caption) +
                "\" type=" + std::to_string(box.type) + " -> " + std::to_string(box.answer));
}

}  // namespace

HWND GetActiveWindow() { return pfwin::ActiveWindow(); }

int MessageBoxW(HWND, LPCWSTR text, LPCWSTR caption, UINT type) {
    if (PfMessageBoxButtons(type).empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    PfMessageBox box;
    box.caption = caption ? std::u16string(caption) : std::u16string(u"Error");
    box.text = TextOf(text);
    box.type = type;
    Answer(box);
    TraceBox(box);
    return box.answer;
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    const std::u16string wideText = AnsiText(text);
    const std::u16string wideCaption = AnsiText(caption);
    // A null caption must stay null, so that MessageBoxW puts in its own default caption rather
    // than an empty one.
    return MessageBoxW(owner, wideText.c_str(), caption ? wideCaption.c_str() : nullptr, type);
}

int SHMessageBoxCheckW(HWND, LPCWSTR text, LPCWSTR caption, UINT type, int defaultAnswer,
                       LPCWSTR registryValue) {
    if (registryValue == nullptr || registryValue[0] == 0 ||
        std::char_traits<char16_t>::length(registryValue) > kMaxValueName ||
        PfMessageBoxButtons(type).empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    // A kept choice ends the call here: no queued answer is used, nothing is recorded or traced,
    // and defaultAnswer is returned unchecked.
    if (ChoiceKept(registryValue)) return defaultAnswer;
    PfMessageBox box;
    box.caption = caption ? std::u16string(caption) : std::u16string(u"Error!");
    box.text = TextOf(text);
    box.type = type;
    box.withCheck = true;
    box.valueName = registryValue;
    Answer(box);
    TraceBox(box);
    if (box.ticked) KeepChoice(registryValue);
    return box.answer;
}

void PfSetMessageBoxAnswerer(PfMessageBoxAnswerer answerer) {
    Service& s = TheService();
    std::lock_guard<std::mutex> guard(s.lock);
    s.answerer = std::move(answerer);
}

// The button is not checked here, since the type of the box it will meet is not known yet; Answer
// does that.
void PfQueueMessageBoxAnswer(int button, bool tick) {
    Service& s = TheService();
    std::lock_guard<std::mutex> guard(s.lock);
    s.queued.push_back(PfMessageBoxAnswer{button, tick});
}

std::vector<PfMessageBox> PfTakeShownMessageBoxes() {
    Service& s = TheService();
    std::lock_guard<std::mutex> guard(s.lock);
    std::vector<PfMessageBox> taken(s.shown.begin(), s.shown.end());
    s.shown.clear();
    return taken;
}

// The answerer stays installed; setting an empty one removes it.
void PfResetMessageBoxes() {
    Service& s = TheService();
    std::lock_guard<std::mutex> guard(s.lock);
    s.queued.clear();
    s.shown.clear();
}

// The order matters, as PfMessageBoxDefaultButton indexes into it. An empty list marks an unknown
// type, which the box calls refuse.
std::vector<int> PfMessageBoxButtons(UINT type) {
    switch (type & MB_TYPEMASK) {
        case MB_OK:
            return {IDOK};
        case MB_OKCANCEL:
            return {IDOK, IDCANCEL};
        case MB_ABORTRETRYIGNORE:
            return {IDABORT, IDRETRY, IDIGNORE};
        case MB_YESNOCANCEL:
            return {IDYES, IDNO, IDCANCEL};
        case MB_YESNO:
            return {IDYES, IDNO};
        case MB_RETRYCANCEL:
            return {IDRETRY, IDCANCEL};
        case MB_CANCELTRYCONTINUE:
            return {IDCANCEL, IDTRYAGAIN, IDCONTINUE};
        default:
            return {};
    }
}

int PfMessageBoxDefaultButton(UINT type) {
    const std::vector<int> buttons = PfMessageBoxButtons(type);
    if (buttons.empty()) return 0;
    // MB_DEFBUTTON2 is 0x100 and gives index 1, so MB_YESNO then answers IDNO. MB_DEFBUTTON3 on
    // MB_OKCANCEL gives index 2, past the end, and falls back to IDOK.
    const size_t index = (type & MB_DEFMASK) >> 8;
    return index < buttons.size() ? buttons[index] : buttons.front();
}

std::u16string PfMessageBoxButtonName(int button) {
    switch (button) {
        case IDOK:
            return u"OK";
        case IDCANCEL:
            return u"Cancel";
        case IDABORT:
            return u"Abort";
        case IDRETRY:
            return u"Retry";
        case IDIGNORE:
            return u"Ignore";
        case IDYES:
            return u"Yes";
        case IDNO:
            return u"No";
        case IDTRYAGAIN:
            return u"Try Again";
        case IDCONTINUE:
            return u"Continue";
        default:
            return {};
    }
}

void PfRegisterMessageBoxModules() {
    PfRegisterBuiltinModule(
        u"User32", {{"MessageBoxW", Export(&MessageBoxW)}, {"MessageBoxA", Export(&MessageBoxA)}});
    PfRegisterBuiltinModule(u"Shlwapi", {{"#191", Export(&SHMessageBoxCheckW)}});
}
