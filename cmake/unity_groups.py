#!/usr/bin/env python3
"""Puts a target's .cpp files into unity batches of at most N files such that
no two files of a batch declare the same file-local name: a name of an
anonymous namespace, a static function or variable, a type alias or namespace
alias of the file, or a macro it defines. Prints "<batch> <file>" lines.

usage: unity_groups.py <batch size> <file>...
"""
import re
import sys

KEYWORDS = {
    "const", "constexpr", "static", "inline", "struct", "class", "enum", "union", "template",
    "typename", "unsigned", "signed", "long", "short", "int", "double", "float", "bool", "char",
    "void", "auto", "return", "if", "for", "while", "switch", "operator", "thread_local",
    "extern", "volatile", "mutable", "explicit", "virtual", "friend", "noexcept", "override",
    "final", "decltype", "sizeof", "alignas", "namespace", "using", "Q_OBJECT",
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
    head = s.split("(", 1)[0]
    head = head.split("[", 1)[0]
    names = [w for w in IDENT.findall(head) if w not in KEYWORDS]
    return names[-1] if names else None


def local_names(path):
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
    for c in code:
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
                    record(stack[-1], s, names)
            stack.append(kind)
            stmt = ""
        elif c == "}":
            if len(stack) > 1:
                stack.pop()
            stmt = ""
        elif c == ";" or c == "=":
            if stack[-1] in ("file", "ns", "anon") and stmt.strip():
                record(stack[-1], stmt + (" =" if c == "=" else ""), names)
            if c == ";":
                stmt = ""
            else:
                stmt = "\x00"  # the initialiser: ignored until the statement ends
        else:
            if stmt != "\x00":
                stmt += c
    return names


def record(scope, stmt, names):
    if stmt == "\x00":
        return
    s = re.sub(r"\s+", " ", stmt).strip()
    if not s:
        return
    # Besides the anonymous namespace: static, const and constexpr objects
    # (internal linkage), aliases.
    local = (scope == "anon" or re.match(r"^(template ?<.*?> ?)?(static|const|constexpr)\b", s)
             or re.match(r"^using \w+ ?=|^namespace \w+ ?=", s))
    if not local:
        return
    m = re.match(r"^namespace (\w+) ?=", s)  # namespace alias: "namespace x = ..."
    name = m.group(1) if m else declared_name(s)
    if name and not re.fullmatch(r"[A-Z0-9_]+", name):
        names.add(name)


def main():
    size = int(sys.argv[1])
    files = sys.argv[2:]
    batches = []  # [names, files]
    for f in files:
        mine = local_names(f)
        for b in batches:
            if len(b[1]) < size and not (b[0] & mine):
                b[0] |= mine
                b[1].append(f)
                break
        else:
            batches.append([set(mine), [f]])
    for i, b in enumerate(batches):
        for f in b[1]:
            print(i, f)


if __name__ == "__main__":
    main()
