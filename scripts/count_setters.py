#!/usr/bin/env python3
"""Lists the process-wide setters declared in the headers of src/ and counts them.

A process-wide setter here is a static member function or a free function named set..., install...,
register... or override... that takes a std::function or a hook type (an alias of a std::function, `using X =
std::function<...>`), or, as a static member, a pointer to an object (a default or shared instance): each
installs behaviour for the whole process. Member functions that are not static (a setter of one object) and
constructors are left out, and so are functions that merely take a callback to call (listed apart with
--all). Prints one line a setter (file:line: name) and the count; reads the headers only, with a small
scanner that follows braces (enough for this code base's style, not a C++ parser).

    count_setters.py [--all] [ROOT]
"""

import os
import re
import sys

ALIAS = re.compile(r"\busing\s+(\w+)\s*=\s*std::function\b")
TYPEDEF = re.compile(r"\btypedef\s+std::function<.*>\s*(\w+)\s*;")
SCOPE_OPENERS = re.compile(r"\b(class|struct|union)\s+(\w+)[^;()]*$")
NAMESPACE = re.compile(r"\b(namespace(\s+[\w:]+)?|extern\s+\"C\")\s*$")


def strip_comments(text):
    text = re.sub(r"/\*.*?\*/", lambda match: "\n" * match.group(0).count("\n"), text, flags=re.S)
    text = re.sub(r"//[^\n]*", "", text)
    return re.sub(r'"(?:\\.|[^"\\\n])*"', '""', text)


def hook_types(headers):
    names = {"std::function"}
    for text in headers.values():
        names.update(ALIAS.findall(text))
        names.update(TYPEDEF.findall(text))
    return names


def declarations(text):
    """Yields (line, declaration, scope) for each statement at namespace or class level."""
    scopes = []  # "namespace", "class" or "body"
    statement = ""
    start_line = 1
    line = 1
    depth_paren = 0
    for character in text:
        if character == "\n":
            line += 1
        if not statement.strip():
            start_line = line
        if character == "(":
            depth_paren += 1
        elif character == ")":
            depth_paren -= 1
        if character == "{" and depth_paren == 0:
            head = statement.strip()
            in_body = scopes and scopes[-1] == "body"
            if not in_body and (NAMESPACE.search(head) or head == "namespace"):
                scopes.append("namespace")
            elif not in_body and SCOPE_OPENERS.search(head) and "(" not in head:
                scopes.append("class")
            else:
                if not in_body and "(" in head:
                    yield start_line, head, scopes[-1] if scopes else "namespace"
                scopes.append("body")
            statement = ""
            continue
        if character == "}" and depth_paren == 0:
            if scopes:
                scopes.pop()
            statement = ""
            continue
        if character == ";" and depth_paren == 0:
            if not scopes or scopes[-1] != "body":
                yield start_line, statement.strip(), scopes[-1] if scopes else "namespace"
            statement = ""
            continue
        if character == ":" and statement.strip() in ("public", "private", "protected", "signals",
                                                      "public slots", "private slots", "protected slots"):
            statement = ""
            continue
        statement += character


SETTER_NAME = re.compile(r"^(set|install|register|override)[A-Z]")
FUNCTION = re.compile(r"(?:^|[\s*&>])(~?\w+)\s*\((.*)\)\s*(?:const\s*)?(?:noexcept\s*)?(?:override\s*)?(?:=\s*\w+\s*)?$", re.S)


def setters(root):
    src = os.path.join(root, "src")
    headers = {}
    for directory, subdirectories, files in os.walk(src):
        subdirectories.sort()
        for name in sorted(files):
            if name.endswith((".h", ".hpp")):
                path = os.path.join(directory, name)
                with open(path, encoding="utf-8", errors="replace") as handle:
                    headers[os.path.relpath(path, root)] = strip_comments(handle.read())
    hooks = hook_types(headers)
    hook_pattern = re.compile(r"(?<![\w:])(" + "|".join(re.escape(hook) for hook in sorted(hooks)) + r")\b")
    found = []
    for path, text in sorted(headers.items()):
        for line, declaration, scope in declarations(text):
            flat = " ".join(declaration.split())
            if flat.startswith(("using ", "typedef ", "friend ", "template <", "#")) and "(" not in flat:
                continue
            flat = re.sub(r"^template\s*<[^>]*>\s*", "", flat)
            match = FUNCTION.search(flat)
            if not match:
                continue
            name, parameters = match.group(1), match.group(2)
            prefix = flat[:match.start(1)]
            if "=" in prefix or "operator" in prefix:
                continue
            if scope == "class" and not re.search(r"\bstatic\b", prefix):
                continue
            if not prefix.strip() or prefix.strip() in ("explicit", "inline", "constexpr"):
                continue  # a constructor, or a call
            setter_name = SETTER_NAME.match(name) is not None
            takes_hook = hook_pattern.search(parameters) is not None
            takes_object = (scope == "class" and re.fullmatch(r"\s*(?:const\s+)?[A-Z]\w*\s*\*\s*\w*\s*", parameters)
                            is not None)
            if setter_name and (takes_hook or takes_object):
                found.append((path, line, name, True))
            elif takes_hook:
                found.append((path, line, name, False))
    return found


def main(arguments):
    show_all = "--all" in arguments
    arguments = [argument for argument in arguments if argument != "--all"]
    root = arguments[0] if arguments else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    found = setters(root)
    for path, line, name, setter in found:
        if setter:
            print(f"{path}:{line}: {name}")
    count = sum(1 for entry in found if entry[3])
    print(f"{count} process-wide setters in the headers of src/")
    if show_all:
        others = [entry for entry in found if not entry[3]]
        for path, line, name, _ in others:
            print(f"{path}:{line}: {name} (takes a callback, installs nothing)")
        print(f"{len(others)} other static or free functions taking a std::function or a hook type")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
