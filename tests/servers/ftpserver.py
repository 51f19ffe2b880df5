#!/usr/bin/python3
"""A real FTP server on loopback for the tests (pyftpdlib).

Prints "PORT <n>" once it listens, then serves until it is terminated.

  ftpserver.py --root DIR [--user NAME:PASSWORD]... [--anonymous]
               [--address 127.0.0.1] [--port 0] [--permit-foreign]
               [--handler FILE.py:CLASS] [--option KEY=VALUE]...
               [--idle-timeout SECONDS]

--handler loads a subclass of pyftpdlib's FTPHandler from a file, so a test can
script what no real server here produces (other systems' SYST, PWD and LIST
answers, 332, 452, dropped connections). The class may read the --option
values from its class attribute `options` (a dict).
"""
import argparse
import warnings
import importlib.util
import logging
import os
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def load_handler(target):
    path, _, name = target.rpartition(":")
    if not os.path.isabs(path):
        path = os.path.join(os.path.dirname(os.path.abspath(__file__)), path)
    module_spec = importlib.util.spec_from_file_location(
        "handler_" + os.path.basename(path).replace(".", "_"), path)
    module = importlib.util.module_from_spec(module_spec)
    sys.path.insert(0, os.path.dirname(path))
    module_spec.loader.exec_module(module)
    return getattr(module, name)


def with_idle_timeout(handler, seconds):
    """The handler class closing sessions idle for `seconds`. The stock idle
    timer is restarted at every command by rescheduling, which here never
    fires again once a command came; a fresh timer per command does."""

    class IdleTimeoutHandler(handler):
        timeout = seconds

        def found_terminator(self):
            if self._idler is not None and not self._idler.cancelled:
                self._idler.cancel()
            self._idler = None
            handler.found_terminator(self)
            if self._idler is None and self.connected and self.data_channel is None:
                self._idler = self.ioloop.call_later(
                    self.timeout, self.handle_timeout, _errback=self.handle_error)

    return IdleTimeoutHandler


def main():
    warnings.simplefilter("ignore")
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--user", action="append", default=[])
    parser.add_argument("--anonymous", action="store_true")
    parser.add_argument("--address", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--permit-foreign", action="store_true")
    parser.add_argument("--handler")
    parser.add_argument("--option", action="append", default=[])
    parser.add_argument("--idle-timeout", type=float,
                        help="close a session idle this long (the stock 300 s otherwise)")
    parser.add_argument("--verbose", action="store_true")
    args = parser.parse_args()

    logging.basicConfig(level=logging.DEBUG if args.verbose else logging.ERROR,
                        stream=sys.stderr)
    authorizer = DummyAuthorizer()
    for entry in args.user:
        name, _, password = entry.partition(":")
        authorizer.add_user(name, password, args.root, perm="elradfmwMT")
    if args.anonymous:
        authorizer.add_anonymous(args.root, perm="elradfmwMT")

    handler = load_handler(args.handler) if args.handler else FTPHandler
    handler.authorizer = authorizer
    handler.permit_foreign_addresses = args.permit_foreign
    handler.options = dict(o.partition("=")[::2] for o in args.option)
    handler.banner = "Trelvo test server ready."
    # A refused login is answered at once: the stock delay (3 s) is as long as
    # the reply time-outs the tests set.
    handler.auth_failed_timeout = 0.05
    if args.idle_timeout is not None:
        handler = with_idle_timeout(handler, args.idle_timeout)

    server = FTPServer((args.address, args.port), handler)
    port = server.socket.getsockname()[1]
    sys.stdout.write("PORT %d\n" % port)
    sys.stdout.flush()
    server.serve_forever(handle_exit=True)


if __name__ == "__main__":
    main()
