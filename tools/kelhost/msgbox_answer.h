// How the host program answers the driver's message boxes: it shows each box
// as text on stdout (caption, text, buttons with the default one marked, and
// the do-not-show-again check box where there is one), then
//   - on a terminal asks which button to press (an empty line presses the
//     default) and, for a check box, whether to tick it;
//   - otherwise presses the button that the global "--answer" names, or the
//     box's default button without one;
// and echoes the button pressed.
//
// All of it is inline here, the answering over streams, so that the tests can
// drive it without a terminal and without the host's own objects.
#pragma once

#include <unistd.h>

#include <cctype>
#include <iostream>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "framework/base/text_helpers.h"
#include "platform/msgbox.h"

namespace kelhost {

inline std::string LowerAscii(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

inline bool HasButton(UINT type, int button) {
    for (int b : PfMessageBoxButtons(type))
        if (b == button) return true;
    return false;
}

// The button of the box that an answer word presses: "yes", "no", "ok" and
// "cancel" (the words of "--answer") stand in for their counterparts on a
// box that lacks them (yes for OK, no for Cancel and the other way round),
// so that one "--answer" serves every kind of box.  A button name of the box
// ("retry", "try again", ...) or its first letter, when no other button
// shares it, presses that button.  0 when the word presses none.
inline int ButtonForAnswer(UINT type, const std::string& word) {
    const std::string w = LowerAscii(word);
    struct Pair {
        const char* word;
        int first;
        int second;
    };
    static const Pair kPairs[] = {{"yes", IDYES, IDOK},
                                  {"ok", IDOK, IDYES},
                                  {"no", IDNO, IDCANCEL},
                                  {"cancel", IDCANCEL, IDNO}};
    for (const Pair& p : kPairs) {
        if (w != p.word) continue;
        if (HasButton(type, p.first)) return p.first;
        if (HasButton(type, p.second)) return p.second;
        return 0;
    }
    int byLetter = 0;
    int letterMatches = 0;
    for (int b : PfMessageBoxButtons(type)) {
        const std::string name = LowerAscii(Zqpf::WideToUtf8(PfMessageBoxButtonName(b)));
        if (w == name) return b;
        if (w.size() == 1 && !name.empty() && name[0] == w[0]) {
            byLetter = b;
            ++letterMatches;
        }
    }
    return letterMatches == 1 ? byLetter : 0;
}

// The box as text: "[caption]", the text's lines indented, then the buttons.
inline void PrintMessageBox(const PfMessageBox& box, std::ostream& out) {
    out << "message box: " << Zqpf::WideToUtf8(box.caption) << "\n";
    std::string text = Zqpf::WideToUtf8(box.text);
    std::string line;
    for (size_t i = 0; i <= text.size(); ++i) {
        const char c = i < text.size() ? text[i] : '\n';
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        if (c == '\r' || c == '\n') {
            if (i < text.size() || !line.empty()) out << "  | " << line << "\n";
            line.clear();
            continue;
        }
        line += c;
    }
    const int byDefault = PfMessageBoxDefaultButton(box.type);
    out << "  buttons:";
    for (int b : PfMessageBoxButtons(box.type)) {
        const std::string name = Zqpf::WideToUtf8(PfMessageBoxButtonName(b));
        out << ' ' << (b == byDefault ? "[" + name + "]" : name);
    }
    out << "\n";
    if (box.withCheck) out << "  [ ] do not show this message again\n";
}

// Answers one box as the host does.  `answer` is the global "--answer" (may
// be empty); `interactive` says whether `in` is a terminal to ask on.
inline PfMessageBoxAnswer AnswerMessageBox(const PfMessageBox& box, const std::string& answer,
                                           bool interactive, std::istream& in, std::ostream& out) {
    PrintMessageBox(box, out);
    PfMessageBoxAnswer result;
    const int byDefault = PfMessageBoxDefaultButton(box.type);
    if (interactive) {
        std::string names;
        for (int b : PfMessageBoxButtons(box.type)) {
            if (!names.empty()) names += '/';
            names += LowerAscii(Zqpf::WideToUtf8(PfMessageBoxButtonName(b)));
        }
        for (;;) {
            out << "answer (" << names << ") ["
                << LowerAscii(Zqpf::WideToUtf8(PfMessageBoxButtonName(byDefault))) << "]: ";
            out.flush();
            std::string line;
            if (!std::getline(in, line) || line.empty()) {
                result.button = byDefault;
                break;
            }
            result.button = ButtonForAnswer(box.type, line);
            if (result.button != 0) break;
            out << "  not a button of this box: " << line << "\n";
        }
        if (box.withCheck) {
            out << "do not show this message again? (y/N): ";
            out.flush();
            std::string line;
            if (std::getline(in, line)) {
                const std::string w = LowerAscii(line);
                result.tick = w == "y" || w == "yes";
            }
        }
    } else {
        result.button = answer.empty() ? 0 : ButtonForAnswer(box.type, answer);
        if (result.button == 0) result.button = byDefault;
    }
    out << "  answered: " << Zqpf::WideToUtf8(PfMessageBoxButtonName(result.button))
        << (result.tick ? " (do not show again)" : "") << "\n";
    return result;
}

// Installs the host's answerer for this process: it asks on stdin when that
// is a terminal, else answers from `answer`; the boxes go to stdout.
inline void InstallMessageBoxAnswerer(const std::string& answer) {
    const bool interactive = isatty(STDIN_FILENO) != 0;
    PfSetMessageBoxAnswerer([answer, interactive](const PfMessageBox& box) {
        return AnswerMessageBox(box, answer, interactive, std::cin, std::cout);
    });
}

}  // namespace kelhost
