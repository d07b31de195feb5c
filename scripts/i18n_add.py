#!/usr/bin/env python3
"""Adds or replaces catalogue keys in all four i18n/*.json files.

Usage: scripts/i18n_add.py FRAGMENT.json
FRAGMENT maps each key to {"pt_BR": ..., "en": ..., "zh_CN": ..., "es": ...}; a value is a
text or a list of texts. Several developers may run it at once: a lock serialises them.
Existing keys keep their place; new keys go last.
"""
import fcntl, json, os, sys

LANGS = ["pt_BR", "en", "zh_CN", "es"]
root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "i18n")

def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        frag = json.load(f)
    for key, vals in frag.items():
        missing = [l for l in LANGS if l not in vals]
        if missing:
            sys.exit(f"{key}: missing {missing}")
    with open(os.path.join(root, ".lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        for lang in LANGS:
            path = os.path.join(root, lang + ".json")
            cat = {}
            if os.path.exists(path):
                with open(path, encoding="utf-8") as f:
                    cat = json.load(f)
            for key, vals in frag.items():
                cat[key] = vals[lang]
            tmp = path + ".tmp"
            with open(tmp, "w", encoding="utf-8", newline="\n") as f:
                json.dump(cat, f, ensure_ascii=False, indent=2)
                f.write("\n")
            os.replace(tmp, path)
    print(f"{len(frag)} keys written")

main()
