"""pyftpdlib handlers whose LIST replies look like a VMS MultiNet or an IBM
MVS server's, over the real folder given to ftpserver.py (SYST, PWD and CWD
come from session_handlers.py). For the explorer's tree over such hosts.

Load one with: ftpserver.py --root DIR --user smith:pw --handler explorer_handlers.py:CLASS
"""
from pyftpdlib.filesystems import AbstractedFS

from session_handlers import MvsHandler, VmsMultinetHandler


class VmsListingFS(AbstractedFS):
    """SUB.DIR;1  1  15-MAR-1996 10:23 [SMITH] (RWE,RWE,RE,E)"""

    def format_list(self, basedir, listing, ignore_err=True):
        for name in listing:
            path = self.ftp2fs(self.fs2ftp(basedir).rstrip("/") + "/" + name)
            if self.isdir(path):
                line = "%s.DIR;1  1  15-MAR-1996 10:23 [SMITH] (RWE,RWE,RE,E)" % name.upper()
            else:
                line = "%s;1  2  15-MAR-1996 10:23 [SMITH] (RWED,RWED,RE,)" % name.upper()
            yield (line + "\r\n").encode()


class VmsListingHandler(VmsMultinetHandler):
    abstracted_fs = VmsListingFS


class MvsListingFS(AbstractedFS):
    """Data set names after the working qualifier, one a line."""

    def format_list(self, basedir, listing, ignore_err=True):
        for name in listing:
            yield ("'SMITH.'.%s\r\n" % name.upper()).encode()


class MvsListingHandler(MvsHandler):
    abstracted_fs = MvsListingFS
