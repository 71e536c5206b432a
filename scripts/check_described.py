#!/usr/bin/env python3
"""Flags public data members of components (and described records) that Describe leaves out.

A field that Describe does not list is not read from scenes, not written, and comes back
at its default in every clone, with no error anywhere. This reads the headers of the
component libraries, finds each registered component (BS_COMPONENT), its bases and every
record with a Describe, and lists the public data members that no `&Class::member` (or
`&T::member` in a describe helper of the class) names.

A public member that is run-time state, not a setting (outputs, transitions, caches),
either follows a `// State.` comment line in its class (every public member after it,
up to the next access label, is state) or goes into RUNTIME_STATE below with the reason. Run by the suite (build.described_fields);
by hand: python3 scripts/check_described.py
"""
import os
import re
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
SKIP_DIRS = {"build", "tests", "bench", "fuzz", "scripts", "content", "docs", "cmake", ".git", "out"}

# "Class.member": why it is public but not described.
RUNTIME_STATE = {
    "Graphic.tint": "the selectable's transition colour, set every frame",
    "StandardTouchpadController.blockInput": "set by blockMovement()/unblockMovement()",
    "StandardTouchpadController.lastFrameTouch": "the previous frame's touch",
    "StandardTouchpadController.actionVector3": "the output of the last input",
    "StandardTouchpadController.horizontal": "the output of the last input",
    "StandardTouchpadController.vertical": "the output of the last input",
    "StandardDpadBase.blockInput": "set by blockMovement()/unblockMovement()",
    "StandardDpadBase.isClicking": "whether the pad is held now",
    "StandardDpadBase.actionVector3": "the output of the last input",
    "StandardDpadBase.horizontal": "the output of the last input",
    "StandardDpadBase.vertical": "the output of the last input",
    "StandardLookDpadController.previousPos": "the previous frame's look position",
    "StandardTiltController.actionVector3": "the output of the last input",
    "StandardTiltController.horizontal": "the output of the last input",
    "StandardTiltController.vertical": "the output of the last input",
    "StandardAxisController.actionVector3": "the output of the last input",
    "StandardAxisController.horizontal": "the output of the last input",
    "StandardAxisController.vertical": "the output of the last input",
    "CustomDpadController.isClicking": "whether the pad is held now",
    "PointerRecord.rayHit": "the latest collider hit",
    "PointerRecord.end": "where the latest ray ended",
    "PointerRecord.initialReticleSize": "the reticle's base scale, taken on the first frame or by setInitialScale()",
    "PointerRecord.uiHitPosition": "where the latest UI ray met a UI element",
    "PointerRecord.lastHitObject": "the object hovered now",
    "PointerRecord.lastRayHit": "the latest hit point",
    "LaserRecord.laserInteraction": "switched by startLaser()/stopLaser()",
    "LaserRecord.line": "the laser line the pointer adds to itself",
    "LaserRecord.offsetPosition": "the controller offset, taken when first placed",
    "LaserRecord.initialPosition": "the world position when first placed",
}

STATE_MARK = "__run_time_state_follows__"
CLASS_RE = re.compile(r"(?:^|\n)\s*(?:template\s*<[^>]*>\s*)?(class|struct)\s+(\w+)(?:\s+final)?\s*(:[^;{]*)?\{")
MEMBER_RE = re.compile(r"^([\w:<>,\s\*&]+?)\s+(\w+)\s*(\[[^\]]*\])?\s*(=[^;]*|\{[^;]*\})?;$")


def sources():
    for top in sorted(os.listdir(ROOT)):
        if top in SKIP_DIRS or top.startswith(".") or not os.path.isdir(os.path.join(ROOT, top)):
            continue
        for d, dirs, files in os.walk(os.path.join(ROOT, top)):
            dirs[:] = [x for x in dirs if x not in SKIP_DIRS]
            for f in files:
                if f.endswith((".h", ".cpp")):
                    yield os.path.join(d, f)


def body_at(text, start):
    depth, i = 1, start
    while depth and i < len(text):
        if text[i] == "{":
            depth += 1
        elif text[i] == "}":
            depth -= 1
        i += 1
    return text[start:i - 1]


def top_level(body):
    """The class body without nested bodies; a function body ends its declaration, an
    initializer in braces (`Vec3 v{1, 2, 3};`) stays as `{}`."""
    out, depth, i = [], 0, 0
    while i < len(body):
        ch = body[i]
        if ch == "{":
            depth += 1
        elif ch == "}":
            depth -= 1
            if depth == 0:
                rest = body[i + 1:].lstrip()
                out.append("{}" if rest[:1] in (";", ",", ")") else ";")
        elif depth == 0:
            out.append(ch)
        i += 1
    return "".join(out)


def declarators(decl):
    """Names declared by `T a = 1, b = f(2, 3);` (commas inside brackets do not count)."""
    flat, depth = [], 0
    for ch in decl:
        if ch in "([{<":
            depth += 1
        elif ch in ")]}>":
            depth -= 1
        elif depth == 0:
            flat.append(ch)
    parts = "".join(flat).split(",")
    names = []
    for k, part in enumerate(parts):
        lhs = part.split("=")[0].strip()
        m = re.search(r"(\w+)\s*$", lhs)
        if m and (k > 0 or " " in lhs):
            names.append(m.group(1))
    return names


def strip_comments(text):
    text = re.sub(r"/\*.*?\*/", "", text, flags=re.S)
    return re.sub(r"//[^\n]*", "", text)


def main():
    classes = {}  # name -> (file, kind, bases, body)
    described = {}  # class -> members named by &Class::member
    registered = set()
    for path in sources():
        text = open(path, encoding="utf-8").read()
        text = strip_comments(re.sub(r"^[ \t]*//[ \t]*State\.[^\n]*$", STATE_MARK + ";", text, flags=re.M))
        registered |= set(re.findall(r"^\s*BS_COMPONENT(?:_NAMED)?\(\s*(\w+)", text, re.M))
        aliases = dict(re.findall(r"\busing\s+(\w+)\s*=\s*(\w+)\s*;", text))  # using C = MyComponent;
        for cls, mem in re.findall(r"&(\w+)::(\w+)", text):
            described.setdefault(aliases.get(cls, cls), set()).add(mem)
        if not path.endswith(".h"):
            continue
        for m in CLASS_RE.finditer(text):
            body = body_at(text, m.end())
            bases = re.findall(r"public\s+([\w:]+)", m.group(3) or "")
            classes[m.group(2)] = (os.path.relpath(path, ROOT), m.group(1), [b.split("<")[0] for b in bases], body)
            # Describe helpers written as templates name members through the parameter.
            for mem in re.findall(r"&[A-Z]\w*::(\w+)", body):
                described.setdefault(m.group(2), set()).add(mem)

    # Registered components, their bases, and records that describe themselves.
    check = set(c for c in registered if c in classes)
    check |= set(c for c, (_, _, _, body) in classes.items() if "Describe(RecordType<" in body)
    changed = True
    while changed:
        changed = False
        for c in list(check):
            for b in classes.get(c, (None, None, [], ""))[2]:
                if b in classes and b not in check:
                    check.add(b)
                    changed = True
    subclasses = {}
    for c, (_, _, bases, _) in classes.items():
        for b in bases:
            subclasses.setdefault(b, set()).add(c)

    def named(c, seen=None):
        seen = seen if seen is not None else set()
        if c in seen:
            return set()
        seen.add(c)
        out = set(described.get(c, set()))
        for b in classes.get(c, (None, None, [], ""))[2]:
            out |= named(b, seen)
        return out

    def named_below(c):
        out = set()
        for s in subclasses.get(c, ()):
            out |= named(s) | named_below(s)
        return out

    problems = []
    for c in sorted(check):
        path, kind, _, body = classes[c]
        access = "public" if kind == "struct" else "private"
        state = False
        have = named(c) | named_below(c)
        for decl in top_level(body).split(";"):
            decl = " ".join(decl.split())
            while True:
                a = re.match(r"^(public|private|protected)\s*:\s*", decl)
                if not a:
                    break
                access = a.group(1)
                state = False
                decl = decl[a.end():]
            if decl == STATE_MARK:
                state = True
                continue
            if access != "public" or state or not decl:
                continue
            if re.match(r"^(static|using|friend|template|typedef|enum|struct|class|union|virtual|explicit|~)\b", decl):
                continue
            if "operator" in decl:
                continue
            if "(" in decl.split("=")[0].split("{")[0]:
                continue  # a function
            if not MEMBER_RE.match(decl + ";"):
                continue
            for n in declarators(decl):
                if n in have or f"{c}.{n}" in RUNTIME_STATE:
                    continue
                problems.append(f"{path}: {c}.{n} is public but Describe leaves it out")
    if problems:
        print("\n".join(problems))
        print("\nA field Describe leaves out is not read from scenes, not written, and comes back at its "
              "default in every clone. Describe it, make it private, or (for run-time state) list it in "
              "RUNTIME_STATE in scripts/check_described.py with the reason.")
        return 1
    print(f"{len(check)} component and record types: every public data member is described")
    return 0


if __name__ == "__main__":
    sys.exit(main())
