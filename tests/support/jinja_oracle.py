#!/usr/bin/python3
"""Renders template cases with Jinja2, the reference for the library's template engine.

Reads a JSON array of {"name", "source", "context"} from the file named by the first argument
and writes a JSON array of {"ok": true, "text": ...} or {"ok": false, "error": ...}, one per
case. Templates are named as in the library, so names ending .html, .htm or .xml escape.
"""
import json
import sys

import jinja2


def render(case):
    source = case["source"]
    env = jinja2.Environment(
        loader=jinja2.DictLoader({case["name"]: source}),
        autoescape=jinja2.select_autoescape(
            enabled_extensions=("html", "htm", "xml"), default_for_string=False, default=False
        ),
        keep_trailing_newline=True,
        # Jinja rewrites line breaks of template text; keep those the template was written with.
        newline_sequence="\r\n" if "\r\n" in source else "\n",
    )
    try:
        text = env.get_template(case["name"]).render(**case["context"])
        return {"ok": True, "text": text}
    except Exception as error:  # every failure is an answer: the engine must fail as well
        return {"ok": False, "error": type(error).__name__ + ": " + str(error)}


def main():
    with open(sys.argv[1], encoding="utf-8") as cases_file:
        cases = json.load(cases_file)
    json.dump([render(case) for case in cases], sys.stdout)


if __name__ == "__main__":
    main()
