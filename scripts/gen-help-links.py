#!/usr/bin/env python3
"""Writes lib/data/help_links.json from the English translation file and the link rules.

Every address is the help site, "/en/technical-seo/", an analyzer page, "/" and a slug. The
help site is a build-time setting (CMake cache variable TARVELIN_HELP_SITE), so the file holds
the placeholder SITE in its place and the build substitutes it when it embeds the file.

The rules are lib/data/help_link_rules.json, which the catalogue tests read too:
  analyzer_pages         the analyzer page of each category that has help pages
  without_link           English keys of those categories that have no help page
  cross_page             keys whose help page belongs to another analyzer, which explains the
                         same problem
  long_keys              older, longer key names that the help site still serves; translation
                         files do not hold them
  same_page_as_long_key  English keys that lead to the page of a long key with the same meaning
  own_slugs              slugs that are not the rule name with hyphens; keys missing here and in
                         same_page_as_long_key follow the hyphen rule

Usage: scripts/gen-help-links.py [--check] [repository root]
With --check nothing is written: the file is built in memory and compared with the committed
one, and the script exits 1 when they differ (the rules or the English keys changed and the file
was not regenerated, or the file was edited by hand).
"""

import argparse
import json
import pathlib
import sys

SITE = "@TARVELIN_HELP_SITE@"


def rule(key):
    return key.split(".", 1)[1]


def category(key):
    return key.split(".", 1)[0]


def hyphenated(key):
    return rule(key).replace("_", "-")


class Rules:
    def __init__(self, data):
        self.pages = data["analyzer_pages"]
        self.without_link = data["without_link"]
        self.cross_page = data["cross_page"]
        self.long_keys = data["long_keys"]
        self.same_page_as_long_key = data["same_page_as_long_key"]
        self.own_slugs = data["own_slugs"]

    def page_of(self, key):
        return self.cross_page.get(key) or self.pages[category(key)]

    def slug_of(self, key):
        return self.own_slugs.get(key) or hyphenated(key)

    def address(self, key):
        return f"{SITE}/en/technical-seo/{self.page_of(key)}/{self.slug_of(key)}"


def build_links(rules, english_keys):
    without_link = set(rules.without_link)
    links = {}
    for key in rules.long_keys:
        links[key] = rules.address(key)
    for key in english_keys:
        if category(key) not in rules.pages or key in without_link:
            continue
        long_key = rules.same_page_as_long_key.get(key)
        links[key] = links[long_key] if long_key else rules.address(key)
    return links


def require(condition, message):
    if not condition:
        raise SystemExit(f"help_link_rules.json: {message}")


def linked_keys(rules, english_keys):
    without_link = set(rules.without_link)
    return set(rules.long_keys) | {key for key in english_keys
                                   if category(key) in rules.pages and key not in without_link}


def check(rules, english_keys):
    """The rules' own invariants, which hold whatever keys are added."""
    english = set(english_keys)
    long_keys = set(rules.long_keys)
    require(len(long_keys) == len(rules.long_keys), "a long key is listed twice")
    require(len(set(rules.without_link)) == len(rules.without_link),
            "a key without link is listed twice")
    require(long_keys.isdisjoint(english),
            f"long keys the English file holds: {sorted(long_keys & english)}")
    require({category(key) for key in long_keys} <= set(rules.pages),
            "a long key's category has no analyzer page")
    require(set(rules.without_link) <= english,
            f"keys without link that the English file does not hold: "
            f"{sorted(set(rules.without_link) - english)}")
    linked = linked_keys(rules, english_keys)
    named = set(rules.same_page_as_long_key) | set(rules.own_slugs) | set(rules.cross_page)
    require(named <= linked, f"keys that get no link: {sorted(named - linked)}")
    for key, long_key in rules.same_page_as_long_key.items():
        require(long_key in long_keys, f"{key}: {long_key} is not a long key")
        require(rules.page_of(key) == rules.page_of(long_key),
                f"{key}: not on the page of {long_key}")
    for key, slug in rules.own_slugs.items():
        require(slug != hyphenated(key), f"{key}: its own slug is the hyphen rule's")
    for key, page in rules.cross_page.items():
        require(page != rules.pages[category(key)], f"{key}: its other page is its own")


def file_text(links):
    text = json.dumps(dict(sorted(links.items())), indent=2, ensure_ascii=False)
    return (text.replace("\n", "\r\n") + "\r\n").encode("utf-8")


def differences(committed, links, most=10):
    """The first members that differ, or why the committed file cannot be compared by member."""
    if not committed:
        return ["the file is missing or empty"]
    try:
        held = json.loads(committed.decode("utf-8"))
    except (UnicodeDecodeError, json.JSONDecodeError) as error:
        return [f"the file does not read as JSON: {error}"]
    if not isinstance(held, dict):
        return ["the file does not hold one object"]
    lines = []
    for key in sorted(set(held) | set(links)):
        if key not in links:
            lines.append(f"{key}: in the file, but gets no link")
        elif key not in held:
            lines.append(f"{key}: missing, should be {links[key]}")
        elif held[key] != links[key]:
            lines.append(f"{key}: {held[key]}, should be {links[key]}")
    if not lines:
        lines.append("the members agree; the layout differs (sorted keys, two spaces, CR LF)")
    return lines[:most]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n", 1)[0])
    parser.add_argument("--check", action="store_true",
                        help="compare with the committed file instead of writing it")
    parser.add_argument("root", nargs="?", type=pathlib.Path,
                        default=pathlib.Path(__file__).resolve().parent.parent)
    args = parser.parse_args()
    data = args.root / "lib/data"
    out_file = data / "help_links.json"

    rules = Rules(json.loads((data / "help_link_rules.json").read_text(encoding="utf-8")))
    english_keys = list(json.loads((data / "i18n/en.json").read_text(encoding="utf-8"))["messages"])
    check(rules, english_keys)
    links = build_links(rules, english_keys)
    text = file_text(links)

    hyphen = sum(url.endswith("/" + hyphenated(key)) for key, url in links.items())
    summary = (f"{len(links)} help links: {len(links) - len(rules.long_keys)} English keys and "
               f"{len(rules.long_keys)} long names; {hyphen} slugs follow the hyphen rule")
    if args.check:
        committed = out_file.read_bytes() if out_file.exists() else b""
        if committed == text:
            return 0
        print(f"{out_file}: differs from what the rules and the English keys give "
              f"({summary}); run scripts/gen-help-links.py", file=sys.stderr)
        for line in differences(committed, links):
            print(f"  {line}", file=sys.stderr)
        return 1
    # An unchanged file keeps its time, so the build does not embed it again.
    if not out_file.exists() or out_file.read_bytes() != text:
        out_file.write_bytes(text)
    print(f"wrote {out_file}: {summary}", file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
