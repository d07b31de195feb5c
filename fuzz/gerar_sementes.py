#!/usr/bin/python3
"""Writes the seed corpus of every fuzz target: sementes/<target>/<n>.

The update manifest seeds are signed with the fuzz targets' test key (fuzz/chave_teste.h) over
the build's signing context, through libsodium."""
import argparse
import base64
import ctypes
import ctypes.util
import json
import os
import random
import shutil

SEMENTE_CHAVE = bytes((0x51 + 7 * i) & 0xFF for i in range(32))


def assinador(contexto):
    nome = ctypes.util.find_library("sodium") or "libsodium.so.23"
    sodio = ctypes.CDLL(nome)
    if sodio.sodium_init() < 0:
        raise SystemExit("libsodium did not start")
    pk = ctypes.create_string_buffer(32)
    sk = ctypes.create_string_buffer(64)
    sodio.crypto_sign_seed_keypair(pk, sk, SEMENTE_CHAVE)

    def assinar(manifesto):
        sig = ctypes.create_string_buffer(64)
        msg = contexto + manifesto
        sodio.crypto_sign_detached(sig, None, msg, ctypes.c_ulonglong(len(msg)), sk)
        return base64.b64encode(sig.raw)

    return assinar


def manifestos():
    bom = {
        "app": "quorvex",
        "version": "v2.5.0",
        "date": "2026-11-30",
        "notes": "## 2.5.0\n- faster copies",
        "files": {"portable": {"name": "Quorvex-2.5.0-portable.zip", "size": 48213,
                               "sha256": "ab" * 32}},
    }
    yield json.dumps(bom).encode()
    yield json.dumps(bom, indent=2, ensure_ascii=False).encode()
    outro = dict(bom, version="1.2.3.4", notes=None, date="")
    outro["files"] = {"portable": {"name": "q.zip", "size": 18446744073709551615, "sha256": "CD" * 32}}
    yield json.dumps(outro).encode()
    yield b'{"app":"quorvex","version":"v0","files":{"portable":{"name":"a","size":1e3,"sha256":""}}}'
    yield b'{"app":"other","version":"\xd9\xa3.\xd9\xa1","files":{}}'
    yield b'[1, 2.5, -3, true, null, "x"]'


def ftp_resposta():
    yield (b"220 Ready\r\n331 Password required\r\n230 Logged in\r\n200 NOOP ok\r\n"
           b"213 1234\r\n250 CWD ok\r\n200 Type set to I\r\n221 Bye\r\n")
    yield (b"220-Welcome\r\n220-second line\r\n220 end\r\n331 pw\r\n332 account\r\n230 ok\r\n"
           b"500 no\r\n550 SIZE refused\r\n550 no such folder\r\n421 closing\r\n")
    yield b"220 lf only\n331 x\n230-a\n 230 b\n230 c\n200 ok\n213 \t 99 \n250 x\n"
    yield b"220 cr only\r331 x\r230 x\r200 x\r213 12345678901234567890\r"
    yield b"220 x\r\n331 x\r\n530 Login incorrect: Segredo-Fuzz-7q\r\n"
    yield b"220 \xff\xfe bad\r\n"
    yield b"120 wait\r\n220 x\r\n230 x\r\n150 x\r\n226 x\r\n600 x\r\n213-x\r\n213 7\r\n"


def ftp_listagem():
    unix = (b"drwxr-xr-x   2 user group     4096 Jan 01 00:00 sys\r\n"
            b"-rw-r--r--   1 user group      123 Jan 01 00:00 STARTUP.cod\r\n"
            b"-rw-r--r--   1 user group      123 Jan 01 00:00 name with  spaces.txt\r\n"
            b"drwxr-xr-x   2 user group     4096 Jan 01 00:00 .\r\n"
            b"lrwxrwxrwx   1 user group        4 Jan 01 00:00 link -> x\r\n"
            b"total 12\r\n")
    dos = (b"01-01-24  10:00AM       <DIR>          usr\r\n"
           b"01-01-24  10:00AM              1234 PLC012R3.BKP\r\n"
           b"01-01-24  10:00AM              1234 aux.cod\r\n"
           b"01-01-24  10:00AM              1234 trailing.\r\n"
           b"01-01-24  10:00AM       <DIR>          ..\r\n")
    odd = ("-rw-r--r-- 1 u g 1 Jan 1 00:00 a/b\n-rw-r--r-- 1 u g 1 Jan 1 00:00 C:x\r"
           "-rw-r--r-- 1 u g 1 Jan 1 00:00 \u00e9t\u00e9\u3000x\r\n"
           "d 1 2 3 4 5 6 7 \ufeffbom\n").encode()
    for bloco in (2, 9, 255):
        yield bytes([bloco]) + unix
        yield bytes([bloco]) + dos
    yield b"\x05" + odd
    yield b"\x01" + b"x" * 300 + b"\r"


def bls():
    yield (b"COMAU_LIST_START\r\n\r\n+Area 1\r\n\r\nR1>192.168.58.10\r\nR2 > 192.168.58.11\r\n"
           b"# comment\r\n; other\r\n+Area 2\r\nbad line\r\nR3>300.1.1.1\r\nR4>10.0.0.1\r\n"
           b"R5>10.0.0.1\r\n+Area 1\r\nR6>1.2.3.4\r\nEND_COMAU_LIST\r\n")
    yield b"robo solto>10.1.2.3\n+\xc1rea\nrob\xf4>10.0.0.1\n+ \nx>1.2.3\n"
    yield "\ufeffCOMAU_LIST_START\n+Área ≥\u2028\nnome>1.1.1.1\x0bq>2.2.2.2\x1c+#;x\nEND_COMAU_LIST\nz>3.3.3.3\n".encode()


def config():
    yield json.dumps({
        "idioma": "en",
        "ftp_default_user": "yq",
        "ftp_default_password": "plain secret",
        "areas": [{"name": "Body shop", "robots": [
            {"name": "012R3", "ip": "192.168.58.10", "password": "sbx1:AAAA"},
            {"name": "r2", "ip": "192.168.58.11", "user": "", "password": ""},
            "not a record"]}, {"name": "empty"}],
        "backup": {"destino": "./backups", "max_copies": 10, "max_concurrent": 3, "timeout_segundos": 30},
        "log": {"nivel": "INFO", "arquivo": "backup_comau.log"},
        "atualizacao": {"verificar_ao_iniciar": False},
        "extra": [1, -2, 3.5, 1e300, 18446744073709551615, None, {"a": {}}],
    }, indent=2).encode()
    yield b'{"idioma": null, "areas": {}, "ftp_default_password": 5}'
    yield b'{"a": 1, "a": 2}'
    yield b"[]"
    yield b'{"x": "\\ud83d\\ude00 \\u0000"}'


def catalogo():
    yield json.dumps({"k": "v {n}", "app.titulo": "Quorvex",
                      "log.falha_download": "Falha em {caminho}: {erro} {{x}}",
                      "lista": ["a", "b"], "x": None, "y": 1, "z": ["a", 2]}).encode()
    yield b'{"k": "{0} {caminho.x} {erro!r} {n:>3} { } {"}'
    yield b'{"k": "}", "": "empty key"}'
    yield b"\xef\xbb\xbf{}"


def nomes():
    c5g = b"hdr CUSTOM_CNTRL_ID\x00\x00\x00\x00\x00\x07\x00\x00\x00PLC12R3\x00\x00"
    yield b"a.c5g|b.BK5\nPLC012R3.BKP|COF7R1.bkp\n" + c5g + b" check_main_a3 := '45R6'"
    yield b"\n\nx check_main_a3\t=\"PPZ001R22\"\n"
    yield b"a.C5G\n\nCUSTOM_CNTRL_ID\x00\x00\x00\x00\x00\xff\xff\xff\xff12R3"
    yield b"\nPLZ.bkp|ppp9r9.BKP|PLCx\n"
    yield "\u00df\u00dfPLC1R1.BKP\n".encode()


def scan():
    yield ("\r\nWindows IP Configuration\r\n\r\nEthernet adapter Ethernet:\r\n\r\n"
           "   Connection-specific DNS Suffix  . :\r\n"
           "   IPv4 Address. . . . . . . . . . . : 192.168.58.20\r\n"
           "   Subnet Mask . . . . . . . . . . . : 255.255.255.0\r\n\r\n"
           "Wireless LAN adapter Wi-Fi:\r\n\r\n"
           "   IPv4 Address. . . . . . . . . . . : 10.1.2.3(Preferred)\r\n\r\n"
           "Ethernet adapter vEthernet (Hyper-V Virtual):\r\n"
           "   IPv4 Address. . . . . . . . . . . : 172.20.0.1\r\n").encode()
    yield ("Adaptador Ethernet Conex\u00e3o:\n   Endere\u00e7o IPv4. . . : 169.254.3.4\n"
           "   Endere\u00e7o IPv4. . . : 10.0.0.7\n").encode("utf-8")
    yield "以太网适配器 以太网:\r   IPv4 地址 . . . : 192.168.1.5\r".encode("utf-8")


def aleatorias(n, tamanhos):
    r = random.Random(n)
    for t in tamanhos:
        yield bytes(r.getrandbits(8) for _ in range(t))


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--contexto", required=True, help="signing context (printable ASCII)")
    p.add_argument("saida")
    a = p.parse_args()
    assinar = assinador(a.contexto.encode("ascii") + b"\0")
    corpora = {
        "fuzz_ftp_resposta": list(ftp_resposta()),
        "fuzz_ftp_listagem": list(ftp_listagem()),
        "fuzz_bls": list(bls()),
        "fuzz_manifesto": list(manifestos()),
        "fuzz_assinatura": [assinar(m) + b"\n\x00" + m for m in manifestos()]
                           + [b" \t" + assinar(b"{}") + b"\x00{}", b"AAAA\x00{}", b"\x00"],
        "fuzz_ed25519": list(aleatorias(1, (1, 40, 97, 98, 140, 200, 300))),
        "fuzz_config": list(config()),
        "fuzz_catalogo": list(catalogo()),
        "fuzz_nomes": list(nomes()),
        "fuzz_scan": list(scan()),
    }
    for alvo, sementes in corpora.items():
        pasta = os.path.join(a.saida, alvo)
        shutil.rmtree(pasta, ignore_errors=True)
        os.makedirs(pasta)
        for i, s in enumerate(sementes):
            with open(os.path.join(pasta, "%02d" % i), "wb") as f:
                f.write(s)


if __name__ == "__main__":
    main()
