"""Scripted behaviour for the transfer tests, on top of pyftpdlib's handler."""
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
