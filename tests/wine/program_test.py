#!/usr/bin/env python3
"""The Windows program under Wine, as a user meets it.

    program_test.py --wine WINE --program quellmark.exe --driver key_driver.exe
        --holder hold_file.exe GROUP

GROUP is Arguments (files named on the command line, keys from a pipe),
Scripts (folders, options and the exit status), HeldFiles (files another
program holds open: hold_file.exe), ConsoleKeys (key events written into the program's console by the key
driver, on a pseudo-terminal), Dialog (the open-file dialog on a virtual
display, driven by xdotool) or Preview (--check and --diff). WINEPREFIX should name an initialised prefix;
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

ENGLISH_WHOLE_TAG_OFFER = (
    "Some pages ended in \"Error -1\": a tag to remove goes on past its\n"
    "line, as in pages made by Word.  The whole-tag scan reads tags\n"
    "wherever their lines end and can clean these pages.\n"
    "\n"
    "Pages the whole-tag scan would clean again: 1.\n"
    "\n"
    "To clean them with the whole-tag scan, press 'Y' key.  To leave\n"
    "them as they are, press 'N' key.\n"
    "\n")
JAPANESE_WHOLE_TAG_OFFER = (
    "「Error -1」で終わったページがあります。タグが行をまたいで続いている\n"
    "ためです（Wordで作ったページによくあります）。タグ全体を読む方式なら、\n"
    "これらのページも処理できます。\n"
    "\n"
    "タグ全体を読む方式で処理し直すページ：1件\n"
    "\n"
    "タグ全体を読む方式で処理する場合は「Y」キーを、そのままにする場合は\n"
    "「N」キーを押してください。\n"
    "\n")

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


def OpenFailureReason(output, path):
    """The line after "Could not open file." in the job of path: the
    system's own message, whose wording is the system's to choose."""
    head = English('FILE : %s\nCould not open file.\n' % path)
    start = output.find(head)
    if start < 0:
        return ''
    end = output.find(b'\r\n', start + len(head))
    return output[start + len(head):end].decode('ascii', 'replace')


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
            path = os.path.join(self.path, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, 'wb') as f:
                f.write(data)

    def Contents(self):
        """Every file below, by its path with '/'."""
        contents = {}
        for top, _, names in os.walk(self.path):
            for name in names:
                path = os.path.join(top, name)
                with open(path, 'rb') as f:
                    contents[os.path.relpath(path, self.path).replace(os.sep, '/')] = f.read()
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

    def Hold(self, folder, share, name, language='C'):
        """Holds the file open in another program until the test ends."""
        holder = subprocess.Popen([OPTIONS.wine, OPTIONS.holder, share, name], cwd=folder.path,
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL, env=WineEnvironment(language))
        self.addCleanup(holder.wait, RUN_TIMEOUT)
        self.addCleanup(holder.stdin.close)
        self.assertEqual(holder.stdout.readline(), b'held\r\n')
        return holder


class Arguments(WineTest):
    def test_files_are_cleaned_as_on_linux_and_the_end_of_input_ends_the_wait(self):
        folder = self.MakeFolder({'page.html': PAGE, 'notes.txt': PAGE,
                                  'plain.htm': b'<p>plain\n'})
        output, status = self.RunProgram(
            folder, ['page.html', 'notes.txt', 'plain.htm', 'gone.htm'], b'y')
        self.assertEqual(status, 1)
        # A line of the system's words says why.
        reason = OpenFailureReason(output, 'gone.htm')
        self.assertRegex(reason, r'^[A-Z][^\r\n]*\.$')
        self.assertEqual(output, English(ENGLISH_DISCLAIMER + '>Y\n\n') +
                         Job('page.html', '1 tags have been removed.') +
                         English('notes.txt is not a HTML file. Skipping.\n\n\n') +
                         Job('plain.htm', 'No tag has been removed.') +
                         Job('gone.htm', 'Could not open file.\n' + reason) +
                         English('Summary: 3 pages: 1 cleaned, 1 had no language tag,'
                                 ' 1 not cleaned.\nLanguage tags removed: 1.\nNot cleaned (open-failed): gone.htm\n\n\n' +
                                 ENGLISH_CLOSING))
        self.assertEqual(folder.Contents(), {
            'page.html': CLEANED, 'page.bak': PAGE, 'notes.txt': PAGE,
            'plain.htm': b'<p>plain\n'})

    def test_old_backup_is_replaced_and_a_path_twice_is_cleaned_twice(self):
        folder = self.MakeFolder({'index.htm': PAGE, 'index.bak': b'older backup'})
        output, status = self.RunProgram(folder, ['index.htm', 'index.htm'], b'Y')
        self.assertEqual(status, 0)
        self.assertIn(Job('index.htm', '1 tags have been removed.\nindex.bak was replaced with the'
                          ' previous content of this page; what it held before is gone.') +
                      Job('index.htm', 'No tag has been removed.'), output)
        self.assertEqual(folder.Contents(), {'index.htm': CLEANED, 'index.bak': PAGE})

    def test_declining_or_an_input_without_answer_touches_nothing(self):
        no_answer = '>\nThe input ended before Y or N: nothing was done. Scripts answer with --yes.\n'
        cases = [('n', b'xn', '>N\n\n', 0), ('N', b'N', '>N\n\n', 0), ('nothing', b'', no_answer, 1),
                 ('no answer', b'x\r\n', no_answer, 1)]
        for name, keys, echo, expected_status in cases:
            with self.subTest(name):
                folder = self.MakeFolder({'page.html': PAGE})
                output, status = self.RunProgram(folder, ['page.html'], keys)
                self.assertEqual(status, expected_status)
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


class Scripts(WineTest):
    """Folders, options and the exit status, as scripts and drops use them."""

    def test_a_folder_is_walked_folder_by_folder_in_byte_order(self):
        files = {'site/b.html': PAGE, 'site/Z.htm': PAGE, 'site/notes.txt': PAGE,
                 'site/sub/c.html': PAGE, 'site/a-dir/d.htm': b'<p>plain\n',
                 'site/_vti_cnf/b.html': b'vti_encoding:SR|utf8-nl\n',
                 'site/.hidden/h.html': PAGE}
        folder = self.MakeFolder(files)
        output, status = self.RunProgram(folder, ['--yes', 'site'], b'')
        self.assertEqual(status, 0)
        self.assertEqual(output, English(ENGLISH_DISCLAIMER + '>Y\n\n') +
                         Job('site\\Z.htm', '1 tags have been removed.') +
                         Job('site\\b.html', '1 tags have been removed.') +
                         Job('site\\a-dir\\d.htm', 'No tag has been removed.') +
                         Job('site\\sub\\c.html', '1 tags have been removed.') +
                         English('Summary: 4 pages: 3 cleaned, 1 had no language tag,'
                                 ' 0 not cleaned.\nLanguage tags removed: 3.\n\n\n'))
        after = dict(files)
        after.update({'site/b.html': CLEANED, 'site/b.bak': PAGE, 'site/Z.htm': CLEANED,
                      'site/Z.bak': PAGE, 'site/sub/c.html': CLEANED, 'site/sub/c.bak': PAGE})
        self.assertEqual(folder.Contents(), after)

    def test_a_dropped_folder_as_a_full_path_and_a_folder_without_pages(self):
        folder = self.MakeFolder({'site/index.htm': PAGE, 'empty/notes.txt': b'x'})
        site = WindowsPath(os.path.join(folder.path, 'site'))
        output, status = self.RunProgram(folder, [site + '\\', 'empty'], b'yk')
        self.assertEqual(status, 0)
        self.assertEqual(output, English(ENGLISH_DISCLAIMER + '>Y\n\n') +
                         Job(site + '\\index.htm', '1 tags have been removed.') +
                         English('No .htm or .html page in the folder empty or below it.\n\n\n' +
                                 ENGLISH_CLOSING))

    def test_yes_with_no_page_named_opens_no_dialog(self):
        # A script whose search found nothing must end, not wait in a dialog.
        folder = self.MakeFolder({'page.html': PAGE})
        output, status = self.RunProgram(folder, ['--yes'], b'')
        self.assertEqual(status, 0)
        self.assertEqual(output, English('No page was named, and --yes opens no file dialog:'
                                         ' nothing was done.\n'))
        self.assertEqual(folder.Contents(), {'page.html': PAGE})

    def test_the_path_limit_is_windows_260_characters(self):
        folder = self.MakeFolder({})
        base = WindowsPath(folder.path) + '\\'
        fits = base + 'f' * (259 - len(base) - 4) + '.htm'
        too_long = base + 'g' * (260 - len(base) - 4) + '.htm'
        for path in (fits, too_long):
            with open(os.path.join(folder.path, path[len(base):]), 'wb') as f:
                f.write(PAGE)
        output, status = self.RunProgram(folder, ['--yes', fits, too_long], b'')
        self.assertEqual(status, 1)
        self.assertIn(Job(fits, '1 tags have been removed.') +
                      Job(too_long, 'The path is too long: it and its .tmp and .bak names must'
                          ' be shorter than 260 characters. The file is unchanged.'), output)
        self.assertEqual(ReadBytes(os.path.join(folder.path, too_long[len(base):])), PAGE)

    def ShortName(self, folder, name):
        run = subprocess.run([OPTIONS.wine, OPTIONS.short_name, name], stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, cwd=folder.path, timeout=RUN_TIMEOUT,
                             env=WineEnvironment('C'))
        self.assertEqual(run.returncode, 0, 'no short name for ' + name)
        return run.stdout.decode().strip()

    def test_a_short_name_is_cleaned_under_its_long_name(self):
        # The .tmp and .bak names come from the long name, so the page keeps
        # its name and every link to it still works.
        files = {'Long file name page.html': PAGE, 'Long folder/Another long page.htm': PAGE}
        folder = self.MakeFolder(files)
        short = [self.ShortName(folder, name.replace('/', '\\')) for name in files]
        self.assertNotIn('Long', ' '.join(short))
        output, status = self.RunProgram(folder, ['--yes'] + short, b'')
        self.assertEqual(status, 0, output)
        self.assertIn(Job('Long file name page.html', '1 tags have been removed.') +
                      Job('Long folder\\Another long page.htm', '1 tags have been removed.'),
                      output)
        self.assertEqual(folder.Contents(), {
            'Long file name page.html': CLEANED, 'Long file name page.bak': PAGE,
            'Long folder/Another long page.htm': CLEANED, 'Long folder/Another long page.bak': PAGE})

    def MapDrive(self, path):
        """A free drive letter of the prefix mapped to path, for this test."""
        devices = os.path.join(os.environ.get('WINEPREFIX', os.path.expanduser('~/.wine')),
                               'dosdevices')
        for letter in 'ponmlkj':
            drive = os.path.join(devices, letter + ':')
            try:
                os.symlink(path, drive)
            except FileExistsError:
                continue
            self.addCleanup(os.remove, drive)
            return letter.upper() + ':'
        self.skipTest('no free drive letter in this Wine prefix')

    def test_a_drive_relative_argument_is_read_against_the_drives_current_folder(self):
        files = {'root.htm': PAGE, 'site/index.htm': PAGE, 'site/sub/deep.htm': PAGE}
        cases = [('Q:', ['site\\index.htm', 'site\\sub\\deep.htm'],
                  ['site/index.htm', 'site/sub/deep.htm']),
                 ('Q:sub', ['site\\sub\\deep.htm'], ['site/sub/deep.htm'])]
        for argument, reported, cleaned in cases:
            with self.subTest(argument):
                folder = self.MakeFolder(files)
                drive = self.MapDrive(folder.path)
                argument = argument.replace('Q:', drive)
                # cmd keeps the drive's current folder, as a user's console does.
                run = subprocess.run(
                    [OPTIONS.wine, 'cmd', '/c', 'cd /d %s\\site && %s --yes %s' %
                     (drive, OPTIONS.program_windows, argument)],
                    stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                    cwd=folder.path, timeout=RUN_TIMEOUT, env=WineEnvironment('C'))
                self.assertEqual(run.returncode, 0, run.stdout)
                self.assertEqual(run.stdout.count(b'FILE : '), len(reported), run.stdout)
                for path in reported:
                    self.assertIn(Job('%s\\%s' % (drive, path), '1 tags have been removed.'),
                                  run.stdout)
                after = dict(files)
                for name in cleaned:
                    after[name] = CLEANED
                    after[name[:name.rindex('.')] + '.bak'] = PAGE
                self.assertEqual(folder.Contents(), after)

    def test_a_walk_opens_each_name_as_listed(self):
        # Windows reads a typed "site." as "site"; a listed one is its own.
        files = {'top/site/a.htm': PAGE, 'top/site./b.htm': PAGE, 'top/page.htm.': PAGE}
        folder = self.MakeFolder(files)
        output, status = self.RunProgram(folder, ['--yes', 'top'], b'')
        self.assertEqual(status, 0, output)
        self.assertIn(Job('top\\site\\a.htm', '1 tags have been removed.') +
                      Job('top\\site.\\b.htm', '1 tags have been removed.'), output)
        after = dict(files)
        after.update({'top/site/a.htm': CLEANED, 'top/site/a.bak': PAGE,
                      'top/site./b.htm': CLEANED, 'top/site./b.bak': PAGE})
        self.assertEqual(folder.Contents(), after)

    def test_a_page_of_a_walk_is_cleaned_again_under_the_name_it_was_listed_by(self):
        # The whole-tag scan, offered after the walk, reaches site.'s page,
        # not the page of the same name in site.
        word = b"<p><span lang=EN-US style='a:b;\r\nc:d'>Hi</span></p>\r\n"
        plain = b'<p>plain</p>\r\n'
        folder = self.MakeFolder({'top/site./word.htm': word, 'top/site/word.htm': plain})
        output, status = self.RunProgram(folder, ['top'], b'yyk')
        self.assertEqual(status, 0, output)
        self.assertIn(English('Y\n\n') + Job('top\\site.\\word.htm', '1 tags have been removed.'),
                      output)
        contents = folder.Contents()
        self.assertEqual(contents['top/site./word.htm'], b'<p>Hi</p>\r\n')
        self.assertEqual(contents['top/site./word.bak'], word)
        self.assertEqual(contents['top/site/word.htm'], plain)
        self.assertNotIn('top/site/word.bak', contents)

    def test_folders_marked_hidden_or_system_are_passed_over_with_a_line(self):
        files = {'site/index.htm': PAGE, 'site/hid/h.htm': PAGE, 'site/sys/s.htm': PAGE,
                 'site/.dot/d.htm': PAGE, 'site/shown/p.htm': PAGE,
                 'site/hidden.htm': PAGE}
        folder = self.MakeFolder(files)
        # Wine keeps a file's DOS attributes in this extended attribute.
        for name, attributes in (('site/hid', b'0x2'), ('site/sys', b'0x4'),
                                 ('site/hidden.htm', b'0x2')):
            os.setxattr(os.path.join(folder.path, name), 'user.DOSATTRIB', attributes)
        output, status = self.RunProgram(folder, ['--yes', 'site'], b'')
        self.assertEqual(status, 0, output)
        # A hidden page is cleaned; it keeps its attribute.
        self.assertIn(Job('site\\hidden.htm', '1 tags have been removed.') +
                      Job('site\\index.htm', '1 tags have been removed.') +
                      English('site\\hid is a hidden or system folder. Passed over.\n\n\n') +
                      Job('site\\shown\\p.htm', '1 tags have been removed.') +
                      English('site\\sys is a hidden or system folder. Passed over.\n\n\n') +
                      English('Summary: 3 pages: 3 cleaned,'), output)
        self.assertEqual(output.count(b'FILE : '), 3)
        contents = folder.Contents()
        for name in ('site/hid/h.htm', 'site/sys/s.htm', 'site/.dot/d.htm'):
            self.assertEqual(contents[name], PAGE, name)
        self.assertEqual(os.getxattr(os.path.join(folder.path, 'site/hidden.htm'),
                                     'user.DOSATTRIB')[:3], b'0x2')

    def test_options_end_before_the_disclaimer(self):
        cases = [('/?', 0, b'Usage: quellmark'), ('-h', 0, b'Usage: quellmark'),
                 ('/H', 0, b'Usage: quellmark'), ('/help', 0, b'Usage: quellmark'),
                 ('--version', 0, b'quellmark '), ('/V', 0, b'quellmark '),
                 ('/v', 0, b'quellmark '), ('/Version', 0, b'quellmark '),
                 ('-x', 2, English('quellmark: unknown option -x (see quellmark --help)\n')),
                 ('--bogus', 2,
                  English('quellmark: unknown option --bogus (see quellmark --help)\n'))]
        for option, expected_status, start in cases:
            with self.subTest(option):
                folder = self.MakeFolder({'page.html': PAGE})
                output, status = self.RunProgram(folder, [option, 'page.html'], b'yk')
                self.assertEqual(status, expected_status)
                self.assertTrue(output.startswith(start), output)
                self.assertNotIn(b'This program removes', output)
                self.assertEqual(folder.Contents(), {'page.html': PAGE})

    def test_the_windows_spelling_of_the_options(self):
        # Word wraps its tags: only the whole-tag scan cleans word.htm.
        word = b"<p><span lang=EN-US style='a:b;\r\nc:d'>Hi</span></p>\r\n"
        word_cleaned = b'<p>Hi</p>\r\n'
        yes = English(ENGLISH_DISCLAIMER + '>Y\n\n')
        cases = [('/y', ['/y'], ['page.htm'], {'page.htm': CLEANED}),
                 ('/Y', ['/Y'], ['page.htm'], {'page.htm': CLEANED}),
                 ('/yes', ['/yes'], ['page.htm'], {'page.htm': CLEANED}),
                 ('/y /a', ['/y', '/a'], ['word.htm'], {'word.htm': word_cleaned}),
                 ('/ALL /y', ['/ALL', '/y'], ['word.htm'], {'word.htm': word_cleaned}),
                 ('a path from the drive root', ['/y'], ['@/page.htm'], {'page.htm': CLEANED})]
        for name, options, pages, after in cases:
            with self.subTest(name):
                folder = self.MakeFolder({'page.htm': PAGE, 'word.htm': word})
                pages = [p.replace('@', os.path.abspath(folder.path)) for p in pages]
                # No key is piped in: /y answers and no closing key is awaited.
                output, status = self.RunProgram(folder, options + pages, b'')
                self.assertEqual(status, 0, output)
                self.assertTrue(output.startswith(yes), output)
                self.assertIn(Job(pages[0], '1 tags have been removed.'), output)
                self.assertNotIn(English(ENGLISH_CLOSING), output)
                contents = folder.Contents()
                for page, data in after.items():
                    self.assertEqual(contents[page], data, page)

    def test_check_and_quiet_are_spelt_with_a_slash_too(self):
        folder = self.MakeFolder({'page.htm': PAGE})
        output, status = self.RunProgram(folder, ['/C', 'page.htm'], b'')
        self.assertEqual(status, 1, output)
        self.assertTrue(output.startswith(English('page.htm: 1 language tags\n')), output)
        self.assertEqual(folder.Contents()['page.htm'], PAGE)
        output, status = self.RunProgram(folder, ['/y', '/quiet', 'page.htm'], b'')
        self.assertEqual((status, output), (0, b''))
        self.assertEqual(folder.Contents()['page.htm'], CLEANED)

    def test_after_a_double_dash_a_slash_name_is_a_page(self):
        folder = self.MakeFolder({'y': PAGE, 'page.htm': PAGE})
        # /y names the drive's root, where no such file is: a path that does
        # not open, not the option.
        output, status = self.RunProgram(folder, ['--yes', '--', '/y', 'page.htm'], b'')
        self.assertEqual(status, 1, output)
        self.assertIn(English('Could not open /y (') , output)
        self.assertIn(Job('page.htm', '1 tags have been removed.'), output)

    def test_the_line_end_options_are_spelt_with_a_slash_too(self):
        lf = b'<p><span lang="en">a</span></p>\n'
        cases = [('/crlf', b'<p>a</p>\r\n'), ('/CRLF', b'<p>a</p>\r\n'),
                 ('/keep-line-ends', b'<p>a</p>\n'), ('/Keep-Line-Ends', b'<p>a</p>\n')]
        for option, cleaned in cases:
            with self.subTest(option):
                folder = self.MakeFolder({'page.htm': lf})
                output, status = self.RunProgram(folder, ['/y', option, 'page.htm'], b'')
                self.assertEqual(status, 0, output)
                self.assertNotIn(b'Could not open', output)
                self.assertEqual(folder.Contents()['page.htm'], cleaned)

    def test_a_slash_name_that_names_nothing_stops_the_run_before_it_starts(self):
        for typed in ['/crlff', '/keep-line-end', '/remove-backup']:
            with self.subTest(typed):
                folder = self.MakeFolder({'page.htm': PAGE})
                output, status = self.RunProgram(folder, ['/y', typed, 'page.htm'], b'')
                self.assertEqual(status, 2, output)
                self.assertTrue(output.startswith(English(
                    'quellmark: %s is no option, and nothing has that name: nothing was done' %
                    typed)), output)
                self.assertNotIn(b'This program removes', output)
                self.assertEqual(folder.Contents(), {'page.htm': PAGE})

    def test_a_character_of_two_bytes_on_a_pipe_is_one_key(self):
        # At code page 932 the katakana "pe" is 0x83 0x79: its second byte is
        # no 'y', so the N after it answers.
        if not HasHostLocale('ja_JP.UTF-8'):
            self.skipTest('the host has no ja_JP.UTF-8 locale')
        folder = self.MakeFolder({'page.htm': PAGE})
        output, status = self.RunProgram(folder, ['page.htm'], b'\x83\x79n', 'ja_JP.UTF-8')
        self.assertEqual(status, 0, output)
        self.assertTrue(output.endswith(English('>N\n\n')), output)
        self.assertEqual(folder.Contents(), {'page.htm': PAGE})

    def test_exit_status_follows_the_outcomes(self):
        unended = b'<span lang="en"\r\nstyle=x>b</span>\r\n'
        cases = [('all cleaned', ['page.htm', 'plain.htm'], b'yk', 0, None),
                 ('declined', ['page.htm'], b'n', 0, None),
                 ('no answer', ['page.htm'], b'', 1, None),
                 ('not opened', ['page.htm', 'gone.htm'], b'yk', 1,
                  'Not cleaned (open-failed): gone.htm\n'),
                 ('unended tag', ['broken.htm', 'page.htm'], b'yk', 1,
                  'Not cleaned (unended-tag): broken.htm\n'),
                 ('skipped name only', ['notes.txt'], b'yk', 0, None)]
        for name, arguments, keys, expected_status, failure in cases:
            with self.subTest(name):
                folder = self.MakeFolder({'page.htm': PAGE, 'plain.htm': b'<p>plain\n',
                                          'broken.htm': unended, 'notes.txt': PAGE})
                output, status = self.RunProgram(folder, arguments, keys)
                self.assertEqual(status, expected_status, output)
                if failure is not None:
                    self.assertIn(English('Summary: 2 pages: 1 cleaned, 0 had no language tag,'
                                          ' 1 not cleaned.\nLanguage tags removed: 1.\n' + failure), output)

    def test_the_whole_tag_scan_after_error_minus_one_and_with_all(self):
        # A tag wrapped onto the next line, as Word writes it.
        word = b"<p><span lang=EN-US style='a:b;\r\nc:d'>Hi</span>\x82\xa0</p>\r\n"
        cleaned = b'<p>Hi\x82\xa0</p>\r\n'
        stopped = Job('word.htm', 'Error -1\nLine 1: the tag to remove goes on in the next line.')
        retried = Job('word.htm', '1 tags have been removed.')
        english = English(ENGLISH_WHOLE_TAG_OFFER + '>')
        japanese = ShiftJis(JAPANESE_WHOLE_TAG_OFFER + '>')
        cases = [('Y retries', [], b'yxY', 'C', stopped + english + English('Y\n\n') + retried, 0),
                 ('N leaves the page', [], b'yn', 'C', stopped + english + English('N\n\n'), 1),
                 ('the end of input is N', [], b'y', 'C', stopped + english + English('N\n\n'), 1),
                 ('Japanese', [], b'yy', 'ja_JP.UTF-8',
                  stopped + japanese + English('Y\n\n') + retried, 0),
                 ('--all asks nothing', ['--all'], b'yk', 'C', retried, 0)]
        for name, options, keys, language, after, expected_status in cases:
            with self.subTest(name):
                folder = self.MakeFolder({'word.htm': word})
                output, status = self.RunProgram(folder, options + ['word.htm'], keys, language)
                self.assertEqual(status, expected_status, output)
                self.assertTrue(output.endswith(English('>Y\n\n') + after +
                                                (ShiftJis(JAPANESE_CLOSING) if language != 'C'
                                                 else English(ENGLISH_CLOSING))), output)
                self.assertEqual(ReadBytes(os.path.join(folder.path, 'word.htm')),
                                 cleaned if expected_status == 0 else word)


class HeldFiles(WineTest):
    """Files that another program holds open, and what a file carries."""

    def test_old_backup_survives_a_page_that_another_program_holds(self):
        folder = self.MakeFolder({'page.htm': PAGE, 'page.bak': b'older backup'})
        self.Hold(folder, 'read', 'page.htm')
        output, status = self.RunProgram(folder, ['page.htm'], b'y')
        self.assertEqual(status, 1)
        self.assertIn(English('FILE : page.htm\n1 tags have been removed.\n'
                              'Could not rename the file to page.bak ('), output)
        self.assertIn(English('). The file is unchanged; the cleaned copy is page.tmp\n\n\n'),
                      output)
        self.assertEqual(folder.Contents(), {'page.htm': PAGE, 'page.bak': b'older backup',
                                             'page.tmp': CLEANED})

    def test_a_temporary_file_held_by_another_run_is_left_alone(self):
        # The holder opens it as a run does: no other program may open it.
        folder = self.MakeFolder({'index.htm': PAGE, 'index.tmp': b'the other run\'s copy'})
        self.Hold(folder, 'none', 'index.tmp')
        output, status = self.RunProgram(folder, ['index.htm'], b'y')
        self.assertEqual(status, 1)
        self.assertIn(Job('index.htm', 'index.htm is unchanged: a page of this name is being cleaned'
                          ' by another program, or another run (it holds index.tmp).'), output)
        self.assertEqual(folder.Contents(), {'index.htm': PAGE,
                                             'index.tmp': b'the other run\'s copy'})

    def test_a_read_only_page_stays_read_only_and_its_backup_can_be_replaced(self):
        folder = self.MakeFolder({'ro.htm': PAGE})
        page = os.path.join(folder.path, 'ro.htm')
        os.chmod(page, 0o444)
        second = PAGE.replace(b'Hello', b'Again')
        output, status = self.RunProgram(folder, ['ro.htm'], b'y')
        self.assertIn(Job('ro.htm', '1 tags have been removed.'), output)
        os.chmod(page, 0o644)
        with open(page, 'wb') as f:
            f.write(second)
        os.chmod(page, 0o444)
        output, status = self.RunProgram(folder, ['ro.htm'], b'y')
        self.assertEqual(status, 0)
        self.assertIn(Job('ro.htm', '1 tags have been removed.\nro.bak was replaced with the previous'
                          ' content of this page; what it held before is gone.'), output)
        self.assertEqual(folder.Contents(), {'ro.htm': CLEANED.replace(b'Hello', b'Again'),
                                             'ro.bak': second})
        for name in ('ro.htm', 'ro.bak'):
            self.assertEqual(os.stat(os.path.join(folder.path, name)).st_mode & 0o222, 0, name)

    def test_a_backup_made_earlier_in_the_run_is_kept(self):
        other = PAGE.replace(b'Hello', b'Other')
        folder = self.MakeFolder({'index.htm': PAGE, 'index.html': other})
        output, status = self.RunProgram(folder, ['index.htm', 'index.html'], b'y')
        self.assertEqual(status, 0)
        self.assertIn(Job('index.html', '1 tags have been removed.\nindex.bak holds the backup of'
                          ' another page made in this run; the previous content of this page'
                          ' is index.html.bak'), output)
        self.assertEqual(folder.Contents(), {'index.htm': CLEANED, 'index.bak': PAGE,
                                             'index.html': CLEANED.replace(b'Hello', b'Other'),
                                             'index.html.bak': other})

    def test_restore_gives_each_page_its_original_and_keeps_it_read_only(self):
        # Cleaned in text mode, a page with bare LF line ends gets CR LF ones:
        # its backup still proves to be its original.
        pages = {'index.htm': PAGE, 'index.html': PAGE.replace(b'Hello', b'Other'),
                 'ro.htm': PAGE.replace(b'Hello', b'Fixed')}
        folder = self.MakeFolder(pages)
        os.chmod(os.path.join(folder.path, 'ro.htm'), 0o444)
        names = ['index.htm', 'index.html', 'ro.htm']
        output, status = self.RunProgram(folder, ['--yes', '--quiet'] + names, b'')
        self.assertEqual(status, 0, output)
        self.assertEqual(sorted(folder.Contents()), ['index.bak', 'index.htm', 'index.html',
                                                     'index.html.bak', 'ro.bak', 'ro.htm'])
        before = Snapshot(folder)
        output, status = self.RunProgram(folder, ['--check', '--restore'] + names, b'')
        self.assertEqual((output, status), (English(
            'index.htm: would be restored from index.bak\n'
            'index.html: would be restored from index.html.bak\n'
            'ro.htm: would be restored from ro.bak\n'
            'Check: 3 pages: 3 would be restored, 0 have no backup, 0 would be left as they'
            ' are.\n'), 0))
        self.assertEqual(Snapshot(folder), before)
        output, status = self.RunProgram(folder, ['--yes', '--quiet', '--restore'] + names, b'')
        self.assertEqual((output, status), (English(
            'Restore: 3 pages: 3 restored, 0 had no backup, 0 left as they are.\n\n\n'), 0))
        self.assertEqual(folder.Contents(), pages)
        self.assertEqual(os.stat(os.path.join(folder.path, 'ro.htm')).st_mode & 0o222, 0)

    def test_restore_leaves_a_page_another_program_holds(self):
        folder = self.MakeFolder({'page.htm': CLEANED, 'page.bak': PAGE})
        self.Hold(folder, 'read', 'page.htm')
        output, status = self.RunProgram(folder, ['--yes', '--quiet', '--restore', 'page.htm'], b'')
        self.assertEqual(status, 1, output)
        self.assertTrue(output.startswith(English('page.htm: ')), output)
        self.assertIn(English('Left as it is ('), output)
        self.assertEqual(folder.Contents(), {'page.htm': CLEANED, 'page.bak': PAGE})

    def test_pages_whose_names_differ_in_case_each_keep_their_original(self):
        # Windows takes Page.html and page.html for one name, and so their
        # backup names too. Page.html's file takes Page.bak as a second name
        # and its copy replaces it in one step; page.html's backup goes to
        # the other backup name.
        other = PAGE.replace(b'Hello', b'Other')
        folder = self.MakeFolder({'Page.html': PAGE, 'page.html': other})
        output, status = self.RunProgram(folder, ['Page.html', 'page.html'], b'y')
        self.assertEqual(status, 0, output)
        self.assertIn(Job('page.html', '1 tags have been removed.\npage.bak holds the backup of'
                          ' another page made in this run; the previous content of this page'
                          ' is page.html.bak'), output)
        self.assertEqual(folder.Contents(), {'Page.html': CLEANED, 'Page.bak': PAGE,
                                             'page.html': CLEANED.replace(b'Hello', b'Other'),
                                             'page.html.bak': other})

    def test_a_backup_and_a_copy_without_their_page_are_named_and_restored(self):
        # A cleaning cut off between its two renames: the page is at its
        # backup name, its cleaned copy at the temporary name.
        folder = self.MakeFolder({'page.bak': PAGE, 'page.tmp': CLEANED})
        pair = ('A cleaning of this page was cut off between its two renames: the page as it was'
                ' is page.bak, its cleaned copy page.tmp; --restore puts the page back.\n')
        output, status = self.RunProgram(folder, ['--yes', 'page.htm'], b'')
        self.assertEqual(status, 1, output)
        self.assertIn(English(pair), output)
        output, status = self.RunProgram(folder, ['--yes', '--restore', 'page.htm'], b'')
        self.assertEqual(status, 0, output)
        self.assertIn(English(pair + 'page.htm: restored from page.bak\n'), output)
        self.assertEqual(folder.Contents(), {'page.htm': PAGE, 'page.tmp': CLEANED})


class ConsoleKeys(WineTest):
    """Keys typed on the program's console. Wine gives a program a console
    with input only when it runs on a terminal, so each run is on a
    pseudo-terminal made by script(1)."""

    def Drive(self, folder, steps, arguments, output='out.txt', language='C', program=None):
        """Runs the program (or the command program) under the key driver;
        the program's output and status. Keys typed before the prompt shows
        wait in the console's input, as they do for a user who types ahead."""
        driver = [OPTIONS.wine, OPTIONS.driver, output] + steps + ['--'] + (
            program or [OPTIONS.program])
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

    def test_questions_show_on_the_console_when_the_output_goes_to_a_file(self):
        # quellmark.exe page.html > out.txt in a console window: the questions
        # are shown in the window as well, the reports only in the file.
        folder = self.MakeFolder({'page.html': PAGE})
        output, status = self.Drive(folder, [
            'until:\'N\' key.', 'sleep:300', 'type:y', 'until:PRESS KEY', 'sleep:300',
            'screen:screen.txt', 'running', 'type:k'], ['page.html'])
        self.assertEqual(status, 0)
        self.assertEqual(output, English(ENGLISH_DISCLAIMER + '>Y\n\n') +
                         Job('page.html', '1 tags have been removed.') +
                         English(ENGLISH_CLOSING))
        with open(os.path.join(folder.path, 'screen.txt'), 'rb') as f:
            screen = f.read().decode('utf-8')
        self.assertIn('If you agree with this condition', screen)
        self.assertIn('>Y', screen)
        self.assertIn('PRESS KEY TO CLOSE THE WINDOW.', screen)
        self.assertNotIn('tags have been removed', screen)

    def test_capital_n_ends_at_once(self):
        folder = self.MakeFolder({'page.html': PAGE})
        output, status = self.Drive(folder, ['type:N'], ['page.html'])
        self.assertEqual(status, 0)
        self.assertEqual(output, English(ENGLISH_DISCLAIMER + '>N\n\n'))
        self.assertEqual(folder.Contents(), {'page.html': PAGE})

    def test_a_two_byte_character_typed_answers_no_prompt(self):
        # At code page 932 each of these ends in 0x79, a 'y' when read alone.
        # Wine's _getch gives such a character as one code (Windows' gives
        # its two bytes, which Win32Keys.* takes as one key).
        characters = ['char:%04X' % ord(c) for c in 'ペ楽【']
        self.assertTrue(all(c.encode('cp932')[1:] == b'y' for c in 'ペ楽【'))
        word = b"<p><span lang=EN-US style='a:b;\r\nc:d'>Hi</span></p>\r\n"
        folder = self.MakeFolder({'word.htm': word})
        output, status = self.Drive(folder, characters + [
            'sleep:300', 'running', 'type:y', 'until:' + JAPANESE_WHOLE_TAG_OFFER.splitlines()[-2]]
            + characters + ['sleep:300', 'running', 'type:n', 'until:' + JAPANESE_CLOSING.strip(),
                            characters[0]], ['word.htm'], language='ja_JP.UTF-8')
        # The page stays as it was: the offer was answered N, not by a 'y'.
        self.assertEqual(status, 1, output)
        self.assertTrue(output.startswith(ShiftJis(JAPANESE_DISCLAIMER) + English('>Y\n\n')),
                        output)
        self.assertIn(ShiftJis(JAPANESE_WHOLE_TAG_OFFER) + English('>N\n\n'), output)
        self.assertTrue(output.endswith(ShiftJis(JAPANESE_CLOSING)), output)
        # Error -1 keeps the copy up to the tag, as always.
        contents = folder.Contents()
        self.assertEqual(sorted(contents), ['word.htm', 'word.tmp'])
        self.assertEqual(contents['word.htm'], word)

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
                folder = self.MakeFolder({'notes.txt': PAGE})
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

    def test_a_japanese_name_and_system_error_text_reach_the_console(self):
        # Another program holds the page, so the report carries the
        # system's own text, in Japanese, beside the page's Japanese name.
        name = '日本語.htm'
        folder = self.MakeFolder({name: PAGE})
        self.Hold(folder, 'read', name, 'ja_JP.UTF-8')
        piped, status = self.RunProgram(folder, [name], b'yk', 'ja_JP.UTF-8')
        self.assertEqual(status, 1)
        report = piped.decode('cp932').replace('\r\n', '\n')
        start = report.index('FILE : ' + name)
        end = report.index('the cleaned copy is 日本語.tmp\n', start)
        job = report[start:end]
        error = job[job.index('日本語.bak (') + 9:job.index(').')]
        self.assertTrue(any(ord(c) > 0x7f for c in error), job)
        for code_page in ('932', '65001'):
            with self.subTest(code_page):
                screen = os.path.join(folder.path, 'screen.txt')
                _, status = self.Drive(folder, [
                    'codepage:' + code_page, 'type:y', 'until:the cleaned copy is',
                    'sleep:500', 'screen:' + screen, 'type:k'], [name], output='-',
                    language='ja_JP.UTF-8')
                self.assertEqual(status, 1)
                with open(screen, 'rb') as f:
                    text = f.read().decode('utf-8')
                os.remove(screen)
                # Long lines wrap on the screen: the characters are compared.
                self.assertIn(''.join(job.split()), ''.join(text.split()))

    def test_ctrl_c_mid_page_ends_the_run_and_deletes_its_temporary(self):
        # Large enough to be in the middle of its cleaning when the key comes.
        line = b'<p><span lang="en-us">Hello</span> world, and some text beside it</p>\n'
        page = line * (200 * 1024 * 1024 // len(line))
        for name, language in (('big.html', 'C'), ('café big.html', 'ja_JP.UTF-8')):
            with self.subTest(name):
                folder = self.MakeFolder({name: page})
                path = WindowsPath(os.path.join(folder.path, name))
                # Started with a wide command line: café is no 932 name.
                starter = [OPTIONS.starter, Escaped(OPTIONS.program_windows), Escaped(path)]
                output, status = self.Drive(folder, [
                    'type:y', 'exists:*.tmp', 'ctrlc'], [], language=language, program=starter)
                # Ended mid-page (Wine's exit status for it is 0, Windows' 0xC000013A),
                # not by the driver's time running out.
                self.assertNotIn(status, (1, 124), output)
                self.assertIn(b'FILE : ', output)
                self.assertNotIn(b'tags have been removed', output)
                self.assertEqual(sorted(os.listdir(folder.path)), [name])
                self.assertTrue(ReadBytes(os.path.join(folder.path, name)) == page)


def HasHostLocale(name):
    """Wine reads host file names and arguments in the host locale's
    character set; without the locale installed it cannot read them."""
    listed = subprocess.run(['locale', '-a'], stdout=subprocess.PIPE).stdout.decode()
    wanted = name.lower().replace('-', '')
    return any(line.lower().replace('-', '') == wanted for line in listed.split())


def SavedLog(text, language):
    """A report as a saved log holds it: each character in the system's code
    page, every one that it cannot hold as <U+XXXX>."""
    code_page = 'cp932' if language.startswith('ja_JP') else 'cp1252'
    out = b''
    for c in text:
        try:
            out += c.encode(code_page)
        except UnicodeEncodeError:
            out += ('<U+%04X>' % ord(c)).encode()
    return out


def Escaped(text):
    """A Windows text for start_program: each UTF-16 unit beyond ASCII as {U+XXXX}."""
    units = text.encode('utf-16-le')
    out = ''
    for i in range(0, len(units), 2):
        unit = units[i] | units[i + 1] << 8
        out += chr(unit) if unit < 0x80 else '{U+%04X}' % unit
    return out


class StartedTest(WineTest):
    def Start(self, folder, names, language, options=()):
        """Starts the program through CreateProcessW, as Explorer starts it
        for a drop, on the full Windows paths of names."""
        if not HasHostLocale(language):
            self.skipTest('the host has no %s locale (localedef -i %s -f UTF-8 %s)' %
                          (language, language.split('.')[0], language))
        paths = [WindowsPath(os.path.join(folder.path, name)) for name in names]
        run = subprocess.run([OPTIONS.wine, OPTIONS.starter, Escaped(OPTIONS.program_windows)] +
                             list(options) + [Escaped(p) for p in paths], input=b'yk',
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, cwd=folder.path,
                             timeout=RUN_TIMEOUT, env=WineEnvironment(language))
        return run.stdout, run.returncode, paths


class Names(StartedTest):
    """Names the system code page cannot hold, started through CreateProcessW
    as Explorer starts a program for a drop, with a look-alike sibling that
    a substituted name would reach."""

    def test_a_name_the_code_page_cannot_hold_cleans_that_file_and_no_look_alike(self):
        # name, its look-alike, the system; the report, saved, is in the
        # system's code page, the characters it cannot hold as <U+XXXX>.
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
                report = SavedLog('FILE : %s\r\n1 tags have been removed.\r\n\r\n\r\n' % path,
                                  language)
                self.assertIn(report, output)
                self.assertIn(b'<U+', report)
                stem = name[:name.rindex('.')]
                expected = {name: CLEANED, stem + '.bak': PAGE}
                if sibling:
                    expected[sibling] = PAGE
                self.assertEqual(folder.Contents(), expected)

    def test_the_length_limit_counts_characters_not_bytes(self):
        # Each Korean character is one unit of the wide calls and three bytes
        # of UTF-8: a path of 259 units is far beyond 260 bytes.
        folder = self.MakeFolder({})
        korean = '한국어문서' * 12
        base = WindowsPath(folder.path) + '\\' + korean + '\\'
        fits = 'p' * (259 - len(base) - 4) + '.htm'
        too_long = 'q' * (260 - len(base) - 4) + '.htm'
        for name in (fits, too_long):
            path = os.path.join(folder.path, korean, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, 'wb') as f:
                f.write(PAGE)
        self.assertEqual([len(base + name) for name in (fits, too_long)], [259, 260])
        output, status, paths = self.Start(folder, [korean + '/' + fits, korean + '/' + too_long],
                                           'ja_JP.UTF-8')
        self.assertEqual(status, 1, output)
        self.assertIn(SavedLog(
            'FILE : %s\r\n1 tags have been removed.\r\n\r\n\r\n'
            'FILE : %s\r\nThe path is too long: it and its .tmp and .bak names must be'
            ' shorter than 260 characters. The file is unchanged.\r\n' %
            (base + fits, base + too_long), 'ja_JP'), output)
        self.assertEqual(folder.Contents(), {
            korean + '/' + fits: CLEANED, korean + '/' + fits[:-4] + '.bak': PAGE,
            korean + '/' + too_long: PAGE})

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

    def test_a_folder_walk_reaches_every_name_and_no_look_alike(self):
        # On a Japanese system: café and a Greek name sit beside the
        # look-alikes a substituted name would reach, and a subfolder has a
        # Korean name. Names the code page holds come first, in byte order,
        # then the others, in byte order of their UTF-8. The saved reports
        # are all in the code page, never UTF-8 among Shift-JIS.
        files = {'site/cafe.html': PAGE, 'site/café.html': PAGE, 'site/Ελληνικά.htm': PAGE,
                 'site/Ελληνικα.htm': b'<p>plain\n', 'site/한국어/안녕.html': PAGE,
                 'site/sub/日本語.htm': PAGE}
        folder = self.MakeFolder(files)
        output, status, (site,) = self.Start(folder, ['site'], 'ja_JP.UTF-8')
        self.assertEqual(status, 0)
        reports = [(site + '\\cafe.html', '1 tags have been removed.'),
                   (site + '\\Ελληνικα.htm', 'No tag has been removed.'),
                   (site + '\\café.html', '1 tags have been removed.'),
                   (site + '\\Ελληνικά.htm', '1 tags have been removed.'),
                   (site + '\\sub\\日本語.htm', '1 tags have been removed.'),
                   (site + '\\한국어\\안녕.html', '1 tags have been removed.')]
        expected = b''.join(SavedLog('FILE : %s\r\n%s\r\n\r\n\r\n' % (path, report), 'ja_JP')
                            for path, report in reports)
        self.assertIn(SavedLog('café', 'ja_JP'), b'caf<U+00E9>')
        output.decode('cp932')
        self.assertIn(expected, output)
        self.assertEqual(output.count(b'FILE : '), len(reports))
        after = dict(files)
        for name in ('cafe', 'café', 'Ελληνικά', 'sub/日本語', '한국어/안녕'):
            page = [n for n in files if n.startswith('site/' + name + '.')][0]
            after[page] = CLEANED
            after['site/%s.bak' % name] = PAGE
        self.assertEqual(folder.Contents(), after)


def Snapshot(folder):
    """Every file below with its bytes and its modification time."""
    snapshot = {}
    for name, data in folder.Contents().items():
        snapshot[name] = (data, os.stat(os.path.join(folder.path, name)).st_mtime_ns)
    return snapshot


def Patched(pages, diff):
    """The pages after patch -p0 has applied diff to a copy of them."""
    copy = Folder(pages)
    try:
        run = subprocess.run(['patch', '-p0', '-s', '--no-backup-if-mismatch'], input=diff,
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, cwd=copy.path,
                             timeout=RUN_TIMEOUT)
        if run.returncode != 0:
            raise AssertionError('patch failed: %r' % run.stdout)
        return copy.Contents()
    finally:
        copy.Remove()


class Preview(StartedTest):
    """--check and --diff: the lines in the console writer's text mode, the
    diff with the page's own bytes, and nothing of the folder touched."""

    CRLF = b'<p><span lang="en-us">Hello</span> world</p>\r\n\x82\xa0\r\n'
    CRLF_CLEANED = b'<p>Hello world</p>\r\n\x82\xa0\r\n'
    WORD = b"<p><span lang=EN-US style='a:b;\r\nc:d'>Hi</span>\x82\xa0</p>\r\n"
    WORD_CLEANED = b'<p>Hi\x82\xa0</p>\r\n'

    def test_check_and_diff_change_nothing_and_the_diff_applies(self):
        pages = {'a.htm': self.CRLF, 'lf.html': PAGE, 'word.htm': self.WORD,
                 'plain.htm': b'<p>plain\r\n'}
        folder = self.MakeFolder(pages)
        before = Snapshot(folder)
        lines = English('a.htm: 1 language tags\n'
                        'lf.html: 1 language tags\n'
                        'word.htm: 1 language tags (whole-tag scan: the line scan ends in'
                        ' "Error -1")\n')
        total = English('Check: 4 pages: 3 would be cleaned (3 language tags), 1 have no'
                        ' language tag, 0 could not be cleaned.\n')
        names = ['a.htm', 'lf.html', 'plain.htm', 'word.htm']
        output, status = self.RunProgram(folder, ['--check'] + names, b'')
        self.assertEqual((output, status), (lines + total, 1))
        self.assertEqual(Snapshot(folder), before)

        output, status = self.RunProgram(folder, ['--diff'] + names, b'')
        self.assertEqual(status, 1)
        self.assertIn(b'--- a.htm\n+++ a.htm\n@@ -1,2 +1,2 @@\n-<p><span lang="en-us">Hello</span>'
                      b' world</p>\r\n+<p>Hello world</p>\r\n \x82\xa0\r\n', output)
        self.assertTrue(output.endswith(total), output)
        self.assertEqual(Snapshot(folder), before)
        after = dict(pages)
        after.update({'a.htm': self.CRLF_CLEANED, 'lf.html': CLEANED, 'word.htm': self.WORD_CLEANED})
        self.assertEqual(Patched(pages, output), after)

    def test_a_page_below_folders_is_named_with_slashes_in_the_diff_header(self):
        pages = {'site/sub/a.htm': PAGE}
        folder = self.MakeFolder(pages)
        output, status = self.RunProgram(folder, ['--diff', 'site'], b'')
        self.assertEqual(status, 1, output)
        self.assertIn(b'--- site/sub/a.htm\n+++ site/sub/a.htm\n', output)
        self.assertEqual(Patched(pages, output), {'site/sub/a.htm': CLEANED})

    def test_a_name_outside_the_code_page_as_the_console_writer_shows_it(self):
        folder = self.MakeFolder({'café.html': self.CRLF})
        before = Snapshot(folder)
        output, status, (path,) = self.Start(folder, ['café.html'], 'ja_JP.UTF-8', ['--check'])
        self.assertEqual(status, 1, output)
        self.assertTrue(output.startswith(SavedLog('%s: 1 language tags\r\n' % path, 'ja_JP.UTF-8')),
                        output)
        output, status, (path,) = self.Start(folder, ['café.html'], 'ja_JP.UTF-8', ['--diff'])
        self.assertEqual(status, 1)
        # The header names the page as the log does, with '/' for patch.
        header = path.replace('\\', '/')
        self.assertIn(SavedLog('--- %s\n+++ %s\n@@ -1,2 +1,2 @@\n' % (header, header), 'ja_JP.UTF-8'),
                      output)
        self.assertEqual(Snapshot(folder), before)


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
            Job(base + '\\c.htm', 'No tag has been removed.') +
            English('Summary: 3 pages: 2 cleaned, 1 had no language tag, 0 not cleaned.\nLanguage tags removed: 2.\n\n\n') +
            self.Closing()), output)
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
            Job('Q:\\r2.htm', '1 tags have been removed.') +
            English('Summary: 2 pages: 2 cleaned, 0 had no language tag, 0 not cleaned.\nLanguage tags removed: 2.\n\n\n') +
            self.Closing()), output)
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
    parser.add_argument('--holder', required=True)
    parser.add_argument('--starter', required=True)
    parser.add_argument('--short-name', required=True)
    parser.add_argument('group', choices=['Arguments', 'Scripts', 'ConsoleKeys', 'Names', 'Dialog',
                                          'HeldFiles', 'Preview'])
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
