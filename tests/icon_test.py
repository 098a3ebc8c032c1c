#!/usr/bin/env python3
"""The program's icon: the generator rebuilds the committed icon and the
launcher's PNGs byte for byte, and the icon group holds 16x16 and 32x32 in 16 colours and 48x48 in
256 colours, in the .ico and, given --program, in the Windows program,
which also carries a version record and no manifest.

    icon_test.py --source-dir DIR [--program quellmark.exe]
"""
import argparse
import os
import struct
import subprocess
import sys
import tempfile
import unittest

EXPECTED = [(16, 16, 4), (32, 32, 4), (48, 48, 8)]  # width, height, bits per pixel
OPTIONS = None


def IcoImages(data):
    reserved, kind, count = struct.unpack_from('<HHH', data)
    assert (reserved, kind) == (0, 1), 'no icon file'
    images = []
    for i in range(count):
        w, h, _, _, _, bits, size, offset = struct.unpack_from('<BBBBHHII', data, 6 + 16 * i)
        header = struct.unpack_from('<IiiHH', data, offset)
        images.append((w or 256, h or 256, bits, header))
    return images


def Resources(path):
    """{(type, name): bytes} of a PE file's resources (first language)."""
    with open(path, 'rb') as f:
        data = f.read()
    pe = struct.unpack_from('<I', data, 0x3C)[0]
    assert data[pe:pe + 4] == b'PE\0\0'
    sections, optional_size = struct.unpack_from('<H', data, pe + 6)[0], \
        struct.unpack_from('<H', data, pe + 20)[0]
    table = pe + 24 + optional_size
    for i in range(sections):
        name, _, virtual, _, raw = struct.unpack_from('<8sIIII', data, table + 40 * i)
        if name.rstrip(b'\0') == b'.rsrc':
            break
    else:
        return {}

    def Entries(at):
        named, numbered = struct.unpack_from('<HH', data, raw + at + 12)
        for k in range(named + numbered):
            ident, target = struct.unpack_from('<II', data, raw + at + 16 + 8 * k)
            yield ident, target

    found = {}
    for kind, to_names in Entries(0):
        for name, to_languages in Entries(to_names & 0x7FFFFFFF):
            _, to_data = next(Entries(to_languages & 0x7FFFFFFF))
            rva, size = struct.unpack_from('<II', data, raw + to_data)
            found[(kind, name)] = data[raw + rva - virtual:raw + rva - virtual + size]
    return found


class Icon(unittest.TestCase):
    def test_generator_rebuilds_the_committed_icon(self):
        resources = os.path.join(OPTIONS.source_dir, 'resources')
        with tempfile.TemporaryDirectory() as folder:
            built = os.path.join(folder, 'quellmark.ico')
            subprocess.run([sys.executable, os.path.join(resources, 'make_icon.py'),
                            '--ico', built], check=True, timeout=120)
            with open(built, 'rb') as f:
                fresh = f.read()
        with open(os.path.join(resources, 'quellmark.ico'), 'rb') as f:
            committed = f.read()
        self.assertEqual(fresh, committed, 'run resources/make_icon.py --ico again')

    def test_generator_rebuilds_the_committed_launcher_pngs(self):
        # The Linux launcher shows the same picture as the Windows program.
        resources = os.path.join(OPTIONS.source_dir, 'resources')
        committed_root = os.path.join(resources, 'hicolor')
        with tempfile.TemporaryDirectory() as folder:
            subprocess.run([sys.executable, os.path.join(resources, 'make_icon.py'),
                            '--png-dir', folder], check=True, timeout=300)
            fresh = sorted(os.path.relpath(os.path.join(d, n), folder)
                           for d, _, names in os.walk(folder) for n in names)
            committed = sorted(os.path.relpath(os.path.join(d, n), committed_root)
                               for d, _, names in os.walk(committed_root) for n in names)
            self.assertEqual(fresh, committed, 'run resources/make_icon.py --png-dir '
                             'resources/hicolor again')
            for name in fresh:
                with open(os.path.join(folder, name), 'rb') as a, \
                        open(os.path.join(committed_root, name), 'rb') as b:
                    self.assertTrue(a.read() == b.read(), name + ' is stale: run '
                                     'resources/make_icon.py --png-dir resources/hicolor')

    def test_icon_holds_the_three_images(self):
        with open(os.path.join(OPTIONS.source_dir, 'resources', 'quellmark.ico'), 'rb') as f:
            images = IcoImages(f.read())
        self.assertEqual([(w, h, bits) for w, h, bits, _ in images], EXPECTED)
        for w, h, bits, (size, width, height, planes, depth) in images:
            self.assertEqual((size, width, height, planes, depth), (40, w, 2 * h, 1, bits))

    def test_program_carries_the_icon_group_and_a_version(self):
        if not OPTIONS.program:
            self.skipTest('no program given')
        resources = Resources(OPTIONS.program)
        groups = [data for (kind, _), data in resources.items() if kind == 14]
        self.assertEqual(len(groups), 1, 'one icon group')
        _, _, count = struct.unpack_from('<HHH', groups[0])
        entries = [struct.unpack_from('<BBBBHHIH', groups[0], 6 + 14 * i) for i in range(count)]
        self.assertEqual([(w, h, bits) for w, h, _, _, _, bits, _, _ in entries], EXPECTED)
        self.assertTrue(any(kind == 16 for kind, _ in resources), 'a version record')
        version = next(data for (kind, _), data in resources.items() if kind == 16)
        self.assertIn('Quellmark'.encode('utf-16-le'), version)
        # A manifest could switch the process to UTF-8, but pages are bytes
        # in the system's code page.
        self.assertFalse(any(kind == 24 for kind, _ in resources), 'no manifest')


def Main():
    global OPTIONS
    parser = argparse.ArgumentParser()
    parser.add_argument('--source-dir', required=True)
    parser.add_argument('--program')
    OPTIONS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == '__main__':
    Main()
