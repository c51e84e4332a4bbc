#!/usr/bin/env python3
"""What the pages, the man page and the bash completion say of quillet-cli, against the program.

Every long option of --help is in all three (the options are on docs/cli.md), every exit status
of --help is on docs/cli.md and in the man page, and the examples on the sample files give the
output shown wherever they stand, in the README or a page of docs/ (the Date: line, the file's
own time, aside).

    docs_test.py QUILLET_CLI SOURCE_DIR
"""
import pathlib
import re
import subprocess
import sys


def run(cli, source, args):
    done = subprocess.run([cli, *args], cwd=source, capture_output=True, text=True, check=False)
    return done.stdout, done.stderr, done.returncode


# The pages that show examples of the program's output.
PAGES = ["README.md", "docs/cli.md", "docs/png3.md"]


def shown_output(page, command):
    """The lines a page shows after `$ COMMAND`, up to the next prompt or the block's end."""
    lines = page.splitlines()
    start = lines.index("$ " + command) + 1
    out = []
    for line in lines[start:]:
        if line.startswith("$ ") or line.startswith("```"):
            break
        out.append(line)
    return out


def main():
    cli, source = sys.argv[1], pathlib.Path(sys.argv[2])
    cli_page = (source / "docs/cli.md").read_text(encoding="utf-8")
    pages = {name: (source / name).read_text(encoding="utf-8") for name in PAGES}
    man = (source / "docs/man/quillet-cli.1.scd").read_text(encoding="utf-8")
    completion = (source / "packaging/quillet-cli.bash-completion").read_text(encoding="utf-8")
    failures = []

    help_text, _, status = run(cli, source, ["--help"])
    if status != 0:
        failures.append(f"--help exits {status}")
    options = sorted(set(re.findall(r"(?<![\w-])--[a-z][a-z0-9-]+", help_text)) - {"--help", "--version"})
    if len(options) < 10:
        failures.append(f"too few options read from --help: {options}")
    for option in options:
        if f"`{option}" not in cli_page and f"{option}`" not in cli_page:
            failures.append(f"docs/cli.md does not describe {option}")
        if f"*{option}*" not in man:
            failures.append(f"the man page does not describe {option}")
        if not re.search(re.escape(option) + r"(=|\s|\")", completion):
            failures.append(f"the bash completion does not offer {option}")
    footer = help_text[help_text.index("Exit status:"):]
    for code in re.findall(r"^\s+(\d+)\s", footer, re.M):
        if not re.search(rf"(^|[\s(,]){code}( |$)", cli_page[cli_page.index("Exit status:"):], re.M):
            failures.append(f"the exit statuses of docs/cli.md leave out {code}")
        if f"*{code}*" not in man:
            failures.append(f"the man page's exit statuses leave out {code}")

    samples = sorted(p.name for p in (source / "samples").glob("*.png"))
    examples = [
        ("scripts/run.sh -q samples/*.png", ["-q"] + [f"samples/{n}" for n in samples]),
        ("scripts/run.sh --log=errors-warnings samples/crc-error.png samples/truncated.png",
         ["--log=errors-warnings", "samples/crc-error.png", "samples/truncated.png"]),
        ("quillet-cli --png3 -q samples/anim.png", ["--png3", "-q", "samples/anim.png"]),
        ("quillet-cli --png3 --chunk=7 samples/anim.png", ["--png3", "--chunk=7", "samples/anim.png"]),
        ("scripts/run.sh --oneline samples/good.png samples/crc-error.png",
         ["--oneline", "samples/good.png", "samples/crc-error.png"]),
    ]
    for command, args in examples:
        shown = {name: page for name, page in pages.items() if "$ " + command in page.splitlines()}
        if not shown:
            failures.append(f"no page has the example `{command}`")
        out, err, _ = run(cli, source, args)
        got_out = [line for line in out.splitlines() if not line.startswith("Date: ")]
        for name, page in shown.items():
            expected = shown_output(page, command)
            # The example shows stdout and stderr as a terminal does; the stderr lines are the
            # program's own, "quillet-cli: ...".
            shown_out = [line for line in expected if not line.startswith("quillet-cli: ") and not line.startswith("Date: ")]
            shown_err = [line for line in expected if line.startswith("quillet-cli: ")]
            if got_out != shown_out or err.splitlines() != shown_err:
                failures.append(f"`{command}` gives\n{out}{err}\nwhile {name} shows\n" + "\n".join(expected))

    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
