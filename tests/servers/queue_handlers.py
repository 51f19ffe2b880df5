"""Scripted behaviour for the transfer queue's tests, on top of pyftpdlib."""
from pyftpdlib.handlers import FTPHandler


class LimitedSessionsHandler(FTPHandler):
    """Answers 421 to a login beyond --option limit=N sessions logged in at
    once (1 by default), as servers that cap connections per client do."""

    live = set()

    def ftp_PASS(self, line):
        limit = int(self.options.get("limit", "1"))
        if len(LimitedSessionsHandler.live) >= limit:
            self.respond("421 Too many connections from this address.")
            self.close_when_done()
            return
        FTPHandler.ftp_PASS(self, line)

    def on_login(self, username):
        LimitedSessionsHandler.live.add(self)

    def close(self):
        LimitedSessionsHandler.live.discard(self)
        FTPHandler.close(self)
