#!/usr/bin/python3
"""HTTPS fixture server for the update tests, on 127.0.0.1 with a port the system picks.

Usage: servidor_https.py PASTA CERT KEY [--arquivos]
Prints "PORTA <n>" on one line once it listens. With --arquivos (a test under Wine, whose pipes
do not reach a Linux program) it writes that line to PASTA/porta instead and ends once
PASTA/vida is gone, removing PASTA/porta as it ends. Routes are read on every request from
PASTA/rotas.json, mapping a path to a behaviour:
  {"status": 200, "corpo": "file in PASTA", "comprimento": n (Content-Length to announce,
   default the body's size), "enviar": n (bytes of the body to send, default all),
   "parar": true (after sending, hold the connection open without sending more),
   "local": "URL" (sent as Location)}
A path not listed answers 404. Each request is appended to PASTA/pedidos.log as one JSON line
with its path and headers. Ends when its standard input closes.
"""
import json
import os
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

PASTA, CERT, CHAVE = sys.argv[1], sys.argv[2], sys.argv[3]
ARQUIVOS = sys.argv[4:] == ["--arquivos"]
parar = threading.Event()
trava_log = threading.Lock()


class Tratador(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def do_GET(self):
        with trava_log, open(os.path.join(PASTA, "pedidos.log"), "a", encoding="utf-8") as f:
            f.write(json.dumps({"path": self.path, "headers": dict(self.headers.items())}) + "\n")
        try:
            with open(os.path.join(PASTA, "rotas.json"), encoding="utf-8") as f:
                rotas = json.load(f)
        except FileNotFoundError:
            rotas = {}
        rota = rotas.get(self.path)
        if rota is None:
            rota = {"status": 404}
        corpo = b""
        if "corpo" in rota:
            with open(os.path.join(PASTA, rota["corpo"]), "rb") as f:
                corpo = f.read()
        self.send_response(rota.get("status", 200))
        if "local" in rota:
            self.send_header("Location", rota["local"])
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(rota.get("comprimento", len(corpo))))
        self.end_headers()
        enviar = rota.get("enviar", len(corpo))
        try:
            self.wfile.write(corpo[:enviar])
            self.wfile.flush()
            if rota.get("parar"):
                parar.wait(60)
        except OSError:
            pass  # the client gave up (a cap or a time-out): expected


class Servidor(ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass  # aborted transfers and refused handshakes are part of the tests


def main():
    contexto = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    contexto.load_cert_chain(CERT, CHAVE)
    servidor = Servidor(("127.0.0.1", 0), Tratador)
    servidor.socket = contexto.wrap_socket(servidor.socket, server_side=True)
    threading.Thread(target=servidor.serve_forever, daemon=True).start()
    if ARQUIVOS:
        porta = os.path.join(PASTA, "porta")
        with open(porta + ".tmp", "w") as f:
            f.write("PORTA %d\n" % servidor.server_address[1])
        os.replace(porta + ".tmp", porta)
        while os.path.exists(os.path.join(PASTA, "vida")):
            time.sleep(0.05)
    else:
        print("PORTA", servidor.server_address[1], flush=True)
        sys.stdin.read()
    parar.set()
    servidor.shutdown()
    if ARQUIVOS:
        os.remove(porta)


main()
