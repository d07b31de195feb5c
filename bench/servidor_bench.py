#!/usr/bin/python3
"""FTP server of a fake controller for the backup benchmark (Debian's pyftpdlib).

Serves one folder as the controller's user device ("CWD UD:" works, "LIST /" lists it) on a
loopback address. Passive data connections use a fixed port range below the ephemeral range:
with client and server on one machine, thousands of data connections otherwise leave the
server's TIME_WAIT sockets on ephemeral ports, and the machine runs out of them (connects and
passive binds then stall or fail), which would measure the machine, not the programs.

Prints "PORT <n>" once it listens; ends when its stdin closes.

usage: servidor_bench.py --endereco 127.0.0.2 --raiz DIR [--porta 0] [--pasv 10000-19999]
                         [--usuario yq --senha yq]
"""
import argparse
import logging
import os
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

DISPOSITIVO = "UD:"


class DispositivoFS(AbstractedFS):
    def ftpnorm(self, ftppath):
        if ftppath.startswith(DISPOSITIVO):
            ftppath = "/" + ftppath[len(DISPOSITIVO):].lstrip("/")
        return super().ftpnorm(ftppath)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--endereco", required=True)
    ap.add_argument("--porta", type=int, default=0)
    ap.add_argument("--raiz", required=True)
    ap.add_argument("--pasv", default="10000-19999")
    ap.add_argument("--usuario", default="yq")
    ap.add_argument("--senha", default="yq")
    a = ap.parse_args()
    if not a.endereco.startswith("127."):
        sys.exit("loopback addresses only")
    logging.basicConfig(level=logging.ERROR)

    de, ate = (int(x) for x in a.pasv.split("-"))
    autorizador = DummyAuthorizer()
    autorizador.add_user(a.usuario, a.senha, os.path.realpath(a.raiz), perm="elr")

    class Controlador(FTPHandler):
        banner = "Controller FTP server ready."
        abstracted_fs = DispositivoFS
        authorizer = autorizador
        passive_ports = range(de, ate + 1)

    servidor = FTPServer((a.endereco, a.porta), Controlador)
    servidor.max_cons = 64
    print("PORT %d" % servidor.address[1], flush=True)

    def vigiar():
        try:
            sys.stdin.read()
        finally:
            os._exit(0)

    threading.Thread(target=vigiar, daemon=True).start()
    servidor.serve_forever(handle_exit=True)


if __name__ == "__main__":
    main()
