#!/usr/bin/env python3
"""Mutation sampler: does a test notice when one line of the code goes wrong?

    scripts/mutate.py FILE --tests REGEX [--count N] [--seed S] [--build DIR]

Makes small mutants of one C++ source file (a relational operator moved by one,
== and != swapped, && and || swapped, a std::min/std::max/std::clamp dropped, an
integer constant moved by one, a returned truth value turned, a one-statement
guard removed), outside comments, strings and preprocessor lines.  It picks N of
them at random (seeded), and for each writes it, rebuilds the tree incrementally
with ninja (only the test programs that REGEX names when ctest can tell, else
every test program), runs the tests and puts the file back.  Every mutant that
no test kills is printed as a unified diff with the tests that ran.  Mutants
that do not compile are counted as not built, never as killed.

REGEX is a ctest regular expression (ctest -R), or TARGET:FILTER to run one
test program straight with a GoogleTest filter (test_ui_controls:SpinBox*).

The file is always put back: on success, on error and on Ctrl-C.  A copy of it
is kept beside the build tree while a run lasts; a run that finds a copy left
by a run that was killed refuses to start until --restore puts it back.

A tool for writing tests: it keeps no score and nothing runs it on its own.
"""

import argparse
import atexit
import difflib
import hashlib
import json
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import time

# ---------------------------------------------------------------- lexing


class Tok:
    __slots__ = ("kind", "text", "start", "end", "line")

    def __init__(self, kind, text, start, end, line):
        self.kind, self.text, self.start, self.end, self.line = kind, text, start, end, line

    def __repr__(self):
        return f"Tok({self.kind},{self.text!r},{self.line})"


PUNCT = [
    "<<=", ">>=", "...", "->*", "<=>", "::", "->", "++", "--", "<<", ">>", "<=", ">=", "==", "!=",
    "&&", "||", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", ".*",
]
IDENT_RE = re.compile(r"[A-Za-z_][A-Za-z_0-9]*")
NUMBER_RE = re.compile(r"(?:0[xX][0-9a-fA-F']+|0[bB][01']+|\.?[0-9][0-9a-zA-Z_'.]*(?:[eEpP][+-][0-9]+)?)")
RAW_PREFIX_RE = re.compile(r'(?:u8|u|U|L)?R"([^()\\ ]{0,16})\(')
STR_PREFIX_RE = re.compile(r'(?:u8|u|U|L)?(["\'])')


def lex(src):
    """Tokens of C++ source; comments, literals and preprocessor lines become
    single tokens of their own kind so that no mutation lands inside them."""
    toks = []
    i, n, line = 0, len(src), 1
    at_line_start = True
    while i < n:
        c = src[i]
        if c == "\n":
            line += 1
            i += 1
            at_line_start = True
            continue
        if c in " \t\r\f\v":
            i += 1
            continue
        start, start_line = i, line
        if c == "#" and at_line_start:
            # a preprocessor line, with its continuations
            while i < n and src[i] != "\n":
                if src[i] == "\\" and i + 1 < n and src[i + 1] == "\n":
                    i += 2
                    line += 1
                    continue
                if src.startswith("/*", i):
                    j = src.find("*/", i + 2)
                    j = n if j < 0 else j + 2
                    line += src.count("\n", i, j)
                    i = j
                    continue
                i += 1
            toks.append(Tok("pp", src[start:i], start, i, start_line))
            continue
        at_line_start = False
        if src.startswith("//", i):
            j = src.find("\n", i)
            i = n if j < 0 else j
            toks.append(Tok("comment", src[start:i], start, i, start_line))
            continue
        if src.startswith("/*", i):
            j = src.find("*/", i + 2)
            i = n if j < 0 else j + 2
            line += src.count("\n", start, i)
            toks.append(Tok("comment", src[start:i], start, i, start_line))
            continue
        m = RAW_PREFIX_RE.match(src, i)
        if m:
            close = ")" + m.group(1) + '"'
            j = src.find(close, m.end())
            i = n if j < 0 else j + len(close)
            line += src.count("\n", start, i)
            toks.append(Tok("string", src[start:i], start, i, start_line))
            continue
        m = STR_PREFIX_RE.match(src, i)
        if m and (m.start(1) == i or not IDENT_RE.match(src, i) or
                  IDENT_RE.match(src, i).end() == m.start(1)):
            q = m.group(1)
            j = m.end()
            while j < n and src[j] != q:
                if src[j] == "\\":
                    j += 1
                elif src[j] == "\n":
                    break
                j += 1
            i = min(n, j + 1)
            toks.append(Tok("string", src[start:i], start, i, start_line))
            continue
        m = IDENT_RE.match(src, i)
        if m:
            i = m.end()
            toks.append(Tok("ident", m.group(0), start, i, start_line))
            continue
        if c.isdigit() or (c == "." and i + 1 < n and src[i + 1].isdigit()):
            m = NUMBER_RE.match(src, i)
            i = m.end()
            toks.append(Tok("number", m.group(0), start, i, start_line))
            continue
        for p in PUNCT:
            if src.startswith(p, i):
                i += len(p)
                break
        else:
            i += 1
        toks.append(Tok("punct", src[start:i], start, i, start_line))
    return toks


# ---------------------------------------------------------------- mutants


class Mutant:
    def __init__(self, op, start, end, repl, line, what):
        self.op, self.start, self.end, self.repl, self.line, self.what = op, start, end, repl, line, what

    def apply(self, src):
        return src[: self.start] + self.repl + src[self.end:]


INT_RE = re.compile(r"^(0[xX][0-9a-fA-F']+|[0-9][0-9']*)([uUlLzZ]*)$")
SWAPS = {"<": "<=", "<=": "<", ">": ">=", ">=": ">", "==": "!=", "!=": "==", "&&": "||", "||": "&&"}
OPS = ("rel", "eq", "logic", "minmax", "const", "bool", "guard")


def spaced(src, tok):
    """A binary operator as clang-format writes it: a blank on both sides.
    That tells `a < b` from `vector<int>` and `a && b` from `T&& x`."""
    return (tok.start > 0 and src[tok.start - 1] in " \t\n" and tok.end < len(src) and
            src[tok.end] in " \t\n")


def code_tokens(toks):
    return [t for t in toks if t.kind not in ("comment", "pp")]


def match_close(code, k, open_, close):
    depth = 0
    for j in range(k, len(code)):
        t = code[j].text
        if code[j].kind == "punct":
            if t == open_:
                depth += 1
            elif t == close:
                depth -= 1
                if depth == 0:
                    return j
    return -1


def top_level_args(code, lp, rp):
    """Index ranges of the arguments between the parentheses at lp and rp."""
    args, depth, begin = [], 0, lp + 1
    for j in range(lp + 1, rp):
        t = code[j]
        if t.kind != "punct":
            continue
        if t.text in "([{":
            depth += 1
        elif t.text in ")]}":
            depth -= 1
        elif t.text == "," and depth == 0:
            args.append((begin, j - 1))
            begin = j + 1
    args.append((begin, rp - 1))
    return args


def text_of(src, code, a, b):
    return src[code[a].start: code[b].end]


def mutants_of(src):
    toks = lex(src)
    code = code_tokens(toks)
    out = []
    for k, t in enumerate(code):
        if t.kind == "punct" and t.text in SWAPS:
            if t.text in ("<", ">", "&&") and not spaced(src, t):
                continue
            if t.text in ("<", ">") and k > 0 and code[k - 1].text in ("template", "operator"):
                continue
            op = {"<": "rel", "<=": "rel", ">": "rel", ">=": "rel", "==": "eq", "!=": "eq"}.get(
                t.text, "logic")
            out.append(Mutant(op, t.start, t.end, SWAPS[t.text], t.line, f"{t.text} -> {SWAPS[t.text]}"))
        elif t.kind == "number":
            m = INT_RE.match(t.text)
            if not m:
                continue
            body, suffix = m.group(1), m.group(2)
            hexa = body[:2] in ("0x", "0X")
            value = int(body.replace("'", ""), 16 if hexa else (8 if len(body) > 1 and body[0] == "0" else 10))
            # array sizes and bit widths move too: a build failure says so
            for delta in (1, -1):
                v = value + delta
                if v < 0:
                    continue
                new = (hex(v) if hexa else (oct(v).replace("0o", "0") if body[0] == "0" and len(body) > 1 else str(v))) + suffix
                out.append(Mutant("const", t.start, t.end, new, t.line, f"{t.text} -> {new}"))
        elif t.kind == "ident" and t.text == "return" and k + 2 < len(code) and \
                code[k + 1].text in ("true", "false") and code[k + 2].text == ";":
            b = code[k + 1]
            new = "false" if b.text == "true" else "true"
            out.append(Mutant("bool", b.start, b.end, new, b.line, f"return {b.text} -> return {new}"))
        elif t.kind == "ident" and t.text in ("min", "max", "clamp") and k >= 2 and \
                code[k - 1].text == "::" and code[k - 2].text == "std":
            j = k + 1
            if j < len(code) and code[j].text == "<":
                j = match_close(code, j, "<", ">")
                if j < 0:
                    continue
                j += 1
            if j >= len(code) or code[j].text != "(":
                continue
            rp = match_close(code, j, "(", ")")
            if rp < 0:
                continue
            args = top_level_args(code, j, rp)
            call_start, call_end = code[k - 2].start, code[rp].end
            texts = [text_of(src, code, a, b) for a, b in args if a <= b]
            if len(texts) != len(args):
                continue
            repls = []
            if t.text in ("min", "max") and len(texts) == 2:
                repls = [(f"({x})", f"std::{t.text} dropped, keeps {x}") for x in texts]
            elif t.text == "clamp" and len(texts) == 3:
                v, lo, hi = texts
                repls = [(f"({v})", f"std::clamp dropped, keeps {v}"),
                         (f"std::min({v}, {hi})", "std::clamp loses its lower bound"),
                         (f"std::max({v}, {lo})", "std::clamp loses its upper bound")]
            for repl, what in repls:
                out.append(Mutant("minmax", call_start, call_end, repl, t.line, what))
        elif t.kind == "ident" and t.text == "if" and k + 1 < len(code) and code[k + 1].text == "(":
            if k > 0 and code[k - 1].text == "else":
                continue
            if k > 0 and code[k - 1].text == "constexpr":
                continue
            rp = match_close(code, k + 1, "(", ")")
            if rp < 0 or rp + 1 >= len(code):
                continue
            j = rp + 1
            if code[j].text == "{":
                end = match_close(code, j, "{", "}")
                inner = (j + 1, end - 1)
            else:
                end = j
                while end < len(code) and code[end].text != ";":
                    if code[end].text in ("(", "{", "["):
                        end = match_close(code, end, code[end].text, {"(": ")", "{": "}", "[": "]"}[code[end].text])
                        if end < 0:
                            break
                    end += 1
                inner = (j, end)
            if end < 0 or end >= len(code):
                continue
            a, b = inner
            if a > b or code[a].text not in ("return", "continue", "break", "throw"):
                continue
            # the body is one statement: its first ';' ends it
            semis = [x for x in range(a, b + 1) if code[x].text == ";"]
            if not semis or semis[0] != b:
                continue
            if end + 1 < len(code) and code[end + 1].text == "else":
                continue
            # the whole statement goes, from `if` to its end, blank lines kept
            first_line = src[t.start: code[end].end].split("\n")[0]
            what = f"guard removed: {first_line.strip()[:70]}"
            out.append(Mutant("guard", t.start, code[end].end, ";", t.line, what))
    return out


# ---------------------------------------------------------------- running


def run(cmd, cwd=None, timeout=None, log=None):
    """Runs cmd in its own process group; on a timeout the group is ended."""
    proc = subprocess.Popen(cmd, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            text=True, errors="replace", start_new_session=True)
    try:
        out, _ = proc.communicate(timeout=timeout)
        return proc.returncode, out, False
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, signal.SIGKILL)
        out, _ = proc.communicate()
        return -9, out, True
    except BaseException:
        try:
            os.killpg(proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        proc.wait()
        raise


def run_shards(cmd, cwd, shards, timeout):
    """One GoogleTest program as `shards` processes side by side, each with
    its share of the tests; (exit code, output, timed out) of each."""
    procs = []
    try:
        for index in range(shards):
            env = dict(os.environ, GTEST_TOTAL_SHARDS=str(shards), GTEST_SHARD_INDEX=str(index))
            procs.append(subprocess.Popen(cmd, cwd=cwd, env=env, stdout=subprocess.PIPE,
                                          stderr=subprocess.STDOUT, text=True, errors="replace",
                                          start_new_session=True))
        deadline = time.time() + timeout
        results = []
        for proc in procs:
            try:
                out, _ = proc.communicate(timeout=max(1, deadline - time.time()))
                results.append((proc.returncode, out, False))
            except subprocess.TimeoutExpired:
                os.killpg(proc.pid, signal.SIGKILL)
                out, _ = proc.communicate()
                results.append((-9, out, True))
        return results
    finally:
        for proc in procs:
            if proc.poll() is None:
                try:
                    os.killpg(proc.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                proc.wait()


def crash_note(rc, out, timed_out):
    if timed_out:
        return "a test that did not end in time"
    m = re.search(r"ERROR: (AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer)[^\n]*", out)
    if m:
        return f"a crash ({m.group(0)[7:70]})"
    m = re.search(r"runtime error: [^\n]{0,60}", out)
    if m:
        return f"a crash ({m.group(0)})"
    return f"exit {rc}"


def ctest_tests(build, regex):
    """(test names, test program targets) that ctest -R regex runs, or None
    when ctest cannot tell (the test programs are not built yet)."""
    rc, out, _ = run(["ctest", "--show-only=json-v1", "-R", regex], cwd=build, timeout=120)
    if rc != 0:
        return None
    try:
        data = json.loads(out[out.index("{"):])
    except (ValueError, json.JSONDecodeError):
        return None
    names, targets = [], set()
    for test in data.get("tests", []):
        names.append(test["name"])
        cmd = test.get("command") or []
        if cmd:
            targets.add(os.path.basename(cmd[0]))
    return names, sorted(targets)


def all_test_targets(build):
    rc, out, _ = run(["ninja", "-C", build, "-t", "targets", "all"], timeout=120)
    names = set()
    for line in out.splitlines():
        path = line.split(":")[0]
        base = os.path.basename(path)
        if re.fullmatch(r"test_[a-z_0-9]+", base):
            names.add(base)
    return sorted(names)


def find_program(build, target):
    for root, _dirs, files in os.walk(build):
        if target in files and os.access(os.path.join(root, target), os.X_OK):
            return os.path.join(root, target)
    return None


class Runner:
    def __init__(self, args, src_path):
        self.args, self.build, self.source = args, args.build, src_path
        self.gtest = None
        m = re.fullmatch(r"(test_[A-Za-z0-9_]+):(.+)", args.tests)
        if m:
            self.gtest = (m.group(1), m.group(2))
            self.targets = [m.group(1)]
            self.names = None
        else:
            found = ctest_tests(self.build, args.tests)
            if found and found[0]:
                self.names, self.targets = found
            else:
                self.names, self.targets = None, all_test_targets(self.build)
        self.targets += [t for t in args.target]

    def describe(self):
        if self.gtest:
            return f"{self.gtest[0]} --gtest_filter={self.gtest[1]}"
        count = f"{len(self.names)} tests" if self.names else "tests"
        return f"ctest -R '{self.args.tests}' ({count} in {', '.join(self.targets)})"

    def build_tree(self):
        if self.args.light:
            return self.build_light()
        cmd = ["ninja", "-C", self.build, f"-j{self.args.jobs}"] + self.targets
        rc, out, timed_out = run(cmd, timeout=self.args.build_timeout)
        return rc == 0 and not timed_out, out

    def query(self, node):
        """The inputs and outputs ninja knows of one node."""
        rc, out, _ = run(["ninja", "-C", self.build, "-t", "query", node], timeout=60)
        ins, outs, into = [], [], None
        for line in out.splitlines():
            if line.startswith("  input:"):
                into = ins
            elif line.startswith("  outputs:"):
                into = outs
            elif line.startswith("    ") and into is not None:
                into.append(line.strip())
        return ins, outs

    def build_light(self):
        """Rebuilds the file's objects and the libraries that hold them, then
        relinks only the test programs, not the host program and the plug-ins
        that every test program waits for: for tests that start no kelhost."""
        if not hasattr(self, "light_plan"):
            objects = self.query(os.path.abspath(self.source))[1]
            libraries = [o for obj in objects for o in self.query(obj)[1] if o.endswith(".a")]
            links = []
            for target in self.targets:
                ins = self.query(target)[0]
                program = next((i for i in ins if os.path.basename(i) == target), target)
                rc, cmd, _ = run(["ninja", "-C", self.build, "-t", "commands", "-s", program], timeout=60)
                links.append(cmd.strip())
            self.light_plan = (objects + libraries, links)
        nodes, links = self.light_plan
        rc, out, timed_out = run(["ninja", "-C", self.build, f"-j{self.args.jobs}"] + nodes,
                                 timeout=self.args.build_timeout)
        if rc != 0 or timed_out:
            return False, out
        for cmd in links:
            rc, more, timed_out = run(["sh", "-c", cmd], cwd=self.build, timeout=self.args.build_timeout)
            out += more
            if rc != 0 or timed_out:
                return False, out
        return True, out

    def test(self):
        """(passed, failed test names or output tail)."""
        if self.gtest:
            prog = find_program(self.build, self.gtest[0])
            if not prog:
                raise SystemExit(f"mutate: test program {self.gtest[0]} not found under {self.build}")
            cmd = [prog, f"--gtest_filter={self.gtest[1]}", "--gtest_brief=1"]
            results = run_shards(cmd, os.path.dirname(prog), self.args.test_jobs,
                                 self.args.test_timeout)
            failed, out, passed = [], "", True
            for rc, text, timed_out in results:
                out += text
                names = re.findall(r"^\[  FAILED  \] ([\w/.]+)", text, re.M)
                if rc != 0 and not names:
                    names = [crash_note(rc, text, timed_out)]
                failed += [n for n in names if n not in failed]
                passed = passed and rc == 0
            return passed, failed, out
        cmd = ["ctest", "-R", self.args.tests, f"-j{self.args.test_jobs}", "--stop-on-failure",
               "--timeout", str(self.args.test_timeout), "--no-tests=error"]
        rc, out, timed_out = run(cmd, cwd=self.build, timeout=self.args.test_timeout * 4)
        failed = re.findall(r"^\s*\d+ - (\S+) \(", out, re.M)
        if rc != 0 and not failed:
            failed = [crash_note(rc, out, timed_out)]
        return rc == 0, failed, out


class Guard:
    """Keeps the original text, on disk beside the build tree and in memory,
    and puts it back whatever ends the run."""

    def __init__(self, path, build):
        self.path = path
        with open(path, "rb") as f:
            self.original = f.read()
        self.digest = hashlib.sha256(self.original).hexdigest()
        key = hashlib.sha256(os.path.abspath(path).encode()).hexdigest()[:12]
        self.backup = os.path.join(build, f"mutate-backup-{key}-{os.path.basename(path)}")
        self.active = False

    def start(self):
        with open(self.backup, "wb") as f:
            f.write(self.original)
        self.active = True
        atexit.register(self.restore)

    def write(self, text):
        with open(self.path, "w", encoding="utf-8", newline="") as f:
            f.write(text)

    def restore(self):
        if not self.active:
            return
        with open(self.path, "wb") as f:
            f.write(self.original)
        with open(self.path, "rb") as f:
            if hashlib.sha256(f.read()).hexdigest() != self.digest:
                sys.stderr.write(f"mutate: {self.path} could not be put back; the original is in {self.backup}\n")
                return
        os.remove(self.backup)
        self.active = False


def pick(mutants, count, seed):
    """count mutants, the kinds taken in turn so that the many constants of a
    file do not crowd out its few comparisons and guards."""
    rng = random.Random(seed)
    by_kind = {}
    for m in mutants:
        by_kind.setdefault(m.op, []).append(m)
    for group in by_kind.values():
        rng.shuffle(group)
    kinds = sorted(by_kind)
    rng.shuffle(kinds)
    chosen = []
    while len(chosen) < count and any(by_kind.values()):
        for kind in kinds:
            if by_kind[kind] and len(chosen) < count:
                chosen.append(by_kind[kind].pop())
    return chosen


def on_signal(signum, _frame):
    raise KeyboardInterrupt(f"signal {signum}")


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                formatter_class=argparse.RawDescriptionHelpFormatter,
                                epilog="\n\n".join(__doc__.split("\n\n")[1:]))
    p.add_argument("file", help="the C++ source file to mutate")
    p.add_argument("--tests", help="ctest regex (ctest -R), or TARGET:GTEST_FILTER")
    p.add_argument("--count", type=int, default=10, help="mutants to try (default 10)")
    p.add_argument("--seed", type=int, default=1, help="seed of the random choice (default 1)")
    p.add_argument("--build", default="build/asan", help="build tree (default build/asan)")
    p.add_argument("--ops", default=",".join(OPS), help=f"kinds of mutant (default {','.join(OPS)})")
    p.add_argument("--lines", help="only lines A-B of the file")
    p.add_argument("--target", action="append", default=[], help="a further ninja target to build")
    p.add_argument("--light", action="store_true",
                   help="relink only the test programs, not kelhost and the plug-ins "
                        "(for tests that start no kelhost; the tree is rebuilt whole at the end)")
    p.add_argument("--pick", type=int, action="append", default=[],
                   help="try the mutant of this number in --list (repeatable) instead of a sample")
    p.add_argument("--list", action="store_true", help="list every possible mutant and stop")
    p.add_argument("--restore", action="store_true", help="put back a file a killed run left mutated")
    p.add_argument("--jobs", type=int, default=6, help="ninja -j (default 6)")
    p.add_argument("--test-jobs", type=int, default=4,
                   help="ctest -j, or the shards a test program is split into (default 4)")
    p.add_argument("--test-timeout", type=int, default=300, help="seconds a test may take (default 300)")
    p.add_argument("--build-timeout", type=int, default=1200, help="seconds a build may take")
    p.add_argument("--no-baseline", action="store_true", help="skip the run on the unchanged file")
    p.add_argument("--verbose", action="store_true", help="print each mutant's result as it comes")
    args = p.parse_args()

    path = args.file
    args.build = os.path.abspath(args.build)
    if not os.path.isfile(path):
        p.error(f"{path}: no such file")
    with open(path, encoding="utf-8") as f:
        src = f.read()
    guard = Guard(path, args.build) if os.path.isdir(args.build) else None
    if guard is None and not args.list:
        p.error(f"{args.build}: no build tree (configure it first)")
    if guard and os.path.exists(guard.backup):
        if args.restore:
            shutil.copyfile(guard.backup, path)
            os.remove(guard.backup)
            print(f"mutate: put back {path} from {guard.backup}")
            return 0
        p.error(f"{guard.backup} is left from a run that was stopped: "
                f"check {path} and run again with --restore to put the copy back")
    if args.restore:
        print("mutate: nothing to put back")
        return 0

    ops = set(args.ops.split(","))
    unknown = ops - set(OPS)
    if unknown:
        p.error(f"unknown kinds: {', '.join(sorted(unknown))}")
    mutants = [m for m in mutants_of(src) if m.op in ops]
    if args.lines:
        a, _, b = args.lines.partition("-")
        lo, hi = int(a), int(b or a)
        mutants = [m for m in mutants if lo <= m.line <= hi]
    if args.list:
        for i, m in enumerate(mutants):
            print(f"{path}:{m.line}: #{i} {m.op}: {m.what}")
        print(f"{len(mutants)} mutants")
        return 0
    if not args.tests:
        p.error("--tests is needed")

    if args.pick:
        chosen = [mutants[i] for i in args.pick if 0 <= i < len(mutants)]
    else:
        chosen = pick(mutants, args.count, args.seed)
    chosen.sort(key=lambda m: (m.line, m.start))

    signal.signal(signal.SIGINT, on_signal)
    signal.signal(signal.SIGTERM, on_signal)
    signal.signal(signal.SIGHUP, on_signal)
    runner = Runner(args, path)
    print(f"mutate: {path}: {len(mutants)} possible mutants, trying {len(chosen)} (seed {args.seed})")
    print(f"mutate: tests: {runner.describe()}")
    sys.stdout.flush()

    guard.start()
    made = killed = survived = unbuilt = 0
    survivors = []
    started = time.time()
    try:
        if not args.no_baseline:
            # the whole of each program first: a test changed since the last
            # build is in it before the light rebuilds relink it
            light, args.light = args.light, False
            ok, out = runner.build_tree()
            args.light = light
            if not ok:
                sys.stderr.write(out[-4000:])
                raise SystemExit("mutate: the tree does not build without a mutant")
            passed, failed, out = runner.test()
            if not passed:
                sys.stderr.write(out[-4000:])
                raise SystemExit(f"mutate: the tests fail without a mutant: {' '.join(failed[:10])}")
        for n, m in enumerate(chosen, 1):
            mutated = m.apply(src)
            guard.write(mutated)
            ok, out = runner.build_tree()
            if not ok:
                unbuilt += 1
                result = "not built"
            else:
                passed, failed, _ = runner.test()
                if passed:
                    survived += 1
                    result = "SURVIVED"
                    survivors.append(m)
                else:
                    killed += 1
                    result = "killed by " + " ".join(failed[:3]) + (" ..." if len(failed) > 3 else "")
            guard.write(src)
            made += 1
            if args.verbose or result == "SURVIVED":
                print(f"[{n}/{len(chosen)}] line {m.line}: {m.what}: {result}")
                sys.stdout.flush()
            if result == "SURVIVED":
                diff = difflib.unified_diff(src.splitlines(True), mutated.splitlines(True),
                                            f"a/{path}", f"b/{path}", n=2)
                sys.stdout.write("".join(diff))
                print(f"    tests run: {runner.describe()}")
                sys.stdout.flush()
    except KeyboardInterrupt as e:
        print(f"mutate: stopped ({e or 'Ctrl-C'})")
    finally:
        guard.restore()
        # leave the programs built from the file as it stands
        if made or unbuilt or killed:
            try:
                args.light = False
                runner.build_tree()
            except KeyboardInterrupt:
                pass
    minutes = (time.time() - started) / 60
    print(f"mutate: {path}: made {made}, killed {killed}, survived {survived}, "
          f"not built {unbuilt} ({minutes:.1f} min)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
