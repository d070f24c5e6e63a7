#!/usr/bin/env python3
"""The include check on a small tree: it names every wrong include and only those.

  layer_includes_test.py LAYER_INCLUDES_PY
"""
import os
import subprocess
import sys
import tempfile

RULES = ('src/base\tbase\t\n'
         'src/platform\tbase platform\t\n'
         'src/bus\tbase platform bus\t\n'
         'bench\tbase platform bus\t\n'
         'tests/platform\tbase platform\tsupport platform\n'
         'tests/bus\tbase platform bus\tsupport bus\n')

FILES = {
    'src/base/a.h': '',
    'src/bus/b.h': '',
    'tests/bus/fixture.h': '',
    'tests/support/support.h': '',
}

# (file, include line, whether the check must name it)
CASES = [
    ('src/platform/p.cc', '#include "base/a.h"', False),
    ('src/platform/p.cc', '#include <sys/stat.h>', False),
    ('src/platform/p.cc', '#include "bus/b.h"', True),
    ('src/platform/p.cc', '  #  include <bus/b.h>', True),
    ('src/base/a.cc', '#include "a.h"', False),
    ('src/base/a.cc', '#include "missing.h"', True),
    ('src/base/a.cc', '#include "base/missing.h"', True),
    ('bench/x.cc', '#include "../tests/bus/fixture.h"', True),
    ('bench/x.cc', '#include "bus/b.h"', False),
    ('tests/bus/t.cc', '#include "bus/fixture.h"', False),
    ('tests/bus/t.cc', '#include "support/support.h"', False),
    ('tests/platform/t.cc', '#include "bus/fixture.h"', True),
    ('tests/platform/t.cc', '#include "support/support.h"', False),
]


def main():
    script = sys.argv[1]
    with tempfile.TemporaryDirectory() as root:
        lines = {}
        for path, text in FILES.items():
            os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
            with open(os.path.join(root, path), 'w') as out:
                out.write(text)
        for path, line, _ in CASES:
            lines.setdefault(path, []).append(line)
        for path, text in lines.items():
            os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
            with open(os.path.join(root, path), 'w') as out:
                out.write('\n'.join(text) + '\n')
        rules = os.path.join(root, 'rules.tsv')
        with open(rules, 'w') as out:
            out.write(RULES)
        run = subprocess.run([sys.executable, script, rules, root], capture_output=True, text=True)
        named = {line.split(': ', 1)[0] for line in run.stdout.splitlines() if ': ' in line}
        failures = []
        for path, line, wrong in CASES:
            where = '%s:%d' % (path, lines[path].index(line) + 1)
            if (where in named) != wrong:
                failures.append('%s %s: expected %s' % (where, line.strip(), 'named' if wrong else 'accepted'))
        if run.returncode != (1 if any(wrong for *_, wrong in CASES) else 0):
            failures.append('exit status %d' % run.returncode)
        for failure in failures:
            print(failure)
        if failures:
            print(run.stdout)
        return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
