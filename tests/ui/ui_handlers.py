"""pyftpdlib handlers for the program's window tests.

StallingListHandler: a LIST in a folder named "slow" is answered with 150
and then nothing: no data arrive and the transfer never ends, as a server
that hangs would do. ABOR is answered as usual.
"""
from pyftpdlib.handlers import FTPHandler


class StallingListHandler(FTPHandler):
    def ftp_LIST(self, path):
        if self.fs.cwd.rstrip("/").endswith("/slow"):
            self.respond("150 Here comes the directory listing.")
            return
        return FTPHandler.ftp_LIST(self, path)
