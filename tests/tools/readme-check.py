#!/usr/bin/env python3
"""The README as a new user meets it: short, every fenced command runs as written, every link
into the tree resolves.

    readme-check.py <source root> <build folder>

The README's commands name the optimised build folder, build/release: they run here against
<build folder>, with /tmp/ a temporary folder of the test's own, no display and a save copied
from the build's fixtures. The two long commands (the game's build and the test command) are
checked without being run: the scripts parse, and tools/run-player.sh resolves its data folder
and player command (--dry-run). A ctest line is not run inside ctest.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

README_MAX_LINES = 260

failures = []


def fail(what):
    failures.append(what)
    print('FAIL ' + what)


def ok(what):
    print('ok   ' + what)


def github_slug(heading):
    text = heading.strip().lower()
    text = re.sub(r'[^\w\- ]', '', text)
    return text.replace(' ', '-')


def anchors_of(path):
    """The anchors of a markdown file's headings (a repeated heading gets -1, -2, ...)."""
    seen = {}
    anchors = set()
    in_code = False
    for line in open(path, encoding='utf-8'):
        if line.startswith('```'):
            in_code = not in_code
        if in_code:
            continue
        m = re.match(r'^#{1,6} (.*)$', line.rstrip('\n'))
        if not m:
            continue
        slug = github_slug(m.group(1))
        count = seen.get(slug, 0)
        seen[slug] = count + 1
        anchors.add(slug if count == 0 else '%s-%d' % (slug, count))
    return anchors


def check_links(root, files):
    """Every relative link of each file names a file of the tree, and its anchor a heading."""
    bad = 0
    total = 0
    for path in files:
        text = open(path, encoding='utf-8').read()
        text = re.sub(r'```.*?```', '', text, flags=re.S)
        for target in re.findall(r'\]\(([^)\s]+)\)', text):
            if re.match(r'^[a-z]+:', target):
                continue
            total += 1
            file_part, _, anchor = target.partition('#')
            resolved = os.path.normpath(os.path.join(os.path.dirname(path), file_part)) if file_part else path
            where = '%s: (%s)' % (os.path.relpath(path, root), target)
            if not os.path.exists(resolved):
                fail(where + ' names no file')
                bad += 1
            elif anchor and (not resolved.endswith('.md') or anchor not in anchors_of(resolved)):
                fail(where + ' names no heading')
                bad += 1
    if bad == 0:
        ok('%d relative links of README.md and docs/ resolve' % total)


def fenced_commands(readme):
    """The lines of the README's sh blocks."""
    commands = []
    in_block = False
    for line in open(readme, encoding='utf-8'):
        line = line.rstrip('\n')
        if line.startswith('```'):
            in_block = (not in_block) and line.strip() in ('```sh', '```bash')
            continue
        if in_block and line.strip() and not line.lstrip().startswith('#'):
            commands.append(line.strip())
    return commands


def run(command, cwd, env, timeout=120):
    return subprocess.run(['bash', '-c', command], cwd=cwd, env=env, capture_output=True, text=True,
                          timeout=timeout)


def main():
    root, build = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    readme = os.path.join(root, 'README.md')
    docs = sorted(os.path.join(root, 'docs', f) for f in os.listdir(os.path.join(root, 'docs')) if f.endswith('.md'))

    lines = sum(1 for _ in open(readme, encoding='utf-8'))
    if lines <= README_MAX_LINES:
        ok('README.md has %d lines (at most %d)' % (lines, README_MAX_LINES))
    else:
        fail('README.md has %d lines, more than %d' % (lines, README_MAX_LINES))

    check_links(root, [readme] + docs)

    scratch = tempfile.mkdtemp(prefix='kyrel-readme-')
    try:
        env = dict(os.environ)
        env.pop('DISPLAY', None)
        env.pop('WAYLAND_DISPLAY', None)
        env['XDG_DATA_HOME'] = os.path.join(scratch, 'xdg')
        env['HOME'] = scratch
        env['KYREL_BUILD_DIR'] = build
        # The save the README's savedump line prints: a player's, from the build's fixtures.
        documents = os.path.join(scratch, 'xdg', 'kyrel', 'documents')
        os.makedirs(documents)
        shutil.copy(os.path.join(build, 'game-fixtures', 'free-play', 'UserData.save'), documents)

        commands = fenced_commands(readme)
        if not commands:
            fail('README.md has no fenced commands')
        for command in commands:
            local = re.sub(r'(^|\s)/tmp/', lambda m: m.group(1) + scratch + '/', command).replace('build/release/', build + '/')
            words = command.split()
            if words[0] in ('tools/run-tests.sh', 'tools/run-player.sh'):
                script = os.path.join(root, words[0])
                parsed = subprocess.run(['bash', '-n', script], capture_output=True, text=True)
                if parsed.returncode != 0:
                    fail('%s does not parse: %s' % (words[0], parsed.stderr.strip()))
                    continue
                if words[0] == 'tools/run-tests.sh':
                    ok('%s: the script parses (the test command itself is not run here)' % command)
                    continue
                # The game and the demos build and play for minutes: their command line is
                # resolved instead; --help runs as it is.
                if '--help' not in words:
                    local += ' --dry-run'
            elif words[0] == 'ctest':
                ok('%s: not run inside ctest' % command)
                continue
            result = run(local, root, env)
            if result.returncode != 0:
                fail('%s: exit %d\n%s%s' % (command, result.returncode, result.stdout[-2000:], result.stderr[-2000:]))
                continue
            if words[0] == 'tools/run-player.sh' and '--help' not in words and 'would run:' not in result.stdout:
                fail('%s: no player command line\n%s' % (command, result.stdout))
                continue
            ok(command)
            # The README's table of player options names only options the player has.
            if re.search(r'kyrel-player -help$', command):
                table = open(readme, encoding='utf-8').read()
                section = table.split('## The player\'s options', 1)[1].split('\n## ', 1)[0]
                rows = ' '.join(l for l in section.split('\n') if l.startswith('|'))
                named = set(re.findall(r'`(-[a-z]+)[^`]*`', rows))
                listed = set(re.findall(r'^  (-[a-z]+)', result.stdout, flags=re.M))
                unknown = sorted(named - listed)
                if unknown:
                    fail('the README\'s options table names options -help does not list: ' + ' '.join(unknown))
                else:
                    ok('the README\'s %d player options are all in kyrel-player -help' % len(named))

        # A wrong option prints the table to the error output and fails; a missing data folder
        # names the command that writes it.
        player = os.path.join(build, 'kyrel-player')
        wrong = subprocess.run([player, '-nosuchoption'], capture_output=True, text=True, timeout=60)
        if wrong.returncode != 0 and 'unknown option -nosuchoption' in wrong.stderr and '-documents <folder>' in wrong.stderr:
            ok('a wrong option prints the options table to the error output and exits %d' % wrong.returncode)
        else:
            fail('kyrel-player -nosuchoption: exit %d\n%s%s' % (wrong.returncode, wrong.stdout, wrong.stderr))
        missing = subprocess.run([player, '-batchmode', '-data', os.path.join(scratch, 'none')], capture_output=True,
                                 text=True, timeout=60)
        if missing.returncode == 1 and 'tools/run-player.sh' in missing.stdout + missing.stderr:
            ok('a missing data folder names the command that writes the data')
        else:
            fail('kyrel-player -data <missing>: exit %d\n%s%s' % (missing.returncode, missing.stdout, missing.stderr))
    finally:
        shutil.rmtree(scratch, ignore_errors=True)

    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
