#!/usr/bin/env python3
"""The Windows program under Wine, as a user meets it.

    program_test.py --wine WINE --program quellmark.exe --driver key_driver.exe GROUP

GROUP is Arguments (files named on the command line, keys from a pipe),
ConsoleKeys (key events written into the program's console by the key
driver, on a pseudo-terminal) or Dialog (the open-file dialog on a virtual
display, driven by xdotool). WINEPREFIX should name an initialised prefix;
DISPLAY a display for the dialog (one is started when none is set).
"""
import argparse
import os
import shlex
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

RUN_TIMEOUT = 60

PAGE = b'<p><span lang="en-us">Hello</span> world</p>\n\x1a<b>after Ctrl-Z</b>\x82\xa0\n'
CLEANED = b'<p>Hello world</p>\r\n\x1a<b>after Ctrl-Z</b>\x82\xa0\r\n'

ENGLISH_DISCLAIMER = (
    "This program removes <span lang=\"..\"> and </span> tags that are\n"
    "automatically inserted by Microsoft FrontPage.  If you are \n"
    "maintaining a web site with more than one language, <span lang>\n"
    "tags can be a major headache.  In my case, they are.  By dragging\n"
    "and dropping HTML files with those annoying tags to this program,\n"
    "you can exterminate those annoying tags.\n"
    "\n"
    "However, if something unexpected happens, there is a slight chance\n"
    "that this program destroys your HTML file.  So, please take a\n"
    "backup copy of your HTML file before using this program.\n"
    "\n"
    "Even if you receive any loss or damage from this program, I will\n"
    "not take responsibility for the loss or damage.  Do not use this\n"
    "program unless you agree with this condition.\n"
    "\n"
    "If you agree with this condition, press 'Y' key.  Otherwise, press\n"
    "'N' key.\n"
    "\n")
ENGLISH_CLOSING = "PRESS KEY TO CLOSE THE WINDOW.\n"

JAPANESE_DISCLAIMER = (
    "このプログラムは、Microsoft FrontPageが迷惑にも勝手に付加する\n"
    "<span lang=\"..\">〜</span>を自動的に除去します。\n"
    "\n"
    "ですが、その過程で予想しないようなタグのつけかたがあると、ファ\n"
    "イルが壊れてしまう可能性もゼロではありません。なので、必ずHTML\n"
    "ファイルのバックアップを取った上でご利用ください。\n"
    "\n"
    "また、このプログラムを利用したことによって、万が一損失が発生し\n"
    "たような場合でも、作者は責任を負いませんので、その点ご了承の上\n"
    "ご利用ください。\n"
    "\n"
    "この点をご了承いただける場合は、「Y」キーを、ご了承いただけない\n"
    "場合は、「N」キーを押してください。\n"
    "\n")
JAPANESE_CLOSING = "キーを押すと終了します。\n"

OPTIONS = None


def Crlf(text):
    """Console output of a Windows program: text mode writes LF as CR LF."""
    return text.replace('\n', '\r\n')


def English(text):
    return Crlf(text).encode('ascii')


def ShiftJis(text):
    return Crlf(text).encode('shift_jis')


def Job(path, report):
    return English('FILE : %s\n%s\n\n\n' % (path, report))


def WindowsPath(path):
    """How Wine shows a host path to a Windows program."""
    return 'Z:' + os.path.abspath(path).replace('/', '\\')


def WineEnvironment(language):
    """The environment of a run whose system language is language. Wine 8
    takes it from LANG only where the host has that locale installed, and
    from LC_ALL always, so both are set."""
    environment = dict(os.environ)
    environment.setdefault('WINEDEBUG', '-all')
    environment.update(LANG=language, LC_ALL=language)
    return environment


def ReadBytes(path):
    with open(path, 'rb') as f:
        return f.read()


class Folder:
    """A fresh folder for the files of one run, removed afterwards."""

    def __init__(self, files):
        self.path = tempfile.mkdtemp(prefix='quellmark-wine-')
        for name, data in files.items():
            with open(os.path.join(self.path, name), 'wb') as f:
                f.write(data)

    def Contents(self):
        contents = {}
        for name in sorted(os.listdir(self.path)):
            with open(os.path.join(self.path, name), 'rb') as f:
                contents[name] = f.read()
        return contents

    def Remove(self):
        shutil.rmtree(self.path, ignore_errors=True)


class WineTest(unittest.TestCase):
    def MakeFolder(self, files):
        folder = Folder(files)
        self.addCleanup(folder.Remove)
        return folder

    def RunProgram(self, folder, arguments, keys, language='C'):
        """Runs the program in folder with keys on a pipe; its output and status."""
        run = subprocess.run([OPTIONS.wine, OPTIONS.program] + arguments, input=keys,
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                             cwd=folder.path, timeout=RUN_TIMEOUT,
                             env=WineEnvironment(language))
        return run.stdout, run.returncode


class Arguments(WineTest):
    def test_files_are_cleaned_as_on_linux_and_the_end_of_input_ends_the_wait(self):
        folder = self.MakeFolder({'page.html': PAGE, 'notes.txt': PAGE,
                                  'plain.htm': b'<p>plain\n'})
        output, status = self.RunProgram(
            folder, ['page.html', 'notes.txt', 'plain.htm', 'gone.htm'], b'y')
        self.assertEqual(status, 0)
        self.assertEqual(output, English(ENGLISH_DISCLAIMER + '>Y\n\n') +
                         Job('page.html', '1 tags have been removed.') +
                         English('notes.txt is not a HTML file. Skipping.\n\n\n') +
                         Job('plain.htm', 'No tag has been removed.') +
                         Job('gone.htm', 'Could not open file.') + English(ENGLISH_CLOSING))
        self.assertEqual(folder.Contents(), {
            'page.html': CLEANED, 'page.bak': PAGE, 'notes.txt': PAGE,
            'plain.htm': b'<p>plain\n', 'gone.tmp': b''})

    def test_old_backup_is_replaced_and_a_path_twice_is_cleaned_twice(self):
        folder = self.MakeFolder({'index.htm': PAGE, 'index.bak': b'older backup'})
        output, status = self.RunProgram(folder, ['index.htm', 'index.htm'], b'Y')
        self.assertEqual(status, 0)
        self.assertIn(Job('index.htm', '1 tags have been removed.') +
                      Job('index.htm', 'No tag has been removed.'), output)
        self.assertEqual(folder.Contents(), {'index.htm': CLEANED, 'index.bak': PAGE})

    def test_declining_or_an_input_without_answer_touches_nothing(self):
        cases = [('n', b'xn', '>N\n\n'), ('N', b'N', '>N\n\n'), ('nothing', b'', '>\n'),
                 ('no answer', b'x\r\n', '>\n')]
        for name, keys, echo in cases:
            with self.subTest(name):
                folder = self.MakeFolder({'page.html': PAGE})
                output, status = self.RunProgram(folder, ['page.html'], keys)
                self.assertEqual(status, 0)
                self.assertEqual(output, English(ENGLISH_DISCLAIMER + echo))
                self.assertEqual(folder.Contents(), {'page.html': PAGE})

    def test_texts_follow_the_language_of_the_system(self):
        cases = [('ja_JP.UTF-8', ShiftJis(JAPANESE_DISCLAIMER), ShiftJis(JAPANESE_CLOSING)),
                 ('C', English(ENGLISH_DISCLAIMER), English(ENGLISH_CLOSING)),
                 ('de_DE.UTF-8', English(ENGLISH_DISCLAIMER), English(ENGLISH_CLOSING))]
        for language, disclaimer, closing in cases:
            with self.subTest(language):
                folder = self.MakeFolder({'page.html': PAGE})
                output, status = self.RunProgram(folder, ['page.html'], b'y', language)
                self.assertEqual(status, 0)
                # The file job speaks English whatever the language.
                self.assertEqual(output, disclaimer + English('>Y\n\n') +
                                 Job('page.html', '1 tags have been removed.') + closing)
        self.assertIn(b'\x81\x60</span>', ShiftJis(JAPANESE_DISCLAIMER))

    def test_a_pipe_made_by_the_windows_shell_answers_the_prompts(self):
        folder = self.MakeFolder({'page.htm': PAGE})
        shutil.copy(OPTIONS.program, os.path.join(folder.path, 'quellmark.exe'))
        run = subprocess.run([OPTIONS.wine, 'cmd', '/c', 'echo y| quellmark.exe page.htm'],
                             stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, cwd=folder.path, timeout=RUN_TIMEOUT,
                             env=WineEnvironment('C'))
        self.assertEqual(run.returncode, 0)
        self.assertTrue(run.stdout.endswith(Job('page.htm', '1 tags have been removed.') +
                                            English(ENGLISH_CLOSING)), run.stdout)
        self.assertEqual(folder.Contents(), {'page.htm': CLEANED, 'page.bak': PAGE,
                                             'quellmark.exe': ReadBytes(OPTIONS.program)})


class ConsoleKeys(WineTest):
    """Keys typed on the program's console. Wine gives a program a console
    with input only when it runs on a terminal, so each run is on a
    pseudo-terminal made by script(1)."""

    def Drive(self, folder, steps, arguments, output='out.txt', language='C'):
        """Runs the program under the key driver; the program's output and
        status. Keys typed before the prompt shows wait in the console's
        input, as they do for a user who types ahead."""
        driver = [OPTIONS.wine, OPTIONS.driver, output] + steps + ['--', OPTIONS.program]
        command = 'stty rows 60 cols 100; exec ' + ' '.join(
            shlex.quote(a) for a in driver + arguments)
        run = subprocess.run(['script', '-qec', command, '/dev/null'],
                             stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL, cwd=folder.path, timeout=RUN_TIMEOUT,
                             env=WineEnvironment(language))
        text = b''
        if output != '-':
            with open(os.path.join(folder.path, output), 'rb') as f:
                text = f.read()
            os.remove(os.path.join(folder.path, output))
        return text, run.returncode

    def test_only_y_or_n_answer_and_other_keys_are_not_echoed(self):
        folder = self.MakeFolder({'page.html': PAGE})
        output, status = self.Drive(folder, [
            'type:x', 'key:enter', 'key:up', 'key:shift', 'key:escape',
            'sleep:300', 'running', 'type:y', 'until:PRESS KEY', 'running', 'type:k'],
            ['page.html'])
        self.assertEqual(status, 0)
        self.assertEqual(output, English(ENGLISH_DISCLAIMER + '>Y\n\n') +
                         Job('page.html', '1 tags have been removed.') +
                         English(ENGLISH_CLOSING))
        self.assertEqual(folder.Contents(), {'page.html': CLEANED, 'page.bak': PAGE})

    def test_capital_n_ends_at_once(self):
        folder = self.MakeFolder({'page.html': PAGE})
        output, status = self.Drive(folder, ['type:N'], ['page.html'])
        self.assertEqual(status, 0)
        self.assertEqual(output, English(ENGLISH_DISCLAIMER + '>N\n\n'))
        self.assertEqual(folder.Contents(), {'page.html': PAGE})

    def test_keys_typed_before_the_closing_prompt_do_not_end_it(self):
        folder = self.MakeFolder({'page.html': PAGE})
        output, status = self.Drive(folder, [
            'type:yqq', 'until:PRESS KEY', 'sleep:500', 'running', 'type:k'],
            ['page.html'])
        self.assertEqual(status, 0)
        self.assertTrue(output.endswith(English(ENGLISH_CLOSING)), output)

    def test_japanese_texts_reach_the_console_whatever_its_code_page(self):
        # 932 takes the bytes as they stand; 65001 (UTF-8) gets characters.
        for code_page in ('932', '65001'):
            with self.subTest(code_page):
                folder = self.MakeFolder({})
                screen = os.path.join(folder.path, 'screen.txt')
                _, status = self.Drive(folder, [
                    'codepage:' + code_page, 'type:y', 'until:Skipping.', 'sleep:500',
                    'screen:' + screen, 'type:k'], ['notes.txt'], output='-',
                    language='ja_JP.UTF-8')
                self.assertEqual(status, 0)
                with open(screen, 'rb') as f:
                    text = f.read().decode('utf-8')
                # Windows reads the byte pair 0x81 0x60 as U+FF5E.
                expected = (ShiftJis(JAPANESE_DISCLAIMER).decode('cp932') + '>Y\n\n' +
                            'notes.txt is not a HTML file. Skipping.\n\n\n' +
                            ShiftJis(JAPANESE_CLOSING).decode('cp932')).replace('\r\n', '\n')
                self.assertEqual(text.rstrip('\n'), expected.rstrip('\n'))


def HasHostLocale(name):
    """Wine reads host file names and arguments in the host locale's
    character set; without the locale installed it cannot read them."""
    listed = subprocess.run(['locale', '-a'], stdout=subprocess.PIPE).stdout.decode()
    wanted = name.lower().replace('-', '')
    return any(line.lower().replace('-', '') == wanted for line in listed.split())


def Escaped(text):
    """A Windows text for start_program: each UTF-16 unit beyond ASCII as {U+XXXX}."""
    units = text.encode('utf-16-le')
    out = ''
    for i in range(0, len(units), 2):
        unit = units[i] | units[i + 1] << 8
        out += chr(unit) if unit < 0x80 else '{U+%04X}' % unit
    return out


class Names(WineTest):
    """Names the system code page cannot hold, started through CreateProcessW
    as Explorer starts a program for a drop, with a look-alike sibling that
    a substituted name would reach."""

    def Start(self, folder, names, language):
        if not HasHostLocale(language):
            self.skipTest('the host has no %s locale (localedef -i %s -f UTF-8 %s)' %
                          (language, language.split('.')[0], language))
        paths = [WindowsPath(os.path.join(folder.path, name)) for name in names]
        run = subprocess.run([OPTIONS.wine, OPTIONS.starter, Escaped(OPTIONS.program_windows)] +
                             [Escaped(p) for p in paths], input=b'yk', stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, cwd=folder.path, timeout=RUN_TIMEOUT,
                             env=WineEnvironment(language))
        return run.stdout, run.returncode, paths

    def test_a_name_the_code_page_cannot_hold_cleans_that_file_and_no_look_alike(self):
        # name, its look-alike, the system; the report is UTF-8, as the name
        # has no bytes in the system's code page.
        cases = [('café.html', 'cafe.html', 'ja_JP.UTF-8'),
                 ('Ελληνικά.htm', 'Ελληνικα.htm', 'ja_JP.UTF-8'),
                 ('한국어 문서.html', None, 'ja_JP.UTF-8'),
                 ('😀 smile.htm', '? smile.htm', 'ja_JP.UTF-8'),
                 ('日本語.html', None, 'C.UTF-8'),
                 ('e.name.ção.htm', 'e.name.cao.htm', 'ja_JP.UTF-8')]
        for name, sibling, language in cases:
            with self.subTest(name):
                files = {name: PAGE}
                if sibling:
                    files[sibling] = PAGE
                folder = self.MakeFolder(files)
                output, status, (path,) = self.Start(folder, [name], language)
                self.assertEqual(status, 0)
                report = ('FILE : %s\r\n1 tags have been removed.\r\n\r\n\r\n' % path).encode()
                self.assertIn(report, output)
                stem = name[:name.rindex('.')]
                expected = {name: CLEANED, stem + '.bak': PAGE}
                if sibling:
                    expected[sibling] = PAGE
                self.assertEqual(folder.Contents(), expected)

    def test_a_name_the_code_page_holds_keeps_its_bytes(self):
        # The report carries the code page's bytes, as before.
        folder = self.MakeFolder({'日本語.html': PAGE, 'notes.htm': b'plain\n'})
        output, status, paths = self.Start(folder, ['日本語.html', 'notes.htm'], 'ja_JP.UTF-8')
        self.assertEqual(status, 0)
        self.assertIn(('FILE : %s\r\n1 tags have been removed.' % paths[0]).encode('cp932'),
                      output)
        self.assertIn(Job(paths[1], 'No tag has been removed.'), output)
        self.assertEqual(folder.Contents(), {'日本語.html': CLEANED, '日本語.bak': PAGE,
                                             'notes.htm': b'plain\n'})


class Dialog(WineTest):
    """The open-file dialog on a display, answered with xdotool."""

    TITLE = 'Quellmark: Select HTML Files'

    def Choose(self, folder, keystrokes):
        """Runs the program without arguments, answers Y on a pipe, types
        keystrokes into the dialog; the program's output and status."""
        output = tempfile.TemporaryFile()
        self.addCleanup(output.close)
        process = subprocess.Popen([OPTIONS.wine, OPTIONS.program], stdin=subprocess.PIPE,
                                   stdout=output, stderr=subprocess.DEVNULL,
                                   cwd=folder.path, env=WineEnvironment('C'))
        try:
            process.stdin.write(b'y')
            process.stdin.close()
            window = subprocess.run(['xdotool', 'search', '--sync', '--onlyvisible', '--name',
                                     self.TITLE], stdout=subprocess.PIPE, timeout=RUN_TIMEOUT,
                                    check=True).stdout.split()[0]
            self.Focus(window)
            for kind, value in keystrokes:
                if kind == 'sleep':
                    time.sleep(float(value))
                    continue
                subprocess.run(['xdotool', kind, '--delay', '30', value], timeout=20,
                               check=True)
            status = process.wait(timeout=RUN_TIMEOUT)
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
        output.seek(0)
        return output.read(), status

    def Focus(self, window):
        """Gives the dialog the keyboard; with no window manager that takes
        xdotool itself, once the window is mapped."""
        for _ in range(50):
            if subprocess.run(['xdotool', 'windowfocus', '--sync', window], timeout=20,
                              stderr=subprocess.DEVNULL).returncode == 0:
                time.sleep(0.5)
                return
            time.sleep(0.2)
        self.fail('the dialog never took the keyboard')

    def Closing(self):
        return English(ENGLISH_CLOSING)

    def test_one_file_chosen(self):
        folder = self.MakeFolder({'one.htm': PAGE, 'other.htm': PAGE})
        output, status = self.Choose(folder, [('type', 'one.htm'), ('key', 'Return')])
        path = WindowsPath(os.path.join(folder.path, 'one.htm'))
        self.assertEqual(status, 0)
        self.assertTrue(output.endswith(English('>Y\n\nPath: %s\n' % path) +
                                        Job(path, '1 tags have been removed.') +
                                        self.Closing()), output)
        self.assertEqual(folder.Contents(), {'one.htm': CLEANED, 'one.bak': PAGE,
                                             'other.htm': PAGE})

    def test_three_files_chosen_in_one_folder(self):
        folder = self.MakeFolder({'a.htm': PAGE, 'b.html': PAGE, 'c.htm': b'plain\n'})
        output, status = self.Choose(folder, [('type', '"a.htm" "b.html" "c.htm"'),
                                              ('key', 'Return')])
        base = WindowsPath(folder.path)
        self.assertEqual(status, 0)
        self.assertTrue(output.endswith(
            English('>Y\n\nPath: %s\n' % base) +
            Job(base + '\\a.htm', '1 tags have been removed.') +
            Job(base + '\\b.html', '1 tags have been removed.') +
            Job(base + '\\c.htm', 'No tag has been removed.') + self.Closing()), output)
        self.assertEqual(folder.Contents(), {'a.htm': CLEANED, 'a.bak': PAGE,
                                             'b.html': CLEANED, 'b.bak': PAGE,
                                             'c.htm': b'plain\n'})

    def test_several_files_at_a_drive_root_get_one_separator(self):
        # A drive root is the one folder whose path ends in a separator.
        folder = self.MakeFolder({'r1.htm': PAGE, 'r2.htm': PAGE})
        drive = os.path.join(os.environ.get('WINEPREFIX', os.path.expanduser('~/.wine')),
                             'dosdevices', 'q:')
        if os.path.lexists(drive):
            self.skipTest('drive Q: is taken in this Wine prefix')
        os.symlink(folder.path, drive)
        self.addCleanup(os.remove, drive)
        output, status = self.Choose(folder, [('type', 'Q:\\'), ('key', 'Return'),
                                              ('sleep', '1'),
                                              ('type', '"r1.htm" "r2.htm"'), ('key', 'Return')])
        self.assertEqual(status, 0)
        self.assertTrue(output.endswith(
            English('>Y\n\nPath: Q:\\\n') + Job('Q:\\r1.htm', '1 tags have been removed.') +
            Job('Q:\\r2.htm', '1 tags have been removed.') + self.Closing()), output)
        self.assertEqual(folder.Contents(), {'r1.htm': CLEANED, 'r1.bak': PAGE,
                                             'r2.htm': CLEANED, 'r2.bak': PAGE})

    def test_cancel_prints_nothing_and_touches_nothing(self):
        folder = self.MakeFolder({'one.htm': PAGE})
        output, status = self.Choose(folder, [('key', 'Escape')])
        self.assertEqual(status, 0)
        self.assertEqual(output, English(ENGLISH_DISCLAIMER + '>Y\n\n' + ENGLISH_CLOSING))
        self.assertEqual(folder.Contents(), {'one.htm': PAGE})


def StartDisplay():
    """A virtual display for the dialog when none is given; its process."""
    if os.environ.get('DISPLAY'):
        return None
    read, write = os.pipe()
    server = subprocess.Popen(['Xvfb', '-displayfd', str(write), '-screen', '0', '1024x768x24'],
                              pass_fds=(write,), stderr=subprocess.DEVNULL)
    os.close(write)
    with os.fdopen(read) as f:
        os.environ['DISPLAY'] = ':' + f.readline().strip()
    return server


def Main():
    global OPTIONS
    parser = argparse.ArgumentParser()
    parser.add_argument('--wine', required=True)
    parser.add_argument('--program', required=True)
    parser.add_argument('--driver', required=True)
    parser.add_argument('--starter', required=True)
    parser.add_argument('group', choices=['Arguments', 'ConsoleKeys', 'Names', 'Dialog'])
    OPTIONS = parser.parse_args()
    OPTIONS.program_windows = WindowsPath(OPTIONS.program)
    OPTIONS.program = os.path.abspath(OPTIONS.program)
    OPTIONS.driver = os.path.abspath(OPTIONS.driver)
    server = StartDisplay() if OPTIONS.group == 'Dialog' else None
    try:
        suite = unittest.defaultTestLoader.loadTestsFromTestCase(globals()[OPTIONS.group])
        result = unittest.TextTestRunner(verbosity=2).run(suite)
    finally:
        if server is not None:
            server.terminate()
            server.wait()
    sys.exit(0 if result.wasSuccessful() else 1)


if __name__ == '__main__':
    Main()
