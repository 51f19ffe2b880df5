#!/usr/bin/python3
"""trelvo-cli as a whole program: fed a script through a pipe, and typed at
through a pseudo-terminal, against real and scripted pyftpdlib servers on
loopback.

  cli_terminal_test.py TRELVO_CLI SERVERS_DIR [unittest arguments]
"""
import calendar
import glob
import os
import random
import shutil
import signal
import socket
import stat
import subprocess
import sys
import tempfile
import termios
import threading
import time
import unittest

import pexpect

CLI = None
SERVERS = None
PYTHON = "/usr/bin/python3"
PASSWORD = "secret"


def start_server(root, handler=None, options=None, low_port=False, anonymous=False):
    """A pyftpdlib server on 127.0.0.1 for user bob; its process and port.
    A typed OPEN reaches ports up to 9999 only: low_port picks one there."""
    base = [PYTHON, "-u", os.path.join(SERVERS, "ftpserver.py"), "--root", root,
            "--user", "bob:" + PASSWORD]
    if anonymous:
        base.append("--anonymous")
    if handler:
        base += ["--handler", handler]
    for key, value in (options or {}).items():
        base += ["--option", "%s=%s" % (key, value)]
    for _ in range(50):
        command = list(base)
        if low_port:
            command += ["--port", str(random.randint(2100, 9999))]
        proc = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                text=True)
        line = proc.stdout.readline()
        if line.startswith("PORT "):
            return proc, int(line.split()[1])
        proc.wait(timeout=10)
    raise RuntimeError("no test server")


def stop(proc):
    proc.stdout.close()
    proc.terminate()
    try:
        proc.wait(timeout=10)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait()


def free_port():
    """A loopback port nothing listens on."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def start_vsftpd(root, *extra):
    """vsftpd (anonymous, uploads in "upload") on 127.0.0.1; its process and port."""
    proc = subprocess.Popen(["bash", os.path.join(SERVERS, "vsftpd.sh"), "--root", root] +
                            list(extra), stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                            text=True)
    line = proc.stdout.readline()
    if not line.startswith("PORT "):
        stop(proc)
        raise RuntimeError("vsftpd did not start")
    return proc, int(line.split()[1])


def make_certificate(folder):
    """A self-signed certificate for 127.0.0.1 and its key, made with openssl."""
    cert, key = os.path.join(folder, "cert.pem"), os.path.join(folder, "key.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                    "ec_paramgen_curve:P-256", "-nodes", "-days", "2", "-subj", "/CN=trelvo-test",
                    "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out", cert],
                   check=True, capture_output=True)
    return cert, key


class CliCase(unittest.TestCase):
    def setUp(self):
        self.top = tempfile.mkdtemp(prefix="trelvo-cli-test-")
        self.remote = os.path.join(self.top, "remote")
        self.local = os.path.join(self.top, "local")
        self.state = os.path.join(self.top, "state")
        self.log = os.path.join(self.top, "commands.log")
        for d in (self.remote, self.local):
            os.mkdir(d)
        self.servers = []

    def tearDown(self):
        for proc in self.servers:
            stop(proc)
        shutil.rmtree(self.top, ignore_errors=True)

    def server(self, handler="cli_handlers.py:RecordingHandler", options=None, **kw):
        opts = {"log": self.log}
        opts.update(options or {})
        proc, port = start_server(self.remote, handler, opts, **kw)
        self.servers.append(proc)
        return port

    def env(self):
        env = {k: v for k, v in os.environ.items() if not k.startswith("LC_") and k != "LANG"}
        env.update(PW=PASSWORD, XDG_STATE_HOME=self.state, HOME=self.top, TERM="xterm",
                   XDG_CONFIG_HOME=os.path.join(self.top, "config"))
        return env

    def vsftpd(self, *extra):
        if os.geteuid() != 0:
            self.skipTest("vsftpd needs root")
        proc, port = start_vsftpd(self.remote, *extra)
        self.servers.append(proc)
        return port

    def sent(self):
        """The command lines the server received."""
        if not os.path.exists(self.log):
            return []
        with open(self.log, "rb") as f:
            return f.read().decode("utf-8", "surrogateescape").splitlines()

    def put_remote(self, name, data):
        path = os.path.join(self.remote, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)

    def put_local(self, name, data):
        path = os.path.join(self.local, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)

    def read(self, *parts):
        with open(os.path.join(*parts), "rb") as f:
            return f.read()

    def run_cli(self, args, script, timeout=60, extra_env=None):
        env = self.env()
        env.update(extra_env or {})
        return subprocess.run([CLI] + args, input=script.encode(), cwd=self.local,
                              env=env, capture_output=True, timeout=timeout)

    def login_args(self, port):
        return ["--user", "bob", "--password-env", "PW", "127.0.0.1", str(port)]


# Bytes an ASCII transfer would change.
BINARY = bytes(range(256)) * 64 + b"\r\n\n\r" * 100


class Script(CliCase):
    """Scripts fed through a pipe."""

    def test_the_login_takes_no_line_of_the_script(self):
        self.put_remote("big.bin", BINARY)
        port = self.server()
        run = self.run_cli(self.login_args(port), "type\nget big.bin\n")
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertRegex(run.stdout.decode(),
                         r"\ALogin Successful   \nTransfer Type is Binary     \n"
                         r"Get Successful: big\.bin \(16784 bytes in [0-9]+\.[0-9]{2} s, "
                         r"[0-9.]+ (B|KiB|MiB|GiB)/s\)\n\Z")
        self.assertEqual(self.read(self.local, "big.bin"), BINARY)
        sent = self.sent()
        self.assertFalse([line for line in sent if line.upper().startswith("ACCT")])
        self.assertIn("TYPE I", sent)
        self.assertIn("RETR big.bin", sent)

        run = self.run_cli(["--ascii"] + self.login_args(port), "type\n")
        self.assertIn(b"Transfer Type is ASCII", run.stdout)

    def test_an_account_only_when_the_server_asks(self):
        port = self.server("cli_handlers.py:RecordingAccountHandler")
        run = self.run_cli(self.login_args(port), "pwd\n")
        self.assertIn(b"--account", run.stderr)
        self.assertIn(b'"open 127.0.0.1 %d" failed: the script ends here' % port, run.stderr)
        self.assertEqual(run.returncode, 1)
        self.assertFalse([line for line in self.sent() if line.startswith("ACCT")])

        run = self.run_cli(["--account", "ledger"] + self.login_args(port), "pwd\n")
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertIn(b"Login Successful", run.stdout)
        self.assertIn("ACCT ledger", self.sent())

    def test_a_name_conversion_takes_no_line_of_the_script(self):
        port = self.server()
        run = self.run_cli(self.login_args(port), "-get a:b\npwd\n")
        self.assertIn(b"not fetched", run.stderr)
        self.assertIn(b'257 "/" is the current directory.', run.stdout)
        self.assertNotIn("RETR a:b", self.sent())

    def test_server_text_cannot_drive_the_terminal(self):
        self.put_remote("evil\x1b[2J.txt", b"x")
        port = self.server("cli_handlers.py:EscapeHandler")
        run = self.run_cli(self.login_args(port), "pwd\nls\nget nothing\n")
        for control in (b"\x1b", b"\x07", b"\x9b"):
            self.assertNotIn(control, run.stdout)
            self.assertNotIn(control, run.stderr)
        self.assertIn(b'257 "/^[]0;pwned^G^[[2J^[]52;c;cHduZWQ=^G" is the current directory.',
                      run.stdout)
        self.assertIn(b"evil^[[2J.txt", run.stdout)

    def test_ports(self):
        port = self.server()
        self.assertGreater(port, 9999)  # the program argument takes any port
        run = self.run_cli(self.login_args(port), "pwd\n")
        self.assertIn(b"257", run.stdout)
        for bad in ("0", "65536", "x21", "99999999999"):
            run = self.run_cli(["127.0.0.1", bad], "")
            self.assertEqual(run.returncode, 2, bad)
            self.assertIn(b"1 to 65535", run.stderr)
        refused = free_port()
        run = self.run_cli([], "open 127.0.0.1 %d\n" % (refused + 100000))
        self.assertIn(b"port 21 used", run.stderr)

    def test_quoted_names_with_blanks_and_hyphens(self):
        self.put_remote("backup-2024.tar", b"tar")
        self.put_local("my file.txt", b"mine")
        port = self.server()
        run = self.run_cli(self.login_args(port),
                           'get "backup-2024.tar"\nput "my file.txt"\n'
                           'rename "my file.txt" "your-file.txt"\n')
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(self.read(self.local, "backup-2024.tar"), b"tar")
        self.assertEqual(self.read(self.remote, "your-file.txt"), b"mine")

    def test_a_script_replaces_a_local_file_without_asking(self):
        self.put_remote("notes with spaces.txt", b"newer")
        self.put_local("notes with spaces.txt", b"older")
        port = self.server()
        run = self.run_cli(self.login_args(port), 'get "notes with spaces.txt"\npwd\n')
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(run.stderr, b"")
        self.assertIn(b"Get Successful", run.stdout)
        self.assertEqual(self.read(self.local, "notes with spaces.txt"), b"newer")

    def test_bye_and_quit_leave_and_close_stays(self):
        port = self.server()
        for word in ("bye", "quit", "BYE"):
            run = self.run_cli(self.login_args(port), word + "\npwd\n")
            self.assertEqual(run.returncode, 0, run.stderr)
            self.assertTrue(run.stdout.endswith(b"Remote Connection closed, Bye       \n"))
        self.assertNotIn("PWD", self.sent())
        run = self.run_cli([], "quit\npwd\n")
        self.assertEqual((run.returncode, run.stdout, run.stderr), (0, b"", b""))
        run = self.run_cli(self.login_args(port), "close\npwd\n")
        self.assertIn(b"Connect to host before executing this command", run.stderr)

    def test_local_commands_and_several_files(self):
        for name in ("a.txt", "b.txt", "c.bin", "gone.dat"):
            self.put_remote(name, name.encode())
        os.mkdir(os.path.join(self.remote, "olddir"))
        self.put_local("sub/x.dat", b"x")
        self.put_local("sub/y.dat", b"y")
        port = self.server()
        run = self.run_cli(self.login_args(port),
                           "lcd sub\nlpwd\n!echo shell-ran > marker.txt\n?\nhash\n"
                           "passive\npassive off\nmkdir newdir\nmput *.dat\nmget *.txt\n"
                           "delete gone.dat\nrmdir olddir\n")
        self.assertEqual(run.returncode, 0, run.stderr)
        out = run.stdout.decode()
        self.assertIn("Local directory: " + os.path.join(self.local, "sub") + "\n", out)
        self.assertIn("mget PATTERN", out)
        self.assertIn("Passive mode: on", out)
        self.assertIn("Passive mode: off", out)
        self.assertEqual(out.count("Get Successful"), 2)
        self.assertEqual(out.count("Put Successful"), 2)
        sub = os.path.join(self.local, "sub")
        self.assertEqual(sorted(os.listdir(sub)),
                         ["a.txt", "b.txt", "marker.txt", "x.dat", "y.dat"])
        self.assertEqual(self.read(sub, "marker.txt"), b"shell-ran\n")
        self.assertEqual(self.read(self.remote, "y.dat"), b"y")
        self.assertEqual(sorted(os.listdir(self.remote)),
                         ["a.txt", "b.txt", "c.bin", "newdir", "x.dat", "y.dat"])
        sent = [line.split(" ")[0].upper() for line in self.sent()]
        for word in ("LCD", "LPWD", "!ECHO", "?", "HASH", "PASSIVE", "MGET", "MPUT", "DELETE"):
            self.assertNotIn(word, sent)
        for line in ("DELE gone.dat", "MKD newdir", "RMD olddir", "STOR x.dat", "RETR a.txt"):
            self.assertIn(line, self.sent())

    def test_mget_skips_folders_size_and_modtime(self):
        self.put_remote("a.txt", b"alpha")
        self.put_remote("docs.txt/inner.txt", b"a folder whose name matches")
        when = calendar.timegm((2026, 12, 15, 7, 36, 38))
        os.utime(os.path.join(self.remote, "a.txt"), (when, when))
        port = self.server()
        run = self.run_cli(self.login_args(port),
                           "mget *.txt\nsize a.txt\nmodtime a.txt\n-size missing.txt\n"
                           "ascii\n-size a.txt\n-modtime docs.txt\n",
                           extra_env={"TZ": "CET-1CEST,M3.5.0,M10.5.0/3"})
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertRegex(run.stdout.decode(),
                         r"\ALogin Successful   \n"
                         r"Get Successful: a\.txt \(5 bytes in [0-9.]+ s, [0-9.]+ [KMG]?i?B/s\)\n"
                         r"a\.txt: 5 bytes\n"
                         r"a\.txt: 2026-12-15 08:36:38\n"
                         r"Transfer Type is ASCII     \n\Z")
        errors = run.stderr.decode()
        self.assertIn("trelvo-cli: size: the server refused SIZE for missing.txt: 550 ", errors)
        self.assertIn("trelvo-cli: size: the server refused SIZE for a.txt: "
                      "550 SIZE not allowed in ASCII mode.", errors)
        self.assertIn("trelvo-cli: modtime: the server refused MDTM for docs.txt: 550 ", errors)
        self.assertNotIn("RETR docs.txt", self.sent())
        self.assertFalse(os.path.exists(os.path.join(self.local, "docs.txt")))

    def test_mget_tries_every_name_when_the_long_listing_is_refused(self):
        self.put_remote("a.txt", b"alpha")
        os.mkdir(os.path.join(self.remote, "docs"))
        port = self.server("cli_handlers.py:NoLongListingHandler")
        run = self.run_cli(self.login_args(port), "-mget *\n")
        self.assertIn(b"Unable to get file(s)", run.stdout)
        self.assertEqual(self.read(self.local, "a.txt"), b"alpha")
        self.assertIn("RETR docs", self.sent())

    def test_a_failed_get_says_why_once(self):
        port = self.server()
        run = self.run_cli(self.login_args(port), "get nothing.bin\n")
        self.assertNotEqual(run.returncode, 0)
        both = run.stdout + run.stderr
        self.assertEqual(both.count(b"Unable to get file(s)"), 1)
        self.assertIn(b"trelvo-cli: 550 ", run.stderr)

    def test_why_a_connection_failed(self):
        cases = [("127.0.0.1", str(free_port()), [], b"connection refused"),
                 ("no-such-host.invalid", "21", [], b"unknown host")]
        with socket.socket() as silent, socket.socket() as flood:
            # Takes connections but never greets.
            silent.bind(("127.0.0.1", 0))
            silent.listen(5)
            cases.append(("127.0.0.1", str(silent.getsockname()[1]), ["--timeout", "1"],
                          b"time-out: no answer within 1 s"))
            # Greets with "wait" replies and never with a greeting.
            flood.bind(("127.0.0.1", 0))
            flood.listen(5)

            def send_flood():
                peer, _ = flood.accept()
                with peer:
                    try:
                        while True:
                            peer.sendall(b"120 wait\r\n" * 1000)
                    except OSError:
                        pass

            threading.Thread(target=send_flood, daemon=True).start()
            cases.append(("127.0.0.1", str(flood.getsockname()[1]), [],
                          b"the server sent replies without end"))
            for host, port, extra, reason in cases:
                run = self.run_cli(extra + [host, port], "")
                self.assertIn(b"Unable to connect to host :" + host.encode() + b"\ntrelvo-cli: " +
                              reason, run.stderr)

    def test_names_keep_their_bytes_and_show_as_utf8(self):
        utf8, latin1 = "grüß-名前.txt".encode(), b"caf\xe9.txt"
        self.put_remote(utf8.decode(), b"utf8 name")
        with open(os.path.join(self.remote.encode(), latin1), "wb") as f:
            f.write(b"latin1 name")
        self.put_local("été.txt", b"upload")
        port = self.vsftpd("--utf8")
        run = self.run_cli(["--user", "anonymous", "--password-env", "PW", "127.0.0.1", str(port)],
                           "ls\nget \"grüß-名前.txt\"\nmget caf*\ncd upload\nput été.txt\n"
                           "rename été.txt €uro.txt\nls\n")
        self.assertEqual(run.returncode, 0, run.stderr)
        # Shown as UTF-8; the byte that is not UTF-8 visibly escaped.
        self.assertIn(utf8 + b" \n", run.stdout)
        self.assertIn(b"caf\\xE9.txt \n", run.stdout)
        self.assertIn("€uro.txt \n".encode(), run.stdout)
        # Fetched, stored and renamed under the very same bytes.
        self.assertEqual(self.read(self.local.encode(), utf8), b"utf8 name")
        self.assertEqual(self.read(self.local.encode(), latin1), b"latin1 name")
        self.assertEqual(self.read(self.remote, "upload", "€uro.txt"), b"upload")
        self.assertEqual(os.listdir(os.path.join(self.remote, "upload")), ["€uro.txt"])

    def test_a_stall_is_reported_as_a_time_out(self):
        port = self.server("cli_handlers.py:StallingRetrHandler", {"stall": "5"})
        run = self.run_cli(["--timeout", "1"] + self.login_args(port), "get big.bin\n")
        self.assertIn(b"Connection was closed by host, please connect again", run.stdout)
        self.assertIn(b"time-out", run.stderr)
        self.assertEqual(os.listdir(self.local), [])


class Signals(CliCase):
    """A download ended by a signal keeps the part it fetched when the
    server told the file's size, and `reget` fetches only the rest; a part
    that could not be resumed goes."""

    def interrupted_get(self, sig, fetched):
        """`get big.bin` from a server that stalls after 64 KiB, ended by
        `sig` once the part file holds `fetched` bytes."""
        port = self.server("cli_handlers.py:StallingRetrHandler", {"stall": "30"})
        proc = subprocess.Popen([CLI, "--timeout", "2"] + self.login_args(port),
                                stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL, cwd=self.local, env=self.env())
        proc.stdin.write(b"get big.bin\n")
        proc.stdin.close()
        part = os.path.join(self.local, "big.bin.trelvo-part")
        deadline = time.time() + 60
        while not (os.path.exists(part) and os.path.getsize(part) == fetched):
            self.assertLess(time.time(), deadline, "no download started")
            time.sleep(0.05)
        proc.send_signal(sig)
        proc.wait(timeout=30)
        stop(self.servers.pop())

    def test_a_signal_keeps_a_part_that_reget_resumes(self):
        data = b"x" * 65536 + bytes(range(256)) * 512  # the stalling server's first 64 KiB
        self.put_remote("big.bin", data)
        for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
            with self.subTest(signal=sig):
                self.interrupted_get(sig, 65536)
                self.assertEqual(sorted(os.listdir(self.local)),
                                 ["big.bin.trelvo-part", "big.bin.trelvo-part.info"])
                port = self.server()
                run = self.run_cli(self.login_args(port), "reget big.bin\n")
                self.assertEqual(run.returncode, 0, run.stderr)
                self.assertEqual(self.read(self.local, "big.bin"), data)
                self.assertEqual(os.listdir(self.local), ["big.bin"])
                with open(self.log, encoding="utf-8") as f:
                    self.assertIn("REST 65536\n", f.read())
                stop(self.servers.pop())
                os.remove(os.path.join(self.local, "big.bin"))
                os.remove(self.log)

    def test_a_part_that_cannot_be_resumed_goes(self):
        # No such file: the server tells no size, so nothing could be resumed.
        self.interrupted_get(signal.SIGTERM, 65536)
        self.assertEqual(os.listdir(self.local), [])


class Terminal(CliCase):
    """Typed at through a pseudo-terminal."""

    def spawn(self, args):
        # Generous: a loaded machine running the sanitizer build is slow to
        # answer, and a prompt that never comes fails the test either way.
        child = pexpect.spawn(CLI, args, cwd=self.local, env=self.env(), timeout=60,
                              dimensions=(24, 200))
        self.addCleanup(child.close, force=True)
        return child

    def wait_for_line_editor(self, child):
        """Until the line editor has the terminal out of canonical mode."""
        deadline = time.time() + 20
        while termios.tcgetattr(child.child_fd)[3] & termios.ICANON:
            self.assertLess(time.time(), deadline, "the line editor never took the terminal")
            time.sleep(0.01)

    def test_ctrl_c_and_ctrl_d_at_the_login_prompts(self):
        port = self.server(low_port=True)
        child = self.spawn(["127.0.0.1", str(port)])
        child.expect("User Name:")
        child.sendline("bob")
        child.expect("Password:")
        child.sendintr()
        child.expect("ftp>")
        # Ctrl+C at the prompt drops what was typed. The prompt is printed just
        # before the line editor takes the terminal; keys sent earlier would
        # meet the terminal's cooked mode instead.
        self.wait_for_line_editor(child)
        child.send("abc")
        child.sendintr()
        child.expect("ftp>")
        child.sendline("open 127.0.0.1 %d" % port)
        child.expect("User Name:")
        self.wait_for_line_editor(child)
        child.sendintr()
        child.expect("ftp>")
        child.sendline("open 127.0.0.1 %d" % port)
        child.expect("User Name:")
        child.sendline("bob")
        child.expect("Password:")
        child.sendeof()
        child.expect("ftp>")
        # The cancelled prompts leave nothing behind: a login still works.
        child.sendline("open 127.0.0.1 %d" % port)
        child.expect("User Name:")
        child.sendline("bob")
        child.expect("Password:")
        child.sendline(PASSWORD)
        child.expect("Login Successful")
        child.expect("ftp>")
        self.assertEqual([line for line in self.sent() if line.startswith("PASS")],
                         ["PASS " + PASSWORD])
        child.sendline("bye")
        child.expect(pexpect.EOF)

    def test_a_kill_gives_the_terminal_back_as_it_was(self):
        # Killed while the line editor or the password prompt has the
        # terminal: the shell must not be left without echo or line mode.
        port = self.server()
        for args, prompt in (([], "ftp>"), (["--user", "bob", "127.0.0.1", str(port)],
                                            "Password:")):
            with self.subTest(prompt=prompt):
                child = self.spawn(args)
                start = termios.tcgetattr(child.child_fd)[3]
                child.expect(prompt)
                deadline = time.time() + 20
                while termios.tcgetattr(child.child_fd)[3] == start:
                    self.assertLess(time.time(), deadline, "the terminal was never changed")
                    time.sleep(0.01)
                child.kill(signal.SIGTERM)
                child.expect(pexpect.EOF)
                child.wait()
                self.assertEqual(child.signalstatus, signal.SIGTERM)
                mode = termios.tcgetattr(child.child_fd)[3]
                self.assertTrue(mode & termios.ECHO, "echo left off")
                self.assertTrue(mode & termios.ICANON, "line mode left off")

    def test_typed_utf8_reaches_the_server(self):
        self.put_local("café.txt", b"cafe")
        port = self.server()
        child = self.spawn(self.login_args(port))
        # The terminal's title tells the transfer type, Binary from the start.
        child.expect(r"\x1b\]0;Kalvenor FTP Client \[127\.0\.0\.1 - Binary\]\x07")
        child.expect("ftp>")
        child.sendline("put café.txt")
        child.expect("Put Successful")
        child.expect("ftp>")
        self.assertEqual(self.read(self.remote, "café.txt"), b"cafe")
        self.assertIn("STOR café.txt", self.sent())

    def test_history_is_kept_without_passwords(self):
        port = self.server()
        child = self.spawn(self.login_args(port))
        child.expect("ftp>")
        child.sendline("pwd")
        child.expect("257 ")
        child.expect("ftp>")
        child.send("\x1b[A\r")  # Up, Enter: pwd again
        child.expect("257 ")
        child.expect("ftp>")
        child.sendline("pass hunter2")
        child.expect("ftp>")
        child.sendline("bye")
        child.expect(pexpect.EOF)
        self.assertEqual(self.sent().count("pwd"), 2)

        folder = os.path.join(self.state, "Trelvo")
        history = os.path.join(folder, "cli_history")
        self.assertEqual(stat.S_IMODE(os.stat(folder).st_mode), 0o700)
        self.assertEqual(stat.S_IMODE(os.stat(history).st_mode), 0o600)
        text = self.read(history)
        self.assertIn(b"pwd", text)
        self.assertNotIn(b"hunter2", text)
        self.assertNotIn(PASSWORD.encode(), text)

        # The next run recalls the last line: bye.
        child = self.spawn([])
        child.expect("ftp>")
        child.send("\x1b[A\r")
        child.expect(pexpect.EOF)

    def test_get_asks_before_replacing_a_local_file(self):
        self.put_remote("notes.txt", b"newer")
        self.put_local("notes.txt", b"older")
        port = self.server()
        child = self.spawn(self.login_args(port))
        question = r"Replace the local file notes\.txt\? \[y/n\] \(n\): "
        for answer, kept in (("", True), ("n", True), ("y", False)):
            child.expect("ftp>")
            child.sendline("get notes.txt")
            child.expect(question)
            child.sendline(answer)
            child.expect("Not fetched, the local file is kept: notes.txt" if kept
                         else "Get Successful")
            self.assertEqual(self.read(self.local, "notes.txt"), b"older" if kept else b"newer")
        child.expect("ftp>")
        child.sendline("bye")
        child.expect(pexpect.EOF)
        self.assertEqual(self.sent().count("RETR notes.txt"), 1)

    def test_a_long_transfer_shows_a_progress_line(self):
        self.put_remote("slow.bin", BINARY * 180)  # about 3 MiB at 1 MiB/s
        port = self.server("cli_handlers.py:SlowHandler")
        child = self.spawn(self.login_args(port))
        child.expect("ftp>")
        child.sendline("get slow.bin")
        child.expect(rb"\r[0-9.]+ [KM]iB of [0-9.]+ MiB  [0-9]+%  [0-9.]+ [KM]iB/s")
        child.expect(rb"\r\x1b\[KGet Successful: slow\.bin \(3021120 bytes in [0-9.]+ s, "
                     rb"[0-9.]+ [KM]iB/s\)\r\n")
        child.expect("ftp>")
        self.assertEqual(self.read(self.local, "slow.bin"), BINARY * 180)
        child.sendline("size slow.bin")
        child.expect(r"slow\.bin: 3021120 bytes\r\n")
        child.expect("ftp>")

    def test_an_unverified_certificate_is_asked_about_and_remembered(self):
        cert, key = make_certificate(self.top)
        port = self.vsftpd("--tls", cert, key)
        store = os.path.join(self.top, "config", "Kalvenor", "known_certificates")
        args = ["--tls", "--user", "anonymous", "--password-env", "PW", "127.0.0.1", str(port)]
        question = r"Refuse, accept once or accept always\? \[r/o/a\] \(r\): "

        def session(answers, outcome):
            child = self.spawn(args)
            for answer in answers:
                child.expect(question)
                child.sendline(answer)
            child.expect([question, outcome])
            self.assertEqual(child.match.group(0).decode(), outcome)
            shown = child.before
            child.expect("ftp>")
            child.sendline("bye")
            child.expect(pexpect.EOF)
            return shown

        child = self.spawn(args)
        child.expect("The certificate of 127.0.0.1 port %d cannot be verified: "
                     "self-signed certificate" % port)
        for line in ("Subject: /CN=trelvo-test", "Issuer: /CN=trelvo-test", "Valid from ",
                     "SHA-256 fingerprint: [0-9A-F]{2}(:[0-9A-F]{2}){31}"):
            child.expect(line)
        child.expect(question)
        child.sendline("maybe")  # not an answer: asked again
        child.expect("Answer r to refuse")
        child.expect(question)
        child.sendline("")  # refuse, the default
        child.expect("no trusted TLS connection")
        child.expect("ftp>")
        child.sendline("bye")
        child.expect(pexpect.EOF)
        self.assertFalse(os.path.exists(store))

        session(["o"], "Login Successful")
        self.assertFalse(os.path.exists(store))
        session(["always"], "Login Successful")
        self.assertEqual(stat.S_IMODE(os.stat(store).st_mode), 0o600)
        # Kept: a later run, and a script, take it without a question.
        session([], "Login Successful")
        run = self.run_cli(args, "ls\n")
        self.assertEqual(run.returncode, 0, run.stderr)

        # Another certificate for that host and port: refused with a warning,
        # without a question.
        with open(store) as f:
            host, kept_port, fingerprint = f.read().split()
        other = ("00" if not fingerprint.startswith("00") else "11") + fingerprint[2:]
        with open(store, "w") as f:
            f.write("%s %s %s\n" % (host, kept_port, other))
        shown = session([], "no trusted TLS connection")
        self.assertIn(b"WARNING: the certificate of 127.0.0.1 port %d is not the one accepted "
                      b"before" % port, shown)

        # A script is never asked and never trusts silently.
        os.remove(store)
        run = self.run_cli(args, "ls\n")
        self.assertNotEqual(run.returncode, 0)
        self.assertIn(b"trust the server with --ca-file FILE or --fingerprint SHA256", run.stderr)
        self.assertNotIn(b"Login Successful", run.stdout)
        self.assertFalse(os.path.exists(store))

    def test_a_name_with_terminal_controls_is_asked_for_anew(self):
        port = self.server("hostile_handlers.py:HostileNamesHandler")
        child = self.spawn(self.login_args(port))
        child.expect("ftp>")
        child.sendline("mget esc*")
        child.expect(r"Name Conversion - Copying: esc\^\[\[2Jclear\.txt")
        child.expect("To:")
        child.sendline("clear.txt")
        child.expect("Get Successful")
        child.expect("ftp>")
        self.assertEqual(self.read(self.local, "clear.txt"), "esc\x1b[2Jclear.txt".encode()[:20])
        self.assertEqual(os.listdir(self.local), ["clear.txt"])

    def test_the_account_is_asked_when_the_server_wants_one(self):
        port = self.server("cli_handlers.py:RecordingAccountHandler")
        child = self.spawn(self.login_args(port))
        child.expect("Account \\(if any\\):")
        child.sendline("ledger")
        child.expect("Login Successful")
        child.expect("ftp>")
        self.assertIn("ACCT ledger", self.sent())


if __name__ == "__main__":
    CLI, SERVERS = sys.argv[1], sys.argv[2]
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
