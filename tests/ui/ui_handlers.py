"""pyftpdlib handlers for the program's window tests.

StallingListHandler: a LIST or MLSD in a folder named "slow" is answered
with 150 and then nothing: no data arrive and the transfer never ends, as a
server that hangs would do. ABOR is answered as usual.
"""
from pyftpdlib.handlers import FTPHandler


def _stalls(handler):
    if handler.fs.cwd.rstrip("/").endswith("/slow"):
        handler.respond("150 Here comes the directory listing.")
        return True
    return False


class StallingListHandler(FTPHandler):
    def ftp_LIST(self, path):
        if not _stalls(self):
            return FTPHandler.ftp_LIST(self, path)

    def ftp_MLSD(self, path):
        if not _stalls(self):
            return FTPHandler.ftp_MLSD(self, path)
