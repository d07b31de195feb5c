#!/usr/bin/python3
"""Builds a controller-like tree for the backup benchmark.

About 2,000 files of 0.2 to 20 KiB spread over about 40 folders (a few levels deep), a few
files of several MiB, STARTUP.cod at the root and a configuration file under sys/cnfg; with
--giant, also one file of 1 GiB. Contents are pseudo-random and the same for the same seed.

usage: gerar_arvore.py DIR [--files 2000] [--folders 40] [--seed 1] [--giant]
"""
import argparse
import os
import random
import sys

MIB = 1024 * 1024


def escrever(caminho, dados):
    os.makedirs(os.path.dirname(caminho), exist_ok=True)
    with open(caminho, "wb") as f:
        f.write(dados)


def escrever_grande(caminho, tamanho, rnd):
    # Blocks of 1 MiB, each different, so nothing along the way can shortcut repeats.
    base = rnd.randbytes(MIB)
    os.makedirs(os.path.dirname(caminho), exist_ok=True)
    with open(caminho, "wb") as f:
        escrito = 0
        n = 0
        while escrito < tamanho:
            bloco = n.to_bytes(8, "little") + base[8:]
            parte = bloco[: tamanho - escrito]
            f.write(parte)
            escrito += len(parte)
            n += 1


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("dir")
    ap.add_argument("--files", type=int, default=2000)
    ap.add_argument("--folders", type=int, default=40)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--giant", action="store_true", help="add one file of 1 GiB")
    a = ap.parse_args()

    rnd = random.Random(a.seed)
    raiz = os.path.abspath(a.dir)
    if os.path.exists(raiz) and os.listdir(raiz):
        sys.exit("%s is not empty" % raiz)
    os.makedirs(raiz, exist_ok=True)

    # Folders: sys/cnfg, usr, and the rest nested up to three levels under a few tops.
    pastas = ["sys", "sys/cnfg", "usr", "data"]
    tops = ["usr", "data", "sys", "log"]
    while len(pastas) < a.folders:
        pai = rnd.choice(tops + pastas[4:])
        if pai.count("/") >= 3:
            continue
        pastas.append("%s/d%02d" % (pai, len(pastas)))
    for p in pastas:
        os.makedirs(os.path.join(raiz, p), exist_ok=True)

    escrever(os.path.join(raiz, "STARTUP.cod"), b"PROGRAM startup\r\nBEGIN\r\nEND startup\r\n")
    escrever(os.path.join(raiz, "sys", "cnfg", "robot.C5G"), rnd.randbytes(16 * 1024))
    n = 2
    while n < a.files:
        pasta = rnd.choice(pastas)
        tam = rnd.randint(205, 20 * 1024)
        escrever(os.path.join(raiz, pasta, "f%04d.%s" % (n, rnd.choice(["pdl", "cod", "var", "lsv", "bin"]))),
                 rnd.randbytes(tam))
        n += 1
    for i, mib in enumerate([3, 5, 8]):
        escrever_grande(os.path.join(raiz, "data", "grande%d.bin" % i), mib * MIB, rnd)
        n += 1
    if a.giant:
        escrever_grande(os.path.join(raiz, "data", "gigante.bin"), 1024 * MIB, rnd)
        n += 1
    arquivos = 0
    soma = 0
    for d, _, nomes in os.walk(raiz):
        for nome in nomes:
            arquivos += 1
            soma += os.path.getsize(os.path.join(d, nome))
    print("files=%d folders=%d bytes=%d" % (arquivos, len(pastas), soma))


if __name__ == "__main__":
    main()
