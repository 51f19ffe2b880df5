"""pyftpdlib handlers that answer SYST, PWD and CWD (and for some LIST) the
way other systems' FTP servers do, and handlers that answer the login with
332 or 531. The files underneath are the real folder given to ftpserver.py.

Load one with: ftpserver.py --root DIR --user smith:pw --handler session_handlers.py:CLASS
"""
import re

from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import FTPHandler


class SystemHandler(FTPHandler):
    """Answers SYST with `syst`; PWD and CWD go through pwd_text / cwd_path.
    Like the servers it stands for, it offers no MLST or MLSD, so clients
    read its LIST lines."""
    syst = "215 UNIX Type: L8"
    proto_cmds = {name: entry for name, entry in FTPHandler.proto_cmds.items()
                  if name not in ("MLST", "MLSD")}

    def ftp_SYST(self, line):
        self.respond(self.syst)

    def ftp_PWD(self, line):
        self.respond(self.pwd_text(self.fs.cwd))

    def ftp_CWD(self, path):
        return FTPHandler.ftp_CWD(self, self.cwd_path(path))

    def pwd_text(self, cwd):
        return '257 "%s" is the current directory.' % cwd

    def cwd_path(self, path):
        # pyftpdlib has already made the argument a local path.
        return path


class UnixHandler(SystemHandler):
    pass


class VmsMixin:
    """Folders shown as DISK$USER:[A.B]; the root is [000000]."""
    device = "DISK$USER:"

    def vms_folder(self, cwd):
        parts = [p for p in cwd.split("/") if p]
        return "%s[%s]" % (self.device, ".".join(p.upper() for p in parts) or "000000")

    def cwd_path(self, path):
        m = re.match(r"^(?:[^\[]*)\[(\.?)([^\]]*)\]$", path)
        if not m:
            return path
        relative, names = m.group(1), m.group(2)
        if names == "000000":
            return self.fs.ftp2fs("/")
        parts = [n.lower() for n in names.split(".") if n]
        base = self.fs.cwd if relative else "/"
        return self.fs.ftp2fs("/".join([base.rstrip("/")] + parts) or "/")


class VmsMultinetHandler(VmsMixin, SystemHandler):
    syst = "215 VMS MultiNet V4.1"

    def pwd_text(self, cwd):
        return '257 "%s" is current directory.' % self.vms_folder(cwd)


class VmsUcxHandler(VmsMixin, SystemHandler):
    syst = "215 VMS UCX V2.0"

    def pwd_text(self, cwd):
        return "257 %s is current directory." % self.vms_folder(cwd)


class VmsUnknownHandler(VmsMultinetHandler):
    syst = "215 VMS ACME V1.0"


class VmHandler(SystemHandler):
    syst = "215 VM is the operating system of this server."

    def pwd_text(self, cwd):
        return '257 "SMITH.191" is working directory.'


class MvsHandler(SystemHandler):
    syst = "215 MVS is the operating system of this server. FTP Server is running on z/OS."

    def pwd_text(self, cwd):
        return "257 \"'SMITH.'\" is working directory."


class As400Handler(SystemHandler):
    syst = "215 AS/400 is the remote operating system."

    def pwd_text(self, cwd):
        return '257 "SMITH" is current library.'


class Os2Handler(SystemHandler):
    syst = "215 OS/2 operating system"


class DosHandler(SystemHandler):
    syst = "215 DOS Type: L8"


class FtpDosHandler(SystemHandler):
    syst = "215 FTP/DOS Version 2"

    def pwd_text(self, cwd):
        return "257 Current directory is C:%s" % cwd.replace("/", "\\")


class NtFS(AbstractedFS):
    """LIST in the MS-DOS style of Windows NT servers."""

    def format_list(self, basedir, listing, ignore_err=True):
        for name in listing:
            path = self.ftp2fs(self.fs2ftp(basedir).rstrip("/") + "/" + name)
            if self.isdir(path):
                yield ("12-01-96  10:30AM       <DIR>          %s\r\n" % name).encode()
            else:
                yield ("12-01-96  10:30AM             %8d %s\r\n"
                       % (self.getsize(path), name)).encode()


class NtHandler(SystemHandler):
    syst = "215 Windows_NT version 4.0"
    abstracted_fs = NtFS

    def pwd_text(self, cwd):
        return '257 "%s" is current directory.' % cwd.replace("/", "\\")

    def cwd_path(self, path):
        return path.replace("\\", "/")


class NtUnixListingHandler(SystemHandler):
    """Says Windows_NT but lists like UNIX."""
    syst = "215 Windows_NT version 4.0"


class KalvenorFS(AbstractedFS):
    """The maker's own server lists five-character attributes."""

    def format_list(self, basedir, listing, ignore_err=True):
        for name in listing:
            path = self.ftp2fs(self.fs2ftp(basedir).rstrip("/") + "/" + name)
            attributes = "drw--" if self.isdir(path) else "-rw--"
            size = 0 if self.isdir(path) else self.getsize(path)
            yield ("%s  %d  Mar 12  10:30  %s\r\n" % (attributes, size, name)).encode()


class KalvenorProbeHandler(SystemHandler):
    """Answers SYST with a word no table knows; its listing tells."""
    syst = "215 KVN Server"
    abstracted_fs = KalvenorFS


class UnknownWordHandler(SystemHandler):
    syst = "215 NETWARE Type: L8"


class EmptySystHandler(SystemHandler):
    syst = "215 "


class HugeSystHandler(SystemHandler):
    syst = "215 " + "X" * 6000


class BadAttributesFS(AbstractedFS):
    def format_list(self, basedir, listing, ignore_err=True):
        for name in listing:
            yield ("-rw-r--r--+ 1 owner group 5 Jan 01 00:00 %s\r\n" % name).encode()


class BadAttributesHandler(SystemHandler):
    abstracted_fs = BadAttributesFS


class AccountHandler(SystemHandler):
    """Asks for an account after PASS; the --option account=NAME is accepted."""
    proto_cmds = dict(FTPHandler.proto_cmds)
    proto_cmds["ACCT"] = dict(perm=None, auth=False, arg=True,
                              help="Syntax: ACCT <SP> account-name.")

    def ftp_PASS(self, line):
        if self.authenticated:
            return FTPHandler.ftp_PASS(self, line)
        self._held_password = line
        self.respond("332 Need account for login.")

    def ftp_ACCT(self, line):
        if getattr(self, "_held_password", None) is None:
            self.respond("503 Login with USER first.")
            return
        if line != self.options.get("account", "acct"):
            self._held_password = None
            self.respond("530 Account not accepted.")
            return
        password, self._held_password = self._held_password, None
        FTPHandler.ftp_PASS(self, password)


class FullHandler(SystemHandler):
    """Refuses every login: the server has all the users it can take."""

    def ftp_PASS(self, line):
        self.respond("531 Too many users, try later.")
