"""Scripted servers for trelvo-cli's mirror tests, on top of pyftpdlib."""
import os

from pyftpdlib.handlers import FTPHandler


class _Bytes:
    def __init__(self, data):
        self.data = data

    def more(self):
        data, self.data = self.data, b""
        return data


class HostileTreeHandler(FTPHandler):
    """Lists (LIST; MLSD is refused) a tree whose names reach out of their
    folder: "../x", "/abs", "a/b", and "up", a link to its own parent
    folder; every folder lists the same. Any file asked for is served."""

    LINES = [
        b"-rw-r--r--   1 owner    group           9 Jan 01  2024 good.txt",
        b"-rw-r--r--   1 owner    group           9 Jan 01  2024 ../x",
        b"-rw-r--r--   1 owner    group           9 Jan 01  2024 /abs",
        b"-rw-r--r--   1 owner    group           9 Jan 01  2024 a/b",
        b"lrwxrwxrwx   1 owner    group           2 Jan 01  2024 up -> ..",
    ]

    def ftp_MLSD(self, path):
        self.respond("500 MLSD not understood.")

    def ftp_CWD(self, path):
        if os.path.basename(path) != "up":
            return FTPHandler.ftp_CWD(self, path)
        self.respond('250 "/" is the current directory.')
        return path

    def ftp_LIST(self, path):
        data = b"".join(line + b"\r\n" for line in self.LINES)
        self.push_dtp_data(_Bytes(data), isproducer=True, cmd="LIST")
        return path

    def ftp_RETR(self, file):
        self.push_dtp_data(_Bytes(b"contents\n"), isproducer=True, cmd="RETR")
        return file


class CutOnceHandler(FTPHandler):
    """Sends only the first --option bytes=N (100000) bytes of the first
    download of a file named big.bin, and ends that transfer as if it were
    whole; later downloads are served in full, REST honoured."""

    cut = False

    def ftp_RETR(self, file):
        if CutOnceHandler.cut or not file.endswith("/big.bin"):
            return FTPHandler.ftp_RETR(self, file)
        CutOnceHandler.cut = True
        with open(file, "rb") as f:
            data = f.read(int(self.options.get("bytes", "100000")))
        self.push_dtp_data(_Bytes(data), isproducer=True, cmd="RETR")
        return file
