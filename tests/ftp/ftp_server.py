#!/usr/bin/env python3
"""Loopback FTP/FTPS server for the publishing tests and benchmarks.

Serves --root for one user, writes every command it receives (the password masked) to --log,
and writes the port it listens on to --port-file once it accepts connections.
"""
import argparse
import os
import sys
import threading
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import DTPHandler, FTPHandler, TLS_DTPHandler, TLS_FTPHandler
from pyftpdlib.servers import FTPServer


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--root", required=True)
    ap.add_argument("--user", required=True)
    ap.add_argument("--password", required=True)
    ap.add_argument("--port", type=int, default=0)
    ap.add_argument("--port-file", required=True)
    ap.add_argument("--log")
    ap.add_argument("--login-dir", help="folder (below root) the session starts in")
    ap.add_argument("--read-only", action="store_true", help="no folder creation, no upload")
    ap.add_argument("--no-listing", action="store_true",
                    help="refuse MLSD and LIST, as some hosts do")
    ap.add_argument("--cert", help="PEM server certificate: explicit TLS, required on both channels")
    ap.add_argument("--key")
    ap.add_argument("--refuse-store", action="append", default=[], help="file name whose STOR gets a 550")
    ap.add_argument("--drop-once", help="file name whose first upload loses its data connection after 64 KiB")
    args = ap.parse_args()
    dropped = []

    class EarlyHandshakeDTP(TLS_DTPHandler):
        # libcurl starts TLS on a passive data connection before it sends STOR; pyftpdlib
        # takes a data socket that is readable before the command for a dropped one.
        def readable(self):
            return self._ssl_accepting or super().readable()

    class DroppingDTP(EarlyHandshakeDTP if args.cert else DTPHandler):
        # The data connection of one upload dies midway, as on a flaky line.
        def handle_read(self):
            super().handle_read()
            f = self.file_obj
            if (args.drop_once and not dropped and f is not None and os.path.basename(f.name) == args.drop_once
                    and self.tot_bytes_received >= 65536):
                dropped.append(f.name)
                self.close()

    base = TLS_FTPHandler if args.cert else FTPHandler
    log = open(args.log, "a", buffering=1) if args.log else None

    class Handler(base):
        def on_connect(self):
            if log:
                log.write("CONNECT\n")

        def on_login(self, username):
            if args.login_dir:
                self.fs.cwd = args.login_dir

        def ftp_MLSD(self, path):
            if args.no_listing:
                return self.respond("502 Command not implemented.")
            return super().ftp_MLSD(path)

        def ftp_LIST(self, path):
            if args.no_listing:
                return self.respond("502 Command not implemented.")
            return super().ftp_LIST(path)

        def ftp_STOR(self, file, mode="w"):
            if os.path.basename(file) in args.refuse_store:
                return self.respond("550 Quota exceeded for this file.")
            return super().ftp_STOR(file, mode)

        def pre_process_command(self, line, cmd, arg):
            if log:
                log.write(("PASS ****" if cmd == "PASS" else line) + "\n")
            super().pre_process_command(line, cmd, arg)

    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.root, perm="elr" if args.read_only else "elradfmw")
    Handler.authorizer = authorizer
    Handler.banner = "fendril test server"
    Handler.auth_failed_timeout = 0  # no penalty delay after a wrong password
    if args.cert:
        Handler.certfile = args.cert
        Handler.keyfile = args.key
        Handler.tls_control_required = True
        Handler.tls_data_required = True
        Handler.dtp_handler = EarlyHandshakeDTP
    if args.drop_once:
        Handler.dtp_handler = DroppingDTP

    import logging
    logging.basicConfig(level=logging.WARNING, stream=sys.stderr)
    server = FTPServer(("127.0.0.1", args.port), Handler)
    server.max_cons = 64
    tmp = args.port_file + ".tmp"
    with open(tmp, "w") as f:
        f.write(str(server.address[1]))
    os.replace(tmp, args.port_file)
    # A test killed before its clean-up must not leave the server behind.
    parent = os.getppid()

    def exit_with_parent():
        while os.getppid() == parent:
            time.sleep(0.5)
        os._exit(0)

    threading.Thread(target=exit_with_parent, daemon=True).start()
    server.serve_forever(handle_exit=True)


if __name__ == "__main__":
    main()
