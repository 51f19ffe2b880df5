#!/usr/bin/python3
"""A small demo FTP server on 127.0.0.1 for trying Trelvo out (pyftpdlib).

Serves a temporary folder with a few sample files and folders to the user
"demo" and to anonymous users, prints "PORT <n>" once it listens, and stops
when it is terminated or when the process that started it ends. The
temporary folder is removed on the way out.

  demo-server.py [--port PORT] [--user demo] [--password demo]
"""
import argparse
import logging
import os
import random
import shutil
import signal
import sys
import tempfile
import threading
import time
import warnings

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

SAMPLES = {
    "README.txt": "Welcome to the Trelvo demo server.\r\n"
                  "Try: ls, dir, cd pub, get readme.txt, put <file>, bye\r\n",
    "pub/notes.txt": "Files in pub/ may be fetched and replaced.\n",
    "pub/numbers.csv": "".join("%d,%d\n" % (i, i * i) for i in range(1, 101)),
    "pub/docs/guide.txt": "A file one folder further down.\n",
    "incoming/.keep": "",
}


def make_root():
    root = tempfile.mkdtemp(prefix="trelvo-demo-")
    for name, text in SAMPLES.items():
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", newline="") as f:
            f.write(text)
    with open(os.path.join(root, "pub", "binary.dat"), "wb") as f:
        f.write(bytes(range(256)) * 64)
    return root


def stop_with_parent(parent):
    # The client's launcher may be killed without a chance to stop us.
    while os.getppid() == parent:
        time.sleep(0.5)
    os.kill(os.getpid(), signal.SIGTERM)


def on_terminate(*_):
    raise SystemExit(0)


def listen(port):
    # The command line's OPEN takes ports up to 9999 only, so a free port is
    # picked below 10000 rather than left to the system.
    if port:
        return FTPServer(("127.0.0.1", port), FTPHandler)
    for candidate in random.sample(range(2100, 10000), 200):
        try:
            return FTPServer(("127.0.0.1", candidate), FTPHandler)
        except OSError:
            continue
    raise SystemExit("demo-server: no free port below 10000")


def main():
    warnings.simplefilter("ignore")
    logging.basicConfig(level=logging.ERROR)
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--user", default="demo")
    parser.add_argument("--password", default=os.environ.get("TRELVO_DEMO_PASSWORD", "demo"))
    args = parser.parse_args()

    root = make_root()
    try:
        authorizer = DummyAuthorizer()
        authorizer.add_user(args.user, args.password, root, perm="elradfmwMT")
        authorizer.add_anonymous(root, perm="elradfmwMT")
        FTPHandler.authorizer = authorizer
        FTPHandler.banner = "Trelvo demo server ready."
        server = listen(args.port)
        signal.signal(signal.SIGTERM, on_terminate)
        threading.Thread(target=stop_with_parent, args=(os.getppid(),),
                         daemon=True).start()
        sys.stdout.write("PORT %d\n" % server.socket.getsockname()[1])
        sys.stdout.flush()
        server.serve_forever(handle_exit=True)
    finally:
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
