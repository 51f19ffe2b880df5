"""Scripted behaviour for the transfer tests, on top of pyftpdlib's handler."""
import os
import time

from pyftpdlib.handlers import FTPHandler


class _StallingProducer:
    """Hands out 64 KiB, then stops sending without closing anything."""

    def __init__(self):
        self.sent = False

    def more(self):
        if not self.sent:
            self.sent = True
            return b"s" * 65536
        # The server hangs here as a stuck server does; the test kills it.
        time.sleep(120)
        return b""


class StallingHandler(FTPHandler):
    """Stalls in the middle of every download."""

    def ftp_RETR(self, file):
        self.push_dtp_data(_StallingProducer(), isproducer=True, cmd="RETR")



class DroppingHandler(FTPHandler):
    """Closes the control connection when a download is asked for."""

    def ftp_RETR(self, file):
        self.close()


class _PatternProducer:
    """The bytes of the virtual huge file from `start` to `end`: byte i is
    i % 251, so any misplaced block shows."""

    def __init__(self, start, end):
        self.pos = start
        self.end = end

    def more(self):
        if self.pos >= self.end:
            return b""
        n = min(65536, self.end - self.pos)
        block = bytes((self.pos + k) % 251 for k in range(n))
        self.pos += n
        return block


class HugeFileHandler(FTPHandler):
    """Serves a virtual file "huge.bin" of option "size" bytes (byte i is
    i % 251) with SIZE and MDTM. Option "truncate" = "1" cuts restart
    offsets to 32 bits, as servers with 32-bit offsets do."""

    def _huge(self, path):
        return os.path.basename(path) == "huge.bin"

    def _size(self):
        return int(self.options.get("size", "0"))

    def ftp_SIZE(self, path):
        if not self._huge(path):
            return FTPHandler.ftp_SIZE(self, path)
        self.respond("213 %d" % self._size())

    def ftp_MDTM(self, path):
        if not self._huge(path):
            return FTPHandler.ftp_MDTM(self, path)
        self.respond("213 20261201120000")

    def ftp_RETR(self, file):
        if not self._huge(file):
            return FTPHandler.ftp_RETR(self, file)
        offset = self._restart_position
        self._restart_position = 0
        if self.options.get("truncate") == "1":
            offset &= 0xFFFFFFFF
        self.push_dtp_data(_PatternProducer(offset, self._size()), isproducer=True, cmd="RETR")
        return file


class NoMdtmHandler(FTPHandler):
    """Lists MDTM among its features but refuses it: a file's time can only
    come from its listing."""

    def ftp_MDTM(self, path):
        self.respond("550 Not telling.")
