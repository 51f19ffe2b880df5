"""Scripted behaviour for the engine's tests, on top of pyftpdlib's handler.

Each class answers as a real server would in a situation no server here
produces on its own.
"""
import io

from pyftpdlib.handlers import DTPHandler, FileProducer, FTPHandler, ThrottledDTPHandler
from pyftpdlib.log import logger


class AccountHandler(FTPHandler):
    """Asks for an account after a right password (332) and logs the user
    in once the account "ledger" follows."""

    proto_cmds = dict(FTPHandler.proto_cmds)
    proto_cmds["ACCT"] = dict(perm=None, auth=False, arg=True,
                              help="Syntax: ACCT <SP> account.")

    def ftp_PASS(self, line):
        if self.authenticated or not self.username:
            return super().ftp_PASS(line)
        try:
            self.authorizer.validate_authentication(self.username, line, self)
        except Exception:
            return super().ftp_PASS(line)
        self._account_due = line
        self.respond("332 Need account for login.")

    def ftp_ACCT(self, line):
        password = getattr(self, "_account_due", None)
        if password is None or line != "ledger":
            self.respond("530 Account refused.")
            return
        self._account_due = None
        self.handle_auth_success(self.authorizer.get_home_dir(self.username),
                                 password, "Account accepted.")


class DiskFullHandler(FTPHandler):
    """Refuses every store: 452 for names starting with "t", else 552."""

    def ftp_STOR(self, file, mode="w"):
        import os
        code = "452" if os.path.basename(file).startswith("t") else "552"
        self.respond(code + " Insufficient storage space.")


class _FillingDiskDTP(DTPHandler):
    """Takes the first 64 KiB of an upload, then breaks the data connection
    off and answers 552, as a server whose disk fills up does."""

    def handle_read_event(self):
        DTPHandler.handle_read(self)
        if self.receive and not self._closed and self.tot_bytes_received >= 65536:
            self._resp = ("552 Insufficient storage space.", logger.info)
            self.close()


class DiskFillsHandler(FTPHandler):
    """Runs out of space in the middle of every upload."""

    dtp_handler = _FillingDiskDTP


class NoPassiveHandler(FTPHandler):
    """Knows neither PASV nor EPSV, so clients must connect actively."""

    def ftp_PASV(self, line):
        self.respond("502 Command not implemented.")

    def ftp_EPSV(self, line):
        self.respond("502 Command not implemented.")


class ForeignPasvHandler(FTPHandler):
    """Names another host in its PASV reply (as behind a translating router)
    and refuses EPSV, so the client must mend the address."""

    def ftp_EPSV(self, line):
        self.respond("502 Command not implemented.")

    def respond(self, resp, logfun=None):
        if resp.startswith("227 "):
            start = resp.index("(") + 1
            parts = resp[start:resp.index(")")].split(",")
            resp = "227 Entering Passive Mode (10,255,255,1,%s,%s)." % (parts[4], parts[5])
        return super().respond(resp)


class PromptRefusalHandler(FTPHandler):
    """pyftpdlib as it stands, but answering a wrong password at once
    instead of after its three-second delay."""

    auth_failed_timeout = 0


class _Endless:
    """A producer that never runs dry: the same chunk, forever."""

    def __init__(self, chunk):
        self.chunk = chunk

    def more(self):
        return self.chunk


class FloodHandler(FTPHandler):
    """Answers NOOP with an endless stream of complete preliminary replies,
    and STAT with an endless stream of lines that are no replies at all."""

    def ftp_NOOP(self, line):
        self.push_with_producer(_Endless(b"150 x\r\n" * 4096))

    def ftp_STAT(self, line):
        self.push_with_producer(_Endless(b"no reply here\r\n" * 2048))


class _StallingDTP(DTPHandler):
    """Sends what it is given, then keeps the data connection open and
    silent instead of closing it."""

    def close_when_done(self):
        pass


class StallHandler(FTPHandler):
    """Stalls every download after its data; with --option abor=ignore it
    also leaves ABOR unanswered, as a hung server would."""

    dtp_handler = _StallingDTP

    def ftp_ABOR(self, line):
        if self.options.get("abor") != "ignore":
            return super().ftp_ABOR(line)


class _TricklingDTP(ThrottledDTPHandler):
    """Sends in pieces of 512 bytes with a pause after each, as a slow link
    brings them."""

    write_limit = 512

    def _throttle_bandwidth(self, len_chunk, max_speed):
        def wake():
            self.add_channel(events=self.ioloop.WRITE)

        self.del_channel()
        self._cancel_throttler()
        self._throttler = self.ioloop.call_later(0.03, wake, _errback=self.handle_error)


class TrickleHandler(FTPHandler):
    """Every download comes in small pieces with pauses between them."""

    dtp_handler = _TricklingDTP


class HalfSendHandler(FTPHandler):
    """Sends the first half of every file asked for and then says 226, as a
    data connection cut on the way looks to the client."""

    def ftp_RETR(self, file):
        with open(file, "rb") as f:
            data = f.read()
        half = io.BytesIO(data[: len(data) // 2])
        half.name = file
        self.push_dtp_data(FileProducer(half, "i"), isproducer=True, file=half, cmd="RETR")
        return file
