"""pyftpdlib's TLS handler with SSCN, for server-to-server copies of
protected data: after "SSCN ON" the server takes the TLS client's part on
its data connections (the other server stays the TLS server), after
"SSCN OFF" the server's part again. FEAT lists SSCN.

Options: certfile (PEM certificate and key in one file, or with keyfile).
"""
from OpenSSL import SSL
from pyftpdlib.handlers import TLS_DTPHandler, TLS_FTPHandler


class _CertificateFromOptions(TLS_FTPHandler):
    """The certificate comes from the --option values."""

    @classmethod
    def get_ssl_context(cls):
        cls.certfile = cls.options["certfile"]
        cls.keyfile = cls.options.get("keyfile")
        return super().get_ssl_context()


class _SscnDTP(TLS_DTPHandler):
    def secure_connection(self, ssl_context):
        super().secure_connection(ssl_context)
        if self.cmd_channel.sscn_on and self._ssl_accepting:
            self.socket.set_connect_state()


class SscnHandler(_CertificateFromOptions):
    dtp_handler = _SscnDTP

    @classmethod
    def get_ssl_context(cls):
        # As the TLS client that only sends, pyftpdlib closes its data
        # connection with a TLS 1.3 session ticket of the other server still
        # unread: the reset loses the data's end. TLS 1.2 sends no ticket late.
        context = super().get_ssl_context()
        context.set_options(SSL.OP_NO_TLSv1_3)
        return context
    proto_cmds = dict(TLS_FTPHandler.proto_cmds)
    proto_cmds["SSCN"] = dict(perm=None, auth=True, arg=None,
                              help="Syntax: SSCN [ON|OFF] (TLS client on data connections).")

    def __init__(self, conn, server, ioloop=None):
        self.sscn_on = False
        super().__init__(conn, server, ioloop)
        if self.connected:
            self._extra_feats.append("SSCN")

    def ftp_SSCN(self, line):
        word = (line or "").strip().upper()
        if word in ("ON", "OFF"):
            self.sscn_on = word == "ON"
        self.respond("200 SSCN:%s METHOD" % ("CLIENT" if self.sscn_on else "SERVER"))


class TlsHandler(_CertificateFromOptions):
    """pyftpdlib's TLS handler as it comes (no SSCN)."""
