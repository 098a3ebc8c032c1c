#!/usr/bin/env python3
"""The Windows installer under Wine: what `msiexec /i` puts in place, the
Send To entry handing two pages to the program, and `msiexec /x` taking
everything away again.

    installer_test.py --wine WINE --msi quellmark.msi --program quellmark.exe
        --readme README.txt --starter start_program.exe

WINEPREFIX names the prefix; the tests install into it and uninstall.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

RUN_TIMEOUT = 120
PAGE = b'<p><span lang="ja">x</span></p>\n'
CLEANED = b'<p>x</p>\r\n'
OPTIONS = None


def Environment():
    environment = dict(os.environ)
    environment.setdefault('WINEDEBUG', '-all')
    # No host menu entries or desktop files for the shortcuts made.
    overrides = environment.get('WINEDLLOVERRIDES', '')
    environment['WINEDLLOVERRIDES'] = ';'.join(
        part for part in (overrides, 'winemenubuilder.exe=d') if part)
    environment.update(LANG='C', LC_ALL='C')
    return environment


def Wine(arguments, keys=b''):
    return subprocess.run([OPTIONS.wine] + arguments, input=keys, stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, timeout=RUN_TIMEOUT, env=Environment())


def Prefix():
    return os.environ.get('WINEPREFIX', os.path.expanduser('~/.wine'))


def UnixPath(windows_path):
    """A C: path as a host path inside the prefix."""
    assert windows_path[:3].upper() == 'C:\\', windows_path
    return os.path.join(Prefix(), 'drive_c', *windows_path[3:].split('\\'))


def Expand(variable):
    return Wine(['cmd', '/c', 'echo %' + variable + '%']).stdout.decode().strip()


def ProductCode():
    table = subprocess.run(['msiinfo', 'export', OPTIONS.msi, 'Property'],
                           stdout=subprocess.PIPE, check=True, timeout=60).stdout.decode()
    for line in table.splitlines():
        name, _, value = line.partition('\t')
        if name == 'ProductCode':
            return value.strip()
    raise AssertionError('the package has no ProductCode')


def RegistryValue(key, name):
    """The value's data as reg prints it, or None without key or value."""
    run = Wine(['reg', 'query', key, '/v', name])
    for line in run.stdout.decode(errors='replace').splitlines():
        parts = line.split(None, 2)
        if run.returncode == 0 and len(parts) == 3 and parts[0] == name:
            return parts[2].strip()
    return None


def ReadBytes(path):
    with open(path, 'rb') as f:
        return f.read()


class Installer(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        roaming = Expand('APPDATA')
        profile = Expand('USERPROFILE')
        cls.folder = UnixPath(Expand('ProgramW6432') + '\\Quellmark')
        cls.start_menu = UnixPath(roaming + '\\Microsoft\\Windows\\Start Menu\\Programs\\'
                                  'Quellmark.lnk')
        cls.send_to_windows = (roaming + '\\Microsoft\\Windows\\SendTo\\'
                               'Quellmark (remove language spans).lnk')
        cls.send_to = UnixPath(cls.send_to_windows)
        # Wine links the desktop to the host's home folder; a folder of the
        # prefix's own takes its place, so no test writes into the home.
        # The desktop is put back as it was afterwards: the file dialog
        # cannot work without it.
        desktop = UnixPath(profile + '\\Desktop')
        cls.desktop_link = os.readlink(desktop) if os.path.islink(desktop) else None
        if cls.desktop_link is not None:
            os.remove(desktop)
        os.makedirs(desktop, exist_ok=True)
        cls.desktop_folder = desktop
        cls.desktop = os.path.join(desktop, 'Quellmark.lnk')
        cls.uninstall_key = ('HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\' +
                             ProductCode())

    @classmethod
    def tearDownClass(cls):
        # Uninstalling takes an empty desktop folder away with it.
        if cls.desktop_link is not None:
            shutil.rmtree(cls.desktop_folder, ignore_errors=True)
            os.symlink(cls.desktop_link, cls.desktop_folder)
        else:
            os.makedirs(cls.desktop_folder, exist_ok=True)

    def Install(self, *properties):
        run = Wine(['msiexec', '/i', OPTIONS.msi, '/qn'] + list(properties))
        self.addCleanup(self.Uninstall)
        self.assertEqual(run.returncode, 0, 'msiexec /i')

    def Uninstall(self):
        return Wine(['msiexec', '/x', OPTIONS.msi, '/qn']).returncode

    def Installed(self):
        """Which of the installer's items are in place."""
        return {
            'program': os.path.exists(os.path.join(self.folder, 'quellmark.exe')),
            'folder': os.path.exists(self.folder),
            'start menu': os.path.exists(self.start_menu),
            'send to': os.path.exists(self.send_to),
            'desktop': os.path.exists(self.desktop),
            'uninstall entry': RegistryValue(self.uninstall_key, 'DisplayName') is not None,
            'user values': RegistryValue('HKCU\\Software\\Quellmark', 'SendToShortcut')
            is not None,
        }

    def AssertNothingLeft(self):
        self.assertEqual(self.Uninstall(), 0, 'msiexec /x')
        self.assertEqual({item for item, there in self.Installed().items() if there}, set())

    def test_install_puts_program_and_shortcuts_in_place_and_uninstall_takes_all(self):
        self.Install()
        self.assertEqual(self.Installed(), {
            'program': True, 'folder': True, 'start menu': True, 'send to': True,
            'desktop': False, 'uninstall entry': True, 'user values': True})
        self.assertEqual(ReadBytes(os.path.join(self.folder, 'quellmark.exe')),
                         ReadBytes(OPTIONS.program))
        self.assertEqual(ReadBytes(os.path.join(self.folder, 'README.txt')),
                         ReadBytes(OPTIONS.readme))
        self.assertEqual(RegistryValue(self.uninstall_key, 'DisplayName'), 'Quellmark')
        self.assertEqual(RegistryValue(self.uninstall_key, 'DisplayVersion'), OPTIONS.version)
        self.AssertNothingLeft()

    def test_desktop_shortcut_is_there_when_asked_for(self):
        self.Install('ADDLOCAL=ALL')
        self.assertTrue(self.Installed()['desktop'])
        self.AssertNothingLeft()

    def test_send_to_shortcut_started_with_two_pages_cleans_both(self):
        self.Install()
        pages = tempfile.mkdtemp(prefix='quellmark-sendto-')
        self.addCleanup(shutil.rmtree, pages, True)
        for name in ('one.htm', 'two words.html'):
            with open(os.path.join(pages, name), 'wb') as f:
                f.write(PAGE)
        windows = ['Z:' + os.path.join(pages, name).replace('/', '\\')
                   for name in ('one.htm', 'two words.html')]
        run = Wine([OPTIONS.starter, self.send_to_windows] + windows, keys=b'yk')
        self.assertEqual(run.returncode, 0, run.stdout)
        for path in windows:
            self.assertIn(('FILE : %s\r\n1 tags have been removed.\r\n' % path).encode(),
                          run.stdout)
        self.assertEqual({n: ReadBytes(os.path.join(pages, n)) for n in os.listdir(pages)}, {
            'one.htm': CLEANED, 'one.bak': PAGE,
            'two words.html': CLEANED, 'two words.bak': PAGE})


def Main():
    global OPTIONS
    parser = argparse.ArgumentParser()
    for option in ('--wine', '--msi', '--program', '--readme', '--starter', '--version'):
        parser.add_argument(option, required=True)
    OPTIONS, rest = parser.parse_known_args()
    for name in ('msi', 'program', 'readme', 'starter'):
        setattr(OPTIONS, name, os.path.abspath(getattr(OPTIONS, name)))
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == '__main__':
    Main()
