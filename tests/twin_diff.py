"""What the differential tests against a C++ twin share: their command line,
the tools' environment and working directory, and running both sides.

A test generates its cases, writes them where a program of the library and
its C++ twin (a test executable of the build) both read them, and compares
what the two print."""

import argparse
import os
import shutil
import subprocess
import tempfile


def parse_arguments(default_count):
    ap = argparse.ArgumentParser()
    ap.add_argument('--build', required=True)
    ap.add_argument('--seed', type=int, default=1)
    ap.add_argument('--count', type=int, default=default_count)
    ap.add_argument('--keep', help='a directory to work in and leave behind')
    ap.add_argument('--max-failures', type=int, default=10)
    a = ap.parse_args()
    a.build = os.path.abspath(a.build)
    return a


def tool_environment(build):
    """The build's tools first on the path, the C locale, and the compilers'
    temporary files in the working directory."""
    env = dict(os.environ, LC_ALL='C')
    env.pop('TEMP', None)
    env['PATH'] = os.path.join(build, 'bin') + os.pathsep + env.get('PATH', '')
    return env


class work_directory:
    """A fresh temporary directory, or the one --keep names, left in place."""

    def __init__(self, a, prefix):
        self.keep = a.keep
        self.path = a.keep or tempfile.mkdtemp(prefix=prefix)
        os.makedirs(self.path, exist_ok=True)

    def __enter__(self):
        return self.path

    def __exit__(self, *exc):
        if not self.keep:
            shutil.rmtree(self.path, ignore_errors=True)


def run_both(d, env, build, source, virlac_flags, program_args, twin, twin_args):
    """Compiles source (in d) with virlac, runs it under virlarun and runs the
    build's tests/<twin>, each with its arguments, in d. Returns the two
    standard outputs as latin-1 text, or None once it has said why not."""
    exe = os.path.join(d, os.path.splitext(os.path.basename(source))[0] + '.exe')
    p = subprocess.run(['virlac', *virlac_flags, source, '-o', exe], cwd=d, env=env,
                       capture_output=True, text=True, encoding='latin-1')
    if p.returncode != 0:
        print('virlac failed on %s:\n%s%s' % (source, p.stdout, p.stderr))
        return None
    outputs = []
    for name, cmd in (('virlarun', ['virlarun', exe, *program_args]),
                      (twin, [os.path.join(build, 'tests', twin), *twin_args])):
        p = subprocess.run(cmd, cwd=d, env=env, capture_output=True)
        if p.returncode != 0:
            print('%s exited with %d:\n%s' % (name, p.returncode, p.stderr.decode('latin-1')))
            return None
        outputs.append(p.stdout.decode('latin-1'))
    return outputs
