#!/usr/bin/env python3
"""The Windows installer under Wine: what `msiexec /i` puts in place, the
Send To entry handing two pages to the program, and `msiexec /x` taking
everything away again.

    installer_test.py --wine WINE --msi quellmark.msi --program quellmark.exe
        --readme README.txt --starter start_program.exe --msibuild msibuild

A rebuild of the package and a newer one are made from it with msibuild:
a new product code (and, for the newer one, a new version and upgrade row),
as a new build gives them.

WINEPREFIX names the prefix; the tests install into it and uninstall.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import uuid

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


def ProductCode(msi=None):
    table = subprocess.run(['msiinfo', 'export', msi or OPTIONS.msi, 'Property'],
                           stdout=subprocess.PIPE, check=True, timeout=60).stdout.decode()
    for line in table.splitlines():
        name, _, value = line.partition('\t')
        if name == 'ProductCode':
            return value.strip()
    raise AssertionError('the package has no ProductCode')


def NewerVersion(version):
    parts = version.split('.')
    parts[-1] = str(int(parts[-1]) + 1)
    return '.'.join(parts)


def Rebuilt(folder, version):
    """A copy of the package as another build of version makes it: its own
    product and package codes, and the upgrade rows of that version."""
    msi = os.path.join(folder, 'quellmark-%s-%s.msi' % (version, uuid.uuid4().hex[:8]))
    shutil.copy(OPTIONS.msi, msi)
    table = subprocess.run(['msiinfo', 'export', msi, 'Upgrade'], stdout=subprocess.PIPE,
                           check=True, timeout=60).stdout.decode().splitlines()[3:]
    queries = ["UPDATE Property SET Value = '{%s}' WHERE Property = 'ProductCode'" %
               str(uuid.uuid4()).upper()]
    # A rebuild keeps its version and upgrade rows (msibuild fails an update
    # that changes nothing, and a row deleted and inserted again).
    if version != OPTIONS.version:
        queries += ["UPDATE Property SET Value = '%s' WHERE Property = 'ProductVersion'" % version,
                    'DELETE FROM Upgrade']
        for row in table:
            code, low, high, _, attributes, _, action = row.split('\t')
            columns = {'UpgradeCode': "'%s'" % code, 'Attributes': attributes,
                       'ActionProperty': "'%s'" % action}
            for column, value in (('VersionMin', low), ('VersionMax', high)):
                if value:
                    columns[column] = "'%s'" % (version if value == OPTIONS.version else value)
            queries.append('INSERT INTO Upgrade (%s) VALUES (%s)' %
                           (', '.join(columns), ', '.join(columns.values())))
    command = [OPTIONS.msibuild, msi]
    for query in queries:
        command += ['-q', query]
    subprocess.run(command, check=True, timeout=60, stdout=subprocess.DEVNULL)
    # A package of its own: the summary's package code is new too.
    subprocess.run([OPTIONS.msibuild, msi, '-s', 'Quellmark', 'Quellmark developers', 'x64;1033',
                    '{%s}' % str(uuid.uuid4()).upper()], check=True, timeout=60,
                   stdout=subprocess.DEVNULL)
    return msi


def RegistryValue(key, name):
    """The value's data as reg prints it, or None without key or value."""
    run = Wine(['reg', 'query', key, '/v', name])
    for line in run.stdout.decode(errors='replace').splitlines():
        parts = line.split(None, 2)
        if run.returncode == 0 and len(parts) == 3 and parts[0] == name:
            return parts[2].strip()
    return None


def UninstallKey(product_code):
    return 'HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\' + product_code


def ReadBytes(path):
    with open(path, 'rb') as f:
        return f.read()


def OwnFolder(path):
    """Puts a folder of the prefix's own in place of Wine's link of a user
    folder to the host's home, so that no test writes into the home; the
    link it replaced, to be put back, or None."""
    link = os.readlink(path) if os.path.islink(path) else None
    if link is not None:
        os.remove(path)
    os.makedirs(path, exist_ok=True)
    return link


def GiveBack(path, link):
    if link is not None:
        shutil.rmtree(path, ignore_errors=True)
        os.symlink(link, path)
    else:
        os.makedirs(path, exist_ok=True)


class Installer(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        roaming = Expand('APPDATA')
        profile = Expand('USERPROFILE')
        cls.program_files = Expand('ProgramW6432')
        cls.folder = UnixPath(cls.program_files + '\\Quellmark')
        cls.programs_folder = UnixPath(roaming + '\\Microsoft\\Windows\\Start Menu\\Programs')
        cls.start_menu_windows = (roaming + '\\Microsoft\\Windows\\Start Menu\\Programs\\'
                                  'Quellmark.lnk')
        cls.start_menu = UnixPath(cls.start_menu_windows)
        cls.send_to_folder = UnixPath(roaming + '\\Microsoft\\Windows\\SendTo')
        cls.send_to_windows = (roaming + '\\Microsoft\\Windows\\SendTo\\'
                               'Quellmark (remove language spans).lnk')
        cls.send_to = UnixPath(cls.send_to_windows)
        # The desktop and the documents are put back as they were
        # afterwards: the file dialog cannot work without them.
        cls.desktop_folder = UnixPath(profile + '\\Desktop')
        cls.desktop_link = OwnFolder(cls.desktop_folder)
        cls.documents_folder = UnixPath(profile + '\\Documents')
        cls.documents_link = OwnFolder(cls.documents_folder)
        cls.desktop = os.path.join(cls.desktop_folder, 'Quellmark.lnk')
        cls.uninstall_key = UninstallKey(ProductCode())
        cls.packages = tempfile.mkdtemp(prefix='quellmark-msi-')

    @classmethod
    def tearDownClass(cls):
        GiveBack(cls.desktop_folder, cls.desktop_link)
        GiveBack(cls.documents_folder, cls.documents_link)
        shutil.rmtree(cls.packages, ignore_errors=True)

    def Install(self, *properties, msi=None):
        run = Wine(['msiexec', '/i', msi or OPTIONS.msi, '/qn'] + list(properties))
        self.addCleanup(self.Uninstall, msi)
        self.assertEqual(run.returncode, 0, 'msiexec /i')

    def Uninstall(self, msi=None):
        return Wine(['msiexec', '/x', ProductCode(msi), '/qn']).returncode

    def Installed(self, folder=None):
        """Which of the installer's items are in place."""
        folder = folder or self.folder
        return {
            'program': os.path.exists(os.path.join(folder, 'quellmark.exe')),
            'folder': os.path.exists(folder),
            'start menu': os.path.exists(self.start_menu),
            'send to': os.path.exists(self.send_to),
            'desktop': os.path.exists(self.desktop),
            'uninstall entry': RegistryValue(self.uninstall_key, 'DisplayName') is not None,
            'user values': RegistryValue('HKCU\\Software\\Quellmark', 'SendToShortcut')
            is not None,
        }

    def AssertNothingLeft(self, msi=None, folder=None):
        self.assertEqual(self.Uninstall(msi), 0, 'msiexec /x')
        self.assertEqual({item for item, there in self.Installed(folder).items() if there}, set())
        self.assertIsNone(RegistryValue('HKLM\\Software\\Quellmark', 'InstallDir'))

    def Entries(self):
        """The product codes of the Quellmark entries in Apps."""
        run = Wine(['reg', 'query', 'HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall'])
        codes = [line.strip().rsplit('\\', 1)[-1] for line in
                 run.stdout.decode(errors='replace').splitlines() if '\\Uninstall\\{' in line]
        return sorted(code for code in codes
                      if RegistryValue(UninstallKey(code), 'DisplayName') == 'Quellmark')

    def test_a_rebuilt_or_newer_package_replaces_the_installed_one(self):
        for name, version in (('rebuilt', OPTIONS.version), ('newer', NewerVersion(OPTIONS.version))):
            with self.subTest(name):
                later = Rebuilt(self.packages, version)
                self.Install()
                self.Install(msi=later)
                self.assertEqual(self.Entries(), [ProductCode(later)])
                self.assertEqual(RegistryValue(UninstallKey(ProductCode(later)), 'DisplayVersion'),
                                 version)
                self.assertTrue(os.path.exists(os.path.join(self.folder, 'quellmark.exe')))
                self.assertTrue(os.path.exists(self.send_to))
                self.AssertNothingLeft(later)
                self.assertEqual(self.Entries(), [])

    def test_an_older_package_leaves_a_newer_one_in_place(self):
        newer = Rebuilt(self.packages, NewerVersion(OPTIONS.version))
        self.Install(msi=newer)
        run = Wine(['msiexec', '/i', OPTIONS.msi, '/qn'])
        self.assertNotEqual(run.returncode, 0)
        self.assertEqual(self.Entries(), [ProductCode(newer)])
        self.AssertNothingLeft(newer)

    def test_a_chosen_folder_is_kept_for_the_upgrade_and_the_removal(self):
        chosen_windows = 'C:\\Web Tools\\Quellmark\\'
        chosen = UnixPath(chosen_windows)
        self.addCleanup(shutil.rmtree, UnixPath('C:\\Web Tools'), True)
        self.Install('INSTALLDIR=' + chosen_windows)
        self.assertTrue(os.path.exists(os.path.join(chosen, 'quellmark.exe')))
        self.assertEqual(RegistryValue('HKLM\\Software\\Quellmark', 'InstallDir'), chosen_windows)
        later = Rebuilt(self.packages, OPTIONS.version)
        self.Install(msi=later)
        self.assertTrue(os.path.exists(os.path.join(chosen, 'quellmark.exe')))
        self.assertFalse(os.path.exists(self.folder))
        self.AssertNothingLeft(later, chosen)

    def test_the_start_menu_entry_starts_in_the_documents_folder(self):
        self.Install()
        for name in ('start.htm', 'start.bak'):
            self.addCleanup(lambda path: os.path.exists(path) and os.remove(path),
                            os.path.join(self.documents_folder, name))
        with open(os.path.join(self.documents_folder, 'start.htm'), 'wb') as f:
            f.write(PAGE)
        run = Wine([OPTIONS.starter, self.start_menu_windows, '--yes', 'start.htm'])
        self.assertEqual(run.returncode, 0, run.stdout)
        self.assertIn(b'FILE : start.htm\r\n1 tags have been removed.', run.stdout)
        self.assertEqual(ReadBytes(os.path.join(self.documents_folder, 'start.htm')), CLEANED)
        self.AssertNothingLeft()

    def test_uninstall_leaves_the_users_own_folders(self):
        self.Install('ADDLOCAL=ALL')
        self.AssertNothingLeft()
        for folder in (self.programs_folder, self.send_to_folder, self.desktop_folder):
            self.assertTrue(os.path.isdir(folder), folder)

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
    for option in ('--wine', '--msi', '--program', '--readme', '--starter', '--version',
                   '--msibuild'):
        parser.add_argument(option, required=True)
    OPTIONS, rest = parser.parse_known_args()
    for name in ('msi', 'program', 'readme', 'starter'):
        setattr(OPTIONS, name, os.path.abspath(getattr(OPTIONS, name)))
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == '__main__':
    Main()
