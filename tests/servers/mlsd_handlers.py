"""Servers whose FEAT offers MLST while their MLSD fails the client:

  LsMlsdHandler       answers MLSD with `ls -l` lines (as a broken server does)
  RefusedMlsdHandler  refuses MLSD (502)
"""
from pyftpdlib.handlers import FTPHandler


class LsMlsdHandler(FTPHandler):
    def ftp_MLSD(self, path):
        return self.ftp_LIST(path)


class RefusedMlsdHandler(FTPHandler):
    def ftp_MLSD(self, path):
        self.respond("502 Command not implemented.")
