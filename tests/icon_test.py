#!/usr/bin/env python3
"""The program's icon: the generator rebuilds the committed icon and the
launcher's PNGs byte for byte, and the icon group holds 16x16 and 32x32 in
16 colours and 48x48 in 256 colours first, then 16x16, 32x32 and 48x48 in
32-bit colour and 256x256 as a PNG, in the .ico and, given --program, in
the Windows program, which also carries a version record and a manifest
(asInvoker, the supported versions of Windows, the system's code page).

    icon_test.py --source-dir DIR [--program quellmark.exe]
"""
import argparse
import os
import struct
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ElementTree
import zlib

# width, height, bits per pixel; the first three as old displays need them.
EXPECTED = [(16, 16, 4), (32, 32, 4), (48, 48, 8),
            (16, 16, 32), (32, 32, 32), (48, 48, 32), (256, 256, 32)]
PNG_SIGNATURE = b'\x89PNG\r\n\x1a\n'
SUPPORTED_OS = {
    '{e2011457-1546-43c5-a5fe-008deee3d3f0}': 'Vista',
    '{35138b9a-5d96-4fbd-8e2d-a2440225f93a}': '7',
    '{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}': '8',
    '{1f676c76-80e1-4239-95bb-83d0f6d0da78}': '8.1',
    '{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}': '10 and 11',
}
OPTIONS = None


def IcoImages(data):
    """(width, height, bits, image bytes) of each image, in the file's order."""
    reserved, kind, count = struct.unpack_from('<HHH', data)
    assert (reserved, kind) == (0, 1), 'no icon file'
    images = []
    for i in range(count):
        w, h, _, _, _, bits, size, offset = struct.unpack_from('<BBBBHHII', data, 6 + 16 * i)
        images.append((w or 256, h or 256, bits, data[offset:offset + size]))
    return images


def PngPixels(png):
    """Width, height and the RGBA rows of a PNG as make_icon.py writes it."""
    assert png.startswith(PNG_SIGNATURE), 'no PNG'
    at, idat, header = len(PNG_SIGNATURE), b'', None
    while at < len(png):
        length, kind = struct.unpack_from('>I4s', png, at)
        body = png[at + 8:at + 8 + length]
        assert zlib.crc32(kind + body) & 0xffffffff == struct.unpack_from(
            '>I', png, at + 8 + length)[0], 'bad CRC in ' + kind.decode()
        if kind == b'IHDR':
            header = struct.unpack('>IIBBBBB', body)
        elif kind == b'IDAT':
            idat += body
        at += 12 + length
    width, height, depth, colour, _, _, _ = header
    assert (depth, colour) == (8, 6), 'not 8-bit RGBA'
    raw = zlib.decompress(idat)
    stride = 1 + 4 * width
    return width, height, [raw[y * stride + 1:(y + 1) * stride] for y in range(height)]


def CheckImage(test, w, h, bits, image):
    """A bitmap's header and size, or a PNG's, match the directory entry."""
    if image.startswith(PNG_SIGNATURE):
        width, height, rows = PngPixels(image)
        test.assertEqual((width, height), (w, h))
        test.assertTrue(any(row[3::4] != bytes(len(row) // 4) for row in rows), 'all clear')
        return
    size, width, height, planes, depth = struct.unpack_from('<IiiHH', image)
    test.assertEqual((size, width, height, planes, depth), (40, w, 2 * h, 1, bits))
    colours = 0 if bits == 32 else 1 << bits
    row_bytes = (w * bits + 31) // 32 * 4
    mask_bytes = (w + 31) // 32 * 4
    test.assertEqual(len(image), 40 + 4 * colours + h * (row_bytes + mask_bytes))
    if bits == 32:
        # Real alpha: a clear corner and an opaque middle.
        pixels = image[40:40 + h * row_bytes]
        alphas = pixels[3::4]
        test.assertEqual(alphas[0], 0)
        test.assertEqual(alphas[(h // 2) * w + w // 2], 255)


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

    def test_icon_holds_the_old_display_images_first_then_true_colour_and_png(self):
        with open(os.path.join(OPTIONS.source_dir, 'resources', 'quellmark.ico'), 'rb') as f:
            images = IcoImages(f.read())
        self.assertEqual([(w, h, bits) for w, h, bits, _ in images], EXPECTED)
        for w, h, bits, image in images:
            with self.subTest(size=w, bits=bits):
                CheckImage(self, w, h, bits, image)
                # Only the largest is compressed: older Windows reads no PNG.
                self.assertEqual(image.startswith(PNG_SIGNATURE), w == 256)
        # The large image is the launcher's, so both show one picture.
        with open(os.path.join(OPTIONS.source_dir, 'resources', 'hicolor', '256x256', 'apps',
                               'quellmark.png'), 'rb') as f:
            self.assertEqual(images[-1][3], f.read())

    def test_program_carries_the_icon_group_and_a_version(self):
        resources = self.ProgramResources()
        groups = [data for (kind, _), data in resources.items() if kind == 14]
        self.assertEqual(len(groups), 1, 'one icon group')
        _, _, count = struct.unpack_from('<HHH', groups[0])
        entries = [struct.unpack_from('<BBBBHHIH', groups[0], 6 + 14 * i) for i in range(count)]
        self.assertEqual([(w or 256, h or 256, bits) for w, h, _, _, _, bits, _, _ in entries],
                         EXPECTED)
        # Each entry names an icon resource that holds an image of its size.
        for w, h, _, _, _, bits, size, ident in entries:
            image = resources.get((3, ident))
            self.assertIsNotNone(image, 'icon %d' % ident)
            self.assertEqual(len(image), size)
            CheckImage(self, w or 256, h or 256, bits, image)
        version = next((data for (kind, _), data in resources.items() if kind == 16), None)
        self.assertIsNotNone(version, 'a version record')
        self.assertIn('Quellmark'.encode('utf-16-le'), version)

    def test_program_carries_a_manifest_that_asks_for_no_elevation(self):
        manifests = [data for (kind, name), data in self.ProgramResources().items()
                     if kind == 24 and name == 1]
        self.assertEqual(len(manifests), 1, 'the process manifest, resource 1')
        root = ElementTree.fromstring(manifests[0])
        asm3 = '{urn:schemas-microsoft-com:asm.v3}'
        levels = root.findall('.//%srequestedExecutionLevel' % asm3)
        self.assertEqual([(e.get('level'), e.get('uiAccess')) for e in levels],
                         [('asInvoker', 'false')])
        compatibility = '{urn:schemas-microsoft-com:compatibility.v1}'
        ids = {e.get('Id') for e in root.iter(compatibility + 'supportedOS')}
        self.assertEqual(ids, set(SUPPORTED_OS))
        # Pages are bytes in the system's code page: no switch to UTF-8.
        self.assertEqual([e.tag for e in root.iter() if e.tag.endswith('}activeCodePage')], [])

    def ProgramResources(self):
        if not OPTIONS.program:
            self.skipTest('no program given')
        return Resources(OPTIONS.program)


def Main():
    global OPTIONS
    parser = argparse.ArgumentParser()
    parser.add_argument('--source-dir', required=True)
    parser.add_argument('--program')
    OPTIONS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == '__main__':
    Main()
