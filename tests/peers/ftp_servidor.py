"""A fake robot controller's FTP server for the tests (Debian's pyftpdlib).

Serves one folder as the controller's user device: "CWD UD:" succeeds and "LIST /" lists the
device, as on a controller. Listens on the loopback address given (port 0: the OS picks) and
prints "PORT <n>" on stdout once it listens. Ends when its stdin closes, so it never outlives
the test that started it.

A peer started from a Windows build under Wine gets neither its stdin nor its stdout through
the pipes: there --aviso FILE receives the "PORT <n>" line too (written whole, by a rename) and
--vida FILE makes it end once FILE is gone instead of at the end of stdin; it removes the
--aviso file as it ends.

With --pasv DE-ATE passive data connections use that port range (the benchmark puts it below
the ephemeral range: with client and server on one machine, thousands of data connections
otherwise leave TIME_WAIT sockets on ephemeral ports until the machine runs out of them).

usage: ftp_servidor.py --endereco 127.0.0.2 --porta 0 --raiz DIR --usuario U --senha P [--escrita]
                       [--pasv DE-ATE] [--aviso FILE] [--vida FILE]
"""
import argparse
import logging
import os
import sys
import threading
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

DISPOSITIVO = "UD:"


class DispositivoFS(AbstractedFS):
    """The served root is the device "UD:"; "UD:" and "UD:/x" name the root and its children."""

    def ftpnorm(self, ftppath):
        if ftppath == DISPOSITIVO or ftppath.startswith(DISPOSITIVO):
            ftppath = "/" + ftppath[len(DISPOSITIVO):].lstrip("/")
        return super().ftpnorm(ftppath)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--endereco", default="127.0.0.2")
    ap.add_argument("--porta", type=int, default=0)
    ap.add_argument("--raiz", required=True)
    ap.add_argument("--usuario", default="yq")
    ap.add_argument("--senha", default="yq")
    ap.add_argument("--escrita", action="store_true")
    ap.add_argument("--pasv", default="")
    ap.add_argument("--aviso", default="")
    ap.add_argument("--vida", default="")
    a = ap.parse_args()

    if not a.endereco.startswith("127."):
        sys.exit("loopback addresses only")
    logging.basicConfig(level=logging.ERROR)

    perm = "elradfmwMT" if a.escrita else "elr"
    autorizador = DummyAuthorizer()
    raiz = os.path.realpath(a.raiz)
    if a.usuario == "anonymous":
        autorizador.add_anonymous(raiz, perm=perm)
    else:
        autorizador.add_user(a.usuario, a.senha, raiz, perm=perm)

    class Controlador(FTPHandler):
        banner = "Controller FTP server ready."
        abstracted_fs = DispositivoFS
        authorizer = autorizador
        # Passive ports on the control connection's own address.
        permit_foreign_addresses = False
        auth_failed_timeout = 0.2

    if a.pasv:
        de, ate = (int(x) for x in a.pasv.split("-"))
        Controlador.passive_ports = range(de, ate + 1)

    servidor = FTPServer((a.endereco, a.porta), Controlador)
    servidor.max_cons = 64
    print("PORT %d" % servidor.address[1], flush=True)
    if a.aviso:
        with open(a.aviso + ".tmp", "w") as f:
            f.write("PORT %d\n" % servidor.address[1])
        os.replace(a.aviso + ".tmp", a.aviso)

    def vigiar():
        # The test that started us is gone (or stopping): end at once.
        try:
            if a.vida:
                while os.path.exists(a.vida):
                    time.sleep(0.05)
            else:
                sys.stdin.read()
        finally:
            if a.aviso:
                try:
                    os.remove(a.aviso)
                except OSError:
                    pass
            os._exit(0)

    threading.Thread(target=vigiar, daemon=True).start()
    servidor.serve_forever(handle_exit=True)


if __name__ == "__main__":
    main()
