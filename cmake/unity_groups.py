#!/usr/bin/env python3
"""Puts a target's .cpp files into unity batches of at most N files such that
no two files of a batch declare the same file-local name: a name of an
anonymous namespace, a static function or variable, a type alias or namespace
alias of the file, or a macro it defines. Two files may share a batch when
they spell an alias alike (using Kind = ui::Messages::Kind;): C++ takes a
second alias to the same thing. Prints "<batch> <file>" lines.

usage: unity_groups.py <cache file> <batch size> [--target <name> <file>...]...
Prints "<target> <batch> <file>" lines, then "#header <file>" for every
project header whose names it read. The cache file keeps each file's names
until the file changes.
"""
import json
import os
import re
import sys

KEYWORDS = {
    "const", "constexpr", "static", "inline", "struct", "class", "enum", "union", "template",
    "typename", "unsigned", "signed", "long", "short", "int", "double", "float", "bool", "char",
    "void", "auto", "return", "if", "for", "while", "switch", "operator", "thread_local",
    "extern", "volatile", "mutable", "explicit", "virtual", "friend", "noexcept", "override",
    "final", "decltype", "sizeof", "alignas", "namespace", "using", "Q_OBJECT",
    "static_assert", "enum",
}
IDENT = re.compile(r"[A-Za-z_]\w*")


def strip(text):
    """The code without comments, string and character literals."""
    text = re.sub(r'R"(\w*)\((?:.|\n)*?\)\1"', '""', text)
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            i = n if j < 0 else j + 2
            out.append(" ")
        elif c == "'" and in_number(text, i):
            i += 1  # a digit separator: 1'000'000
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            out.append(c + c)
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def in_number(text, i):
    """Whether the quote at i stands between the digits of a number."""
    j = i - 1
    while j >= 0 and (text[j].isalnum() or text[j] in "'._"):
        j -= 1
    return text[j + 1:j + 2].isdigit() and i + 1 < len(text) and text[i + 1].isalnum()


def declared_name(stmt):
    """The name a declaration statement (up to its first '{', ';' or '=') declares."""
    s = re.sub(r"\s+", " ", stmt).strip()
    s = re.sub(r"^template ?<.*?> ?", "", s)
    m = re.match(r"^using (\w+) ?=", s)
    if m:
        return m.group(1)
    if s.startswith("using ") or s.startswith("namespace ") or s.startswith("#"):
        return None
    m = re.match(r"^(?:[\w:]+ )*(?:class|struct|union|enum(?: class| struct)?) (\w+)", s)
    if m:
        return m.group(1)
    m = re.search(r"operator\s*(\(\)|[^\s(]+)\s*\(", s)
    if m:
        return "operator" + m.group(1)
    # Template arguments may hold parentheses: std::function<void(int)> f().
    while True:
        bare = re.sub(r"<[^<>]*>", "", s)
        if bare == s:
            break
        s = bare
    head = s.split("(", 1)[0]
    head = head.split("[", 1)[0]
    names = [w for w in IDENT.findall(head) if w not in KEYWORDS]
    return names[-1] if names else None


CACHE = {}
# Changes with the way names are read, so that a cache of an older reading is
# read again.
VERSION = 8


def local_names(path, every=False):
    """The file-local names of a source file; with every, all the names a
    header declares at namespace scope."""
    try:
        st = os.stat(path)
    except OSError:
        return set()
    key = "%s %d" % (path, every)
    stamp = [st.st_mtime_ns, st.st_size]
    hit = CACHE.get(key)
    if hit and hit[0] == stamp:
        return set(hit[1])
    names = scan(path, every)
    CACHE[key] = [stamp, sorted(names)]
    return names


def scan(path, every):
    try:
        text = open(path, encoding="utf-8", errors="replace").read()
    except OSError:
        return set()
    names = set(re.findall(r"^\s*#\s*define\s+(\w+)", text, re.M))
    code = strip(text)
    code = re.sub(r"^\s*#.*$", "", code, flags=re.M)
    # Scopes: "file", "ns" (a named namespace), "anon", "other" (braces of anything else).
    stack = ["file"]
    stmt = ""
    body = ""  # an unscoped enum's enumerators, whose names are its scope's
    for c in code:
        if stack[-1] == "enum" and c != "}":
            body += c
            continue
        if c == "{":
            kind = "other"
            s = re.sub(r"\s+", " ", stmt).strip()
            if stack[-1] in ("file", "ns", "anon"):
                if re.fullmatch(r"(inline )?namespace", s):
                    kind = "anon"
                elif re.fullmatch(r"(inline )?namespace [\w:]+", s):
                    kind = "ns"
                elif re.fullmatch(r'extern ""', s):
                    kind = stack[-1]
                else:
                    record(stack[-1], s, names, every, body=True)
                    if re.fullmatch(r"(typedef )?enum( \w+)?( ?:[\w: ]+)?", s) and (every or stack[-1] == "anon"):
                        kind = "enum"
                        body = ""
            stack.append(kind)
            stmt = ""
        elif c == "}":
            if stack[-1] == "enum":
                for item in body.split(","):
                    m = IDENT.match(item.strip())
                    if m:
                        names.add(m.group(0))
            if len(stack) > 1:
                stack.pop()
            stmt = ""
        elif c == "=" and re.fullmatch(r"\s*(using|namespace)\s+\w+\s*", stmt):
            stmt += c  # an alias: what it stands for is part of it
        elif c == ";" or c == "=":
            if stack[-1] in ("file", "ns", "anon") and stmt.strip():
                record(stack[-1], stmt + (" =" if c == "=" else ""), names, every)
            if c == ";":
                stmt = ""
            else:
                stmt = "\x00"  # the initialiser: ignored until the statement ends
        else:
            if stmt != "\x00":
                stmt += c
    return names


def record(scope, stmt, names, every=False, body=False):
    if stmt == "\x00":
        return
    s = re.sub(r"\s+", " ", stmt).strip()
    if not s:
        return
    if every:
        name = declared_name(s)
        if name and not re.fullmatch(r"[A-Z0-9_]+", name):
            names.add(name)
        return
    # Besides the anonymous namespace: static, const and constexpr objects
    # (internal linkage), aliases. A function defined outside the anonymous
    # namespace that returns a const value is no object: its name is the
    # program's, and two files cannot both define it.
    const_function = body and s.startswith("const ") and "(" in s
    local = (scope == "anon" or re.match(r"^(template ?<.*?> ?)?(static|constexpr)\b", s)
             or (re.match(r"^(template ?<.*?> ?)?const\b", s) and not const_function)
             or re.match(r"^using \w+ ?=|^namespace \w+ ?=", s))
    if not local:
        return
    # An alias keeps what it stands for: "Kind=ui::Messages::Kind".
    m = re.match(r"^(?:namespace|using) (\w+) ?= ?(.*?) ?=?$", s)
    if m and not s.startswith("using namespace"):
        names.add(m.group(1) + "=" + m.group(2).replace(" ", ""))
        return
    name = declared_name(s)
    # A member of a class defined out of it (int Fixture::s_count = 0;) is
    # no name of the file: its class's name is.
    if name and re.search(r"::\s*" + re.escape(name) + r"\s*(\(|=|\[|$)", s):
        return
    # A statement that opens with a name in capitals and a parenthesis is a
    # macro's use (TEST(...) {, Q_DECLARE_METATYPE(...);), not a declaration;
    # a constant or an alias in capitals is (const int N = 3; using K = X;).
    if name and not re.match(r"^[A-Z][A-Z0-9_]* ?\(", s):
        names.add(name)


ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
_headers = {}


def header_names(path, seen):
    """The names declared by the project headers a file includes, followed
    through the headers they include in turn."""
    names = set()
    try:
        text = open(path, encoding="utf-8", errors="replace").read()
    except OSError:
        return names
    for inc in INCLUDE.findall(text):
        for base in (os.path.dirname(path), os.path.join(ROOT, "src"), os.path.join(ROOT, "tests"),
                     os.path.join(ROOT, "tests", "support")):
            h = os.path.normpath(os.path.join(base, inc))
            if os.path.isfile(h):
                break
        else:
            continue
        if h in seen:
            continue
        seen.add(h)
        if h not in _headers:
            _headers[h] = local_names(h, every=True)
        names |= _headers[h]
        names |= header_names(h, seen)
    return names


def clash(a, b):
    """Whether two sets of names declare one name twice; the same alias
    spelled alike in both is no clash."""
    def bases(names):
        out = {}
        for n in names:
            out.setdefault(n.split("=", 1)[0], set()).add(n)
        return out
    x, y = bases(a), bases(b)
    for name in x.keys() & y.keys():
        both = x[name] | y[name]
        if len(both) > 1 or "=" not in next(iter(both)):
            return True
    return False


def batches_of(size, files):
    # A file's own names clash with another file's own names, and with the
    # names of the headers the other file brings into the batch.
    batches = []  # [own names, own and header names, files]
    for f in files:
        mine = local_names(f)
        seen = header_names(f, set()) | mine
        for b in batches:
            if len(b[2]) < size and not clash(b[0], seen) and not clash(b[1], mine):
                b[0] |= mine
                b[1] |= seen
                b[2].append(f)
                break
        else:
            batches.append([set(mine), set(seen), [f]])
    return [b[2] for b in batches]


def main():
    cache = sys.argv[1]
    size = int(sys.argv[2])
    targets = []
    for a in sys.argv[3:]:
        if targets and targets[-1][0] is None:
            targets[-1][0] = a
        elif a == "--target":
            targets.append([None, []])
        else:
            targets[-1][1].append(a)
    try:
        kept = json.load(open(cache))
        if kept.get("version") == [VERSION]:
            CACHE.update(kept)
    except (OSError, ValueError, AttributeError):
        pass
    CACHE["version"] = [VERSION]
    for name, files in targets:
        for i, b in enumerate(batches_of(size, files)):
            for f in b:
                print(name, i, f)
    # The headers whose names were read: a change to one may part two files.
    for h in sorted(_headers):
        print("#header", h)
    with open(cache + ".tmp", "w") as out:
        json.dump(CACHE, out)
    os.replace(cache + ".tmp", cache)


if __name__ == "__main__":
    main()
