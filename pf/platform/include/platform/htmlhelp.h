// The help viewer, recorded: nothing is ever started.  HH_DISPLAY_TOPIC
// ("file::topic" or a file) records the request and opens a pseudo window
// (class "HH Parent", caption the file) that HH_GET_WIN_HANDLE answers while
// it is open; HH_CLOSE_ALL closes them.  The library is also loadable by
// name ("hhctrl.ocx", export "HtmlHelpW").
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/window.h"

constexpr UINT HH_DISPLAY_TOPIC = 0x0000;
constexpr UINT HH_HELP_FINDER = 0x0000;
constexpr UINT HH_DISPLAY_TOC = 0x0001;
constexpr UINT HH_DISPLAY_INDEX = 0x0002;
constexpr UINT HH_DISPLAY_SEARCH = 0x0003;
constexpr UINT HH_HELP_CONTEXT = 0x000F;
constexpr UINT HH_CLOSE_ALL = 0x0012;
constexpr UINT HH_GET_WIN_HANDLE = 0x0020;

// Answers the help window for HH_DISPLAY_TOPIC, HH_DISPLAY_TOC,
// HH_DISPLAY_INDEX, HH_DISPLAY_SEARCH and HH_HELP_CONTEXT (null for a null
// or empty file), the open window for HH_GET_WIN_HANDLE, null otherwise.
HWND HtmlHelpW(HWND caller, LPCWSTR file, UINT command, DWORD_PTR data);

// ---- The layer's own --------------------------------------------------------
struct PfHelpRequest {
    HWND caller = nullptr;
    std::u16string file;
    UINT command = 0;
    // HH_HELP_CONTEXT: the context number; otherwise 0.
    DWORD_PTR number = 0;
};
// The requests since the last call (at most the latest 1000), oldest first.
std::vector<PfHelpRequest> PfTakeHelpRequests();
// Called with every request HtmlHelpW records, after it is recorded, on the
// calling thread (a host shows what help was asked for).  Empty: none.
void PfSetHelpObserver(std::function<void(const PfHelpRequest&)> observer);
// Registers the built-in module "hhctrl.ocx".
void PfRegisterHtmlHelpModule();
