"""Scripted behaviour for the trelvo-cli tests, on top of pyftpdlib's handler:
a record of every command the client sent, hostile replies, slow and stalled
transfers."""
import time

from pyftpdlib.handlers import FTPHandler, ThrottledDTPHandler

from engine_handlers import AccountHandler


class RecordingHandler(FTPHandler):
    """Appends every command line received to the file named by the option
    "log" (PASS lines too: the tests check what was sent)."""

    def pre_process_command(self, line, cmd, arg):
        log = self.options.get("log")
        if log:
            with open(log, "ab") as f:
                f.write(line.encode("utf-8", "surrogateescape") + b"\n")
        return super().pre_process_command(line, cmd, arg)


class RecordingAccountHandler(AccountHandler, RecordingHandler):
    """Asks for the account "ledger" (332), and records the commands."""


class NoLongListingHandler(RecordingHandler):
    """Knows NLST but not LIST, as some minimal servers."""

    def ftp_LIST(self, path):
        self.respond("502 Command not implemented.")


# Retitles the window, clears the screen and writes the clipboard when a
# terminal receives it raw.
ESCAPES = "\x1b]0;pwned\x07\x1b[2J\x1b]52;c;cHduZWQ=\x07"


class EscapeHandler(RecordingHandler):
    def ftp_PWD(self, line):
        self.respond('257 "/%s" is the current directory.' % ESCAPES)


class _SlowDTP(ThrottledDTPHandler):
    read_limit = 1024 * 1024
    write_limit = 1024 * 1024


class SlowHandler(RecordingHandler):
    """Moves data at 1 MiB/s, so a few megabytes take seconds."""
    dtp_handler = _SlowDTP


class _StallingProducer:
    def __init__(self, seconds):
        self.first = True
        self.seconds = seconds

    def more(self):
        if self.first:
            self.first = False
            return b"x" * 65536
        # Blocks the whole server: the client sees a data connection that
        # stops moving and a control connection that stops answering.
        time.sleep(self.seconds)
        return b""


class StallingRetrHandler(RecordingHandler):
    """RETR sends 64 KiB, then nothing for option "stall" seconds."""

    def ftp_RETR(self, file):
        stall = float(self.options.get("stall", "20"))
        self.push_dtp_data(_StallingProducer(stall), isproducer=True, cmd="RETR")
        return file
