#!/usr/bin/env python3
"""An independent BERT WordPiece tokenizer for the tokenizer tests.

Usage: wordpiece_oracle.py TOKENIZER_JSON TEXTS_JSONL
Reads the vocabulary from the tokenizer description and one JSON text per input line, and
prints for each text one JSON list of 128 ids: "[CLS]", the first 126 pieces, "[SEP]" and
"[PAD]" up to 128. Written from the published algorithm with Python's own unicodedata, so it
shares no code with the library.
"""

import json
import sys
import unicodedata

SPECIALS = ["[PAD]", "[UNK]", "[CLS]", "[SEP]", "[MASK]"]
WHITE_SPACE = set(map(chr, [0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0x85, 0xA0, 0x1680, 0x2028,
                            0x2029, 0x202F, 0x205F, 0x3000] + list(range(0x2000, 0x200B))))
CJK = [(0x4E00, 0x9FFF), (0x3400, 0x4DBF), (0x20000, 0x2A6DF), (0x2A700, 0x2B73F),
       (0x2B740, 0x2B81F), (0x2B920, 0x2CEAF), (0xF900, 0xFAFF), (0x2F800, 0x2FA1F)]


def is_control(c):
    return c not in "\t\n\r" and unicodedata.category(c).startswith("C")


def is_punctuation(c):
    o = ord(c)
    if 33 <= o <= 47 or 58 <= o <= 64 or 91 <= o <= 96 or 123 <= o <= 126:
        return True
    return unicodedata.category(c).startswith("P")


def normalize(text):
    cleaned = []
    for c in text:
        if ord(c) in (0, 0xFFFD) or is_control(c):
            continue
        if c in WHITE_SPACE:
            cleaned.append(" ")
        elif any(lo <= ord(c) <= hi for lo, hi in CJK):
            cleaned.append(" " + c + " ")
        else:
            cleaned.append(c)
    text = unicodedata.normalize("NFD", "".join(cleaned))
    text = "".join(c for c in text if unicodedata.category(c) != "Mn")
    # One character at a time: no final-sigma rule.
    return "".join(c.lower() for c in text)


def words(text):
    out, current = [], ""
    for c in text:
        if c in WHITE_SPACE:
            if current:
                out.append(current)
            current = ""
        elif is_punctuation(c):
            if current:
                out.append(current)
            out.append(c)
            current = ""
        else:
            current += c
    if current:
        out.append(current)
    return out


def word_pieces(word, vocab):
    if len(word) > 100:
        return [vocab["[UNK]"]]
    pieces, start = [], 0
    while start < len(word):
        for end in range(len(word), start, -1):
            piece = word[start:end] if start == 0 else "##" + word[start:end]
            if piece in vocab:
                pieces.append(vocab[piece])
                start = end
                break
        else:
            return [vocab["[UNK]"]]
    return pieces


def split_specials(text):
    """The text as (is_special, part) pairs, specials matched verbatim, leftmost first."""
    parts = []
    while text:
        hits = [(text.find(s), s) for s in SPECIALS if s in text]
        if not hits:
            parts.append((False, text))
            break
        at, special = min(hits)
        parts.append((False, text[:at]))
        parts.append((True, special))
        text = text[at + len(special):]
    return parts


def encode(text, vocab):
    ids = []
    for special, part in split_specials(text):
        if special:
            ids.append(vocab[part])
        else:
            for word in words(normalize(part)):
                ids.extend(word_pieces(word, vocab))
    ids = [vocab["[CLS]"]] + ids[:126] + [vocab["[SEP]"]]
    return ids + [vocab["[PAD]"]] * (128 - len(ids))


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        vocab = json.load(f)["model"]["vocab"]
    with open(sys.argv[2], encoding="utf-8") as f:
        for line in f:
            print(json.dumps(encode(json.loads(line), vocab)))


if __name__ == "__main__":
    main()
