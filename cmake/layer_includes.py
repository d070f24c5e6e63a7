#!/usr/bin/env python3
"""Checks every project #include against the order of the layers.

  layer_includes.py RULES SOURCE_DIR

RULES, written by the build, has one line per scope of the tree:
  <folder>\t<layers it may use, space-separated>\t<test folders it may use>
A file belongs to the longest folder that holds it. An include names either a
file beside the including one, or <folder>/<path> where the folder is a layer
of src/ or a folder of tests/; the first must be among the scope's layers, the
second among its test folders. A path with "..", or one that leads nowhere,
fails too. Prints each offending line and exits 1 when there is any.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
SUFFIXES = ('.h', '.hpp', '.cc', '.cpp', '.c')


def read_rules(path):
    scopes = {}
    with open(path) as rules:
        for line in rules:
            folder, layers, test_folders = line.rstrip('\n').split('\t')
            scopes[folder] = (set(layers.split()), set(test_folders.split()))
    return scopes


def scope_of(relative, scopes):
    best = None
    for folder in scopes:
        if relative.startswith(folder + '/') and (best is None or len(folder) > len(best)):
            best = folder
    return best


def problem(source, relative, quote, name, layers, test_folders):
    """What is wrong with one include, or None."""
    if '..' in name.split('/'):
        return 'reaches out by a relative path'
    first = name.split('/')[0]
    beside = os.path.join(source, os.path.dirname(relative), name)
    in_src = os.path.join(source, 'src', name)
    in_tests = os.path.join(source, 'tests', name)
    if '/' not in name:
        # A system header, or one of the including file's own folder.
        return None if quote == '<' or os.path.exists(beside) else 'names no file beside it'
    if os.path.exists(in_src) and first in layers:
        return None
    if os.path.exists(in_tests) and first in test_folders:
        return None
    if os.path.exists(in_src):
        return 'uses layer %s, which this folder may not (it may use: %s)' % (
            first, ' '.join(sorted(layers)) or 'none')
    if os.path.exists(in_tests):
        return 'uses tests/%s, which this folder may not' % first
    if quote == '<':
        return None  # a system header with a folder, such as <sys/stat.h>
    return 'names no file of src/ or tests/'


def main():
    rules, source = sys.argv[1], sys.argv[2]
    scopes = read_rules(rules)
    failures = []
    for top in sorted({folder.split('/')[0] for folder in scopes}):
        for folder, _, files in os.walk(os.path.join(source, top)):
            for file in sorted(files):
                if not file.endswith(SUFFIXES):
                    continue
                path = os.path.join(folder, file)
                relative = os.path.relpath(path, source)
                scope = scope_of(relative, scopes)
                if scope is None:
                    continue
                layers, test_folders = scopes[scope]
                with open(path, encoding='utf-8', errors='replace') as text:
                    for number, line in enumerate(text, 1):
                        match = INCLUDE.match(line)
                        if not match:
                            continue
                        quote, name = match.groups()
                        why = problem(source, relative, quote, name, layers, test_folders)
                        if why:
                            failures.append('%s:%d: #include %s%s%s %s' % (
                                relative, number, quote, name, '>' if quote == '<' else '"', why))
    for failure in failures:
        print(failure)
    if failures:
        print('%d include(s) against the order of the layers' % len(failures))
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
