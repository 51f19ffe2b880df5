"""Servers that work against their client, on top of pyftpdlib's handler:
a listing that never ends, and names no local file should carry.

Options (--option KEY=VALUE):
  seconds=N   (EndlessListingHandler) how long a listing streams before it
              ends after all: a bound for the tests, 60 unless given
"""
import time

from pyftpdlib.handlers import FTPHandler


class _EndlessProducer:
    """Listing lines, a thousand at a time, until the deadline."""

    def __init__(self, form, seconds):
        self.form = form
        self.deadline = time.monotonic() + seconds
        self.count = 0

    def more(self):
        if time.monotonic() > self.deadline:
            return b""
        lines = []
        for _ in range(1000):
            self.count += 1
            name = "file%09d.txt" % self.count
            if self.form == "LIST":
                lines.append("-rw-r--r--   1 owner    group        1234 Jan 01  2024 %s\r\n"
                             % name)
            elif self.form == "MLSD":
                lines.append("type=file;size=1234;modify=20240101000000; %s\r\n" % name)
            else:
                lines.append(name + "\r\n")
        return "".join(lines).encode()


class EndlessListingHandler(FTPHandler):
    """LIST, NLST and MLSD stream new names for as long as the client reads."""

    def _stream(self, path, cmd):
        seconds = float(self.options.get("seconds", "60"))
        self.push_dtp_data(_EndlessProducer(cmd, seconds), isproducer=True, cmd=cmd)
        return path

    def ftp_LIST(self, path):
        return self._stream(path, "LIST")

    def ftp_NLST(self, path):
        return self._stream(path, "NLST")

    def ftp_MLSD(self, path):
        return self._stream(path, "MLSD")


# Names a server may list: fine ones, and ones that would put terminal
# controls, bidirectional overrides or an impossible length into a local
# file name. Each file's content is its name's first 20 bytes.
HOSTILE_NAMES = [
    "first.txt",
    "esc\x1b[2Jclear.txt",
    "bell\x07.txt",
    "del\x7f.txt",
    "c1\u009bcsi.txt",
    "invoice\u202etxt.exe",
    "isolate\u2066x\u2069.txt",
    "long" + "x" * 10000 + ".txt",
    "last.txt",
]


class _Bytes:
    def __init__(self, data):
        self.data = data

    def more(self):
        data, self.data = self.data, b""
        return data


class HostileNamesHandler(FTPHandler):
    """Lists HOSTILE_NAMES (NLST, LIST and MLSD) and serves each of them."""

    def _names(self):
        return [name.encode("utf-8") for name in HOSTILE_NAMES]

    def ftp_NLST(self, path):
        data = b"".join(name + b"\r\n" for name in self._names())
        self.push_dtp_data(_Bytes(data), isproducer=True, cmd="NLST")
        return path

    def ftp_LIST(self, path):
        data = b"".join(b"-rw-r--r--   1 owner    group          20 Jan 01  2024 " + name +
                        b"\r\n" for name in self._names())
        self.push_dtp_data(_Bytes(data), isproducer=True, cmd="LIST")
        return path

    def ftp_MLSD(self, path):
        data = b"".join(b"type=file;size=20; " + name + b"\r\n" for name in self._names())
        self.push_dtp_data(_Bytes(data), isproducer=True, cmd="MLSD")
        return path

    def ftp_RETR(self, file):
        name = file.rsplit("/", 1)[-1].encode("utf-8", "surrogateescape")
        self.push_dtp_data(_Bytes(name[:20]), isproducer=True, cmd="RETR")
        return file
