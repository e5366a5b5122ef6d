#!/usr/bin/env python3
"""Turns the C++ blocks of the documentation into one source file, so that building it proves
that the documented code compiles against the library's headers.

A block that is a whole program names the example it shows in its first line's comment and must
be that file, byte for byte. Any other block becomes the body of a function whose parameters are
the names it uses without defining them; an HTML comment right above the block gives them:
    <!-- snippet: KyrConnection* connection, KyrEnvironmentRef& environment -->
Usage: snippets.py OUTPUT SOURCE_DIR MARKDOWN..."""
import pathlib
import re
import sys

FENCE = re.compile(r"(?:<!-- snippet: (?P<params>[^\n]*?) -->\n)?```cpp\n(?P<code>.*?)```", re.S)


def main(output, source_dir, *documents):
    source_dir = pathlib.Path(source_dir)
    examples = {p.read_text(): p.name for p in (source_dir / "examples").glob("*.cpp")}
    functions = []
    failed = False
    for document in documents:
        path = pathlib.Path(document)
        text = path.read_text()
        for number, match in enumerate(FENCE.finditer(text), 1):
            code, params = match["code"], match["params"]
            where = f"{path.relative_to(source_dir)}, C++ block {number}"
            if "int main(" in code:
                if code not in examples:
                    print(f"{where}: a whole program that is none of examples/*.cpp as it stands",
                          file=sys.stderr)
                    failed = True
                continue
            if params is None:
                print(f"{where}: no <!-- snippet: ... --> line names what the block uses",
                      file=sys.stderr)
                failed = True
                continue
            line = text.count("\n", 0, match.start("code")) + 1
            functions.append(f"// {where}\n[[maybe_unused]] void Snippet{len(functions)}({params}) {{\n"
                             f'#line {line} "{path}"\n{code}}}\n')
    if failed:
        sys.exit(1)
    prelude = ("// Made from the documentation by tests/docs/snippets.py; do not edit.\n"
               "#include <kyr/kyr.h>\n"
               "#include <kyr/drivers/addressbook/connection.h>\n"
               "#include <kyr/platform/addressbook/memory_address_book.h>\n\n"
               "using namespace kyr;\n\n")
    pathlib.Path(output).write_text(prelude + "\n".join(functions))


if __name__ == "__main__":
    main(*sys.argv[1:])
