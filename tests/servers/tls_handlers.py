"""pyftpdlib with TLS, a plain server that keeps what it received, and
servers whose downloads end early, for the engine's protected-session tests.

Options (--option KEY=VALUE):
  cert, key       the PEM certificate and key (TLS handlers)
  required=1      refuse USER/PASS before AUTH TLS and data connections
                  without PROT P
  passive=LOW-HIGH  the ports passive data connections listen on
  record=FILE     (RecordingHandler) every command line received, one a line
  othercert, otherkey  (TlsOtherDataCertHandler) the data connections'
                  certificate and key
"""
from OpenSSL import SSL
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import FTPHandler, TLS_DTPHandler, TLS_FTPHandler


class TlsHandler(TLS_FTPHandler):
    """AUTH TLS offered; required when the option says so."""

    @classmethod
    def get_ssl_context(cls):
        # The options are set after the class is loaded; the first
        # connection asks for the context before anything else is needed.
        if cls.ssl_context is None:
            cls.certfile = cls.options["cert"]
            cls.keyfile = cls.options["key"]
            cls.tls_control_required = cls.options.get("required") == "1"
            cls.tls_data_required = cls.tls_control_required
            if "passive" in cls.options:
                low, _, high = cls.options["passive"].partition("-")
                cls.passive_ports = list(range(int(low), int(high) + 1))
        return super().get_ssl_context()


class ImplicitTlsHandler(TlsHandler):
    """TLS from the first byte: the handshake before the greeting."""

    def handle(self):
        self.secure_connection(self.ssl_context)
        super().handle()

    def ftp_AUTH(self, line):
        self.respond("503 Already using TLS.")


class TlsActiveOnlyHandler(TlsHandler):
    """Knows neither PASV nor EPSV, so clients must connect actively."""

    def ftp_PASV(self, line):
        self.respond("502 Command not implemented.")

    def ftp_EPSV(self, line):
        self.respond("502 Command not implemented.")


class RecordingHandler(FTPHandler):
    """A server without TLS that writes down each command line it gets."""

    def pre_process_command(self, line, cmd, arg):
        with open(self.options["record"], "a", encoding="utf-8",
                  errors="backslashreplace") as out:
            out.write(line + "\n")
        super().pre_process_command(line, cmd, arg)


class AbruptDtpHandler(TLS_DTPHandler):
    """Ends a data connection by closing the socket, without TLS's
    close_notify, as some servers do."""

    def close(self):
        self._ssl_established = False
        super().close()


class TlsAbruptDataHandler(TlsHandler):
    """TLS whose data connections end without close_notify."""

    dtp_handler = AbruptDtpHandler


class HalfFile:
    """A file read for sending that ends after its first half."""

    def __init__(self, f):
        f.seek(0, 2)
        self.left = f.tell() // 2
        f.seek(0)
        self.f = f
        self.name = f.name
        self.closed = False

    def read(self, size=-1):
        size = self.left if size < 0 else min(size, self.left)
        data = self.f.read(size)
        self.left -= len(data)
        return data

    def close(self):
        self.closed = True
        self.f.close()


class HalfFs(AbstractedFS):
    def open(self, filename, mode):
        f = super().open(filename, mode)
        return HalfFile(f) if "r" in mode else f


class HalfDataHandler(FTPHandler):
    """Sends half of every file, then 226 as if all had gone."""

    abstracted_fs = HalfFs
    use_sendfile = False


class TlsHalfDataHandler(TlsHandler):
    """TLS, half of every file, ended with close_notify, then 226."""

    abstracted_fs = HalfFs


class TlsCutDataHandler(TlsAbruptDataHandler):
    """TLS data cut after the record that ends half of the file: the socket
    closes without close_notify, and the reply says 226, as when someone on
    the way cuts the connection while the server sent everything."""

    abstracted_fs = HalfFs


class TlsProtRefusedHandler(TlsHandler):
    """TLS on the control connection; data connections stay unprotected."""

    def ftp_PROT(self, line):
        self.respond("534 Data protection refused.")


class OtherCertDtpHandler(TLS_DTPHandler):
    """Shows another certificate (options othercert, otherkey) on the data
    connection than on the control connection."""

    def secure_connection(self, ssl_context):
        other = SSL.Context(self.cmd_channel.ssl_protocol)
        other.use_certificate_chain_file(self.cmd_channel.options["othercert"])
        other.use_privatekey_file(self.cmd_channel.options["otherkey"])
        super().secure_connection(other)


class TlsOtherDataCertHandler(TlsHandler):
    """TLS whose data connections show another certificate."""

    dtp_handler = OtherCertDtpHandler
